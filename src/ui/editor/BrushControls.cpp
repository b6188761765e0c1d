/*
 * Builds the brush panel once, then lets it mirror the workspace model. Clicks and slider moves
 * write to the model, the model's and the editor's signals call refresh(), and refresh() reads the
 * state back into the widgets, so the panel keeps no copy of the mode or size. The coach hint
 * differs: its state sits in a view preference, and the close button calls refresh() itself. The
 * divider and the coach's tinted plate are drawn by the panel under its children. refresh()
 * touches nearly all the child widgets, so it may run only after the constructor has created them.
 */
#include "ui/editor/BrushControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "ui/design/Metrics.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSegmented.h"
#include "ui/editor/BrushPresentation.h"
#include "ui/editor/detail/EditorPaint.h"
#include "ui/design/ZRPlainButton.h"
#include "ui/editor/detail/SizeSlider.h"
#include "ui/editor/detail/SymbolLabel.h"
#include "ui/design/ZRSymbolButton.h"
#include "workspace/WorkspaceModel.h"

namespace zr::ui::editor {

namespace {

using design::ZRButtonKind;
using design::ZRFont;
using design::ZRPalette;

// Inset of the coach's symbol, text and close button from the edge of the tinted plate that
// paintEvent() draws behind the row.
constexpr double coachPadding = 8;

QLabel* smallLabel(const QString& text, const design::TextStyle& style, QWidget* parent) {
    return design::styledLabel(text, style, parent);
}

}  // namespace

BrushControls::BrushControls(workspace::WorkspaceModel& model, ViewPreference coach, QWidget* parent)
    : QWidget(parent), model_(model), coach_(std::move(coach)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(design::Space::pt10);

    // Each switch is a pair of buttons, one per state, because symbol, text and kind all differ.
    // refresh() shows one of the pair and hides the other.
    mapOn_ = new design::ZRSymbolButton(QStringLiteral("checkmark.circle.fill"), tr("Готово — скрыть исправления"),
                                        {ZRButtonKind::primary, false, true}, this);
    mapOff_ =
        new design::ZRSymbolButton(QStringLiteral("arrow.uturn.backward.circle.fill"),
                                   tr("Программа ошиблась? Исправить"), {ZRButtonKind::secondary, false, true}, this);
    // Both buttons of the pair call the same slot, which flips whatever the model holds, so it
    // does not matter which one was clicked.
    for (auto* button : {mapOn_, mapOff_}) {
        button->setToolTip(tr("Показывает решения Авто и позволяет изменить каждое одним нажатием"));
        connect(button, &QAbstractButton::clicked, this, &BrushControls::toggleMap);
        column->addWidget(button);
    }

    mapHint_ =
        new detail::SymbolLabel(QStringLiteral("cursorarrow.click.2"),
                                tr("Нажмите на точку — вернуть как было. Нажмите на пустое место — убрать дефект"),
                                design::TextStyle::detail(), this);
    mapHint_->setWrapping(true);
    column->addWidget(mapHint_);

    // An empty widget that only reserves a line one pixel high in the layout; paintEvent() fills
    // its rectangle.
    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    column->addWidget(divider_);

    auto* brushRow = new QHBoxLayout;
    brushRow->setSpacing(design::Space::pt8);
    brushOn_ = new design::ZRSymbolButton(QStringLiteral("paintbrush.pointed.fill"), tr("Кисть включена"),
                                          {ZRButtonKind::primary, false, false}, this);
    brushOff_ = new design::ZRSymbolButton(QStringLiteral("paintbrush.pointed"), tr("Точечная кисть"),
                                           {ZRButtonKind::secondary, false, false}, this);
    for (auto* button : {brushOn_, brushOff_}) {
        connect(button, &QAbstractButton::clicked, this, &BrushControls::toggleBrush);
        brushRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    brushRow->addStretch(1);
    count_ = smallLabel(QString(), design::TextStyle::note(), this);
    brushRow->addWidget(count_, 0, Qt::AlignVCenter);
    column->addLayout(brushRow);

    brushRows_ = new QWidget(this);
    auto* brushColumn = new QVBoxLayout(brushRows_);
    brushColumn->setContentsMargins(0, 0, 0, 0);
    brushColumn->setSpacing(design::Space::pt10);
    // Titles and symbols are filled in one loop because they are matched by position: the n-th
    // symbol belongs to the n-th option.
    QList<design::ZRSegmented::Option> options;
    QStringList symbols;
    for (auto mode : {settings::BrushMode::remove, settings::BrushMode::protect, settings::BrushMode::erase}) {
        options.append({QVariant(int(mode)), brushModeTitle(mode)});
        symbols.append(brushModeSymbol(mode));
    }
    modes_ = new design::ZRSegmented(options, QVariant(int(model_.brushMode())), brushRows_);
    modes_->setSymbols(symbols);
    modes_->setAccessibleName(tr("Режим кисти"));
    // The option's value is the mode stored as an int, so it is cast back here. The conversion in
    // the loop above and this one must stay a pair.
    connect(modes_, &design::ZRSegmented::selectionWritten, this,
            [this](const QVariant& value) { model_.setBrushMode(settings::BrushMode(value.toInt())); });
    brushColumn->addWidget(modes_, 0, Qt::AlignLeft);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(design::Space::pt8);
    sizeRow->addWidget(smallLabel(tr("Размер"), design::TextStyle::detail(), brushRows_), 0, Qt::AlignVCenter);
    // The slider works in whole steps while the model holds pixels, so it is given both
    // conversions. They undo each other up to rounding: 28 px is position 0.498, step 498, and
    // step 498 gives 27.99, rounded back to 28 px.
    slider_ = new detail::SizeSlider(
        {.text = [this] { return brushSizeText(model_.brushSize()); },
         .size = [this] { return model_.brushSize(); },
         .sizeAt = [](int step) { return brushSizeAt(double(step) / sliderSteps); },
         .stepFor = [](double size) { return int(std::lround(brushSliderPosition(size) * sliderSteps)); }},
        brushRows_);
    slider_->setRange(0, sliderSteps);
    slider_->setAccessibleName(tr("Размер"));
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
        if (slider_->signalsBlocked()) return;
        // Several steps can give one size at the small end: steps 0 to 42 all write 2 px, and step
        // 43 is the first to write 3 px. At the large end one step is worth about 2 px, so some
        // sizes cannot be reached by the slider.
        model_.setBrushSize(brushSizeAt(double(step) / sliderSteps));
    });
    sizeRow->addWidget(slider_, 1, Qt::AlignVCenter);
    size_ = new QLabel(brushRows_);
    size_->setFont(ZRFont::monospacedDigits(11.5, QFont::Medium));
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the slider beside it from changing length as the text goes from one
    // digit to three.
    size_->setFixedWidth(48);
    QPalette sizePalette = size_->palette();
    sizePalette.setColor(QPalette::WindowText, design::ZRPalette::textPrimary());
    size_->setPalette(sizePalette);
    sizeRow->addWidget(size_, 0, Qt::AlignVCenter);
    brushColumn->addLayout(sizeRow);
    column->addWidget(brushRows_);

    coachRow_ = new QWidget(this);
    auto* coachLayout = new QHBoxLayout(coachRow_);
    coachLayout->setContentsMargins(coachPadding, coachPadding, coachPadding, coachPadding);
    coachLayout->setSpacing(design::Space::pt7);
    auto* bulb = new detail::SymbolLabel(QStringLiteral("lightbulb.fill"), QString(), design::TextStyle::warningNote(),
                                         coachRow_);
    coachLayout->addWidget(bulb, 0, Qt::AlignTop);
    auto* coachText = new detail::SymbolLabel(
        QString(), tr("«Защитить» оставляет область нетронутой. Удерживайте Alt для временной защиты"),
        design::TextStyle::detail(), coachRow_);
    coachText->setWrapping(true);
    coachLayout->addWidget(coachText, 1, Qt::AlignTop);
    coachClose_ = new design::ZRPlainButton(QStringLiteral("xmark"), QString(), design::TextStyle::note(), coachRow_);
    coachClose_->setHelp(tr("Закрыть"));
    // No signal of the preference is connected to refresh(), so the row would stay on screen
    // without the explicit call after the value is stored.
    connect(coachClose_, &QAbstractButton::clicked, this, [this] {
        coach_.set(true);
        refresh();
    });
    coachLayout->addWidget(coachClose_, 0, Qt::AlignTop);
    column->addWidget(coachRow_);

    reset_ = new design::ZRPlainButton(QStringLiteral("arrow.counterclockwise"), tr("Сбросить мои правки"),
                                       design::TextStyle::note(), this);
    reset_->setToolTip(tr("Удалить все ручные удаления и защиты. Действие можно отменить"));
    // Only the model is changed here. The count and this button's own state follow through
    // refresh() when the editor reports new settings.
    connect(reset_, &QAbstractButton::clicked, this, [this] { model_.clearBrushMarks(); });
    column->addWidget(reset_, 0, Qt::AlignLeft);

    using M = workspace::WorkspaceModel;
    // The list deduces a single pointer type, so a signal can join it only if its signature equals
    // that of the others; one with different arguments needs its own connect().
    for (auto signal : {&M::decisionMapChanged, &M::brushActiveChanged, &M::brushModeChanged, &M::brushSizeChanged,
                        &M::sessionChanged})
        connect(&model_, signal, this, &BrushControls::refresh);
    // The marks are counted from the editor's settings, not from the model itself, so their
    // changes need this separate connection.
    connect(&model_.editor(), &workspace::EditorState::settingsChanged, this, &BrushControls::refresh);
    // Sets the first state; until now both buttons of each pair count as shown and the texts are
    // empty.
    refresh();
}

// Counts the entries of the heal settings directly, so the figure cannot drift from what the
// settings hold.
int BrushControls::spotCount() const { return int(model_.editor().settings().heal.spots.size()); }

// The map is flipped first and then read back, and the brush is switched off only if the map is
// really on. Turning the map off leaves the brush as it was.
void BrushControls::toggleMap() {
    model_.setDecisionMap(!model_.decisionMap());
    if (model_.decisionMap()) model_.setBrushActive(false);
}

// The mirror image of toggleMap(): turning the brush on switches the map off, turning it off does
// not bring the map back.
void BrushControls::toggleBrush() {
    model_.setBrushActive(!model_.brushActive());
    if (model_.brushActive()) model_.setDecisionMap(false);
}

// Rewrites the panel from the model, whichever signal arrived. It can be called at any time and
// any number of times, since it writes nothing to the model.
void BrushControls::refresh() {
    // Without a session the switches are disabled but still show the model's state.
    const bool session = model_.session().has_value();
    const bool map = model_.decisionMap();
    const bool brush = model_.brushActive();
    mapOn_->setVisible(map);
    mapOff_->setVisible(!map);
    mapOn_->setEnabled(session);
    mapOff_->setEnabled(session);
    mapHint_->setVisible(map);
    brushOn_->setVisible(brush);
    brushOff_->setVisible(!brush);
    brushOn_->setEnabled(session);
    brushOff_->setEnabled(session);

    const int spots = spotCount();
    count_->setVisible(spots > 0);
    count_->setText(spots > 0 ? tr("Моих правок: %1").arg(spots) : QString());

    brushRows_->setVisible(brush);
    modes_->setSelection(QVariant(int(model_.brushMode())));
    {
        // Without the blocker setValue() would emit valueChanged, and its handler would write the
        // rounded size back to the model. A size of 399 px lies nearest to step 1000, so merely
        // showing it would turn it into 400 px.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(std::lround(brushSliderPosition(model_.brushSize()) * sliderSteps)));
    }
    // Taken from the model's size and not from the slider, so the text stays exact where a step is
    // coarser than a pixel.
    size_->setText(brushSizeText(model_.brushSize()));

    // The preference means "already seen", hence the negation.
    coachRow_->setVisible(!coach_.value());
    reset_->setEnabled(spots > 0);
    reset_->setColor(spots > 0 ? design::ZRPalette::warning() : design::ZRPalette::textTertiary());
    // The coach's plate is painted by this widget, so it has to be repainted when the row comes or
    // goes.
    update();
}

// Picks by the model's state, by the same rule refresh() uses for visibility.
design::ZRSymbolButton* BrushControls::mapButton() const { return model_.decisionMap() ? mapOn_ : mapOff_; }
design::ZRSymbolButton* BrushControls::brushButton() const { return model_.brushActive() ? brushOn_ : brushOff_; }
// isHidden() asks for the widget's own flag, so the answer is right even while the panel itself is
// not on screen; isVisible() would then be false.
bool BrushControls::mapHintShown() const { return !mapHint_->isHidden(); }
QString BrushControls::editCountText() const { return count_->isHidden() ? QString() : count_->text(); }
QString BrushControls::sizeText() const { return size_->text(); }
bool BrushControls::brushRowsShown() const { return !brushRows_->isHidden(); }
bool BrushControls::coachShown() const { return !coachRow_->isHidden(); }

// Divider and coach row are direct children, so their geometry() is already in this widget's
// coordinates. Children paint after their parent, which puts the coach's text on top of the plate.
void BrushControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(divider_->geometry(), design::ZRPalette::hairline());
    if (!coachRow_->isHidden())
        detail::paintRounded(painter, coachRow_->geometry(), design::Radius::pt8,
                             design::withOpacity(design::ZRPalette::warning(), 0.08), Qt::NoBrush);
}

}  // namespace zr::ui::editor
