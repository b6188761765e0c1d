/*
 * Builds the window's top row once and from then on copies the workspace model into it. Clicks
 * either write to the model or leave as the bar's own signals, and the model's change signals come
 * back to refresh, which sets the mode switch, the toggles and the save button again. The model is
 * therefore the one source of what the buttons show. Since labels and visibility alter the widths,
 * refresh ends by choosing the layout anew, and a resize does the same. build has to run before
 * the first refresh, which uses every part it creates.
 */
#include "app/HeaderBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <iterator>

#include "app/WindowDragArea.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRBrandMark.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRIconButton.h"
#include "ui/design/ZRSymbolButton.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSegmented.h"
#include "ui/design/ZRToolGroup.h"

namespace zr::app {
namespace {

using workspace::WorkspaceMode;
using workspace::WorkspaceModel;

constexpr int padding = 12;
constexpr int spacing = 10;
// The least width of each of the two stretching gaps beside the mode switch; idealWidth counts
// both.
constexpr int leastSpacer = 16;
constexpr int groupSpacing = 8;
constexpr int toggleSide = 26;

// One view toggle: its symbols when off and on, and the model's getter, setter and change signal
// as member pointers, so that one loop can serve them all.
struct Toggle {
    const char* off;
    const char* on;
    bool (WorkspaceModel::*read)() const;
    void (WorkspaceModel::*write)(bool);
    void (WorkspaceModel::*changed)();
};

// The order is shared with toggleHelp and `toggleButtons_`, which go by index. A further row also
// needs a help text, a larger array and a higher bound in build's loop.
const Toggle toggles[] = {
    {"paintbrush.pointed", "paintbrush.pointed.fill", &WorkspaceModel::brushActive, &WorkspaceModel::setBrushActive,
     &WorkspaceModel::brushActiveChanged},
    {"rectangle.split.2x1", "rectangle.split.2x1", &WorkspaceModel::compareSplit, &WorkspaceModel::setCompareSplit,
     &WorkspaceModel::compareSplitChanged},
    {"eye", "eye.slash", &WorkspaceModel::showOriginal, &WorkspaceModel::setShowOriginal,
     &WorkspaceModel::showOriginalChanged},
    {"sparkle.magnifyingglass", "sparkle.magnifyingglass", &WorkspaceModel::decisionMap,
     &WorkspaceModel::setDecisionMap, &WorkspaceModel::decisionMapChanged},
};

QString toggleHelp(int index) {
    switch (index) {
        case 0:
            // A free function has no tr of its own; going through HeaderBar keeps these texts in
            // the class's translation context.
            return HeaderBar::tr("Точечная кисть (B)");
        case 1:
            return HeaderBar::tr("Шторка «до/после» (Y)");
        case 2:
            return HeaderBar::tr("Оригинал (удерживайте пробел)");
        default:
            return HeaderBar::tr("Карта решений ИИ — что убрано и что оставлено (O)");
    }
}

int hintWidth(const QWidget* widget) { return widget->sizeHint().width(); }

}  // namespace

HeaderBar::HeaderBar(WorkspaceModel& workspace, Actions actions, QWidget* parent)
    : QWidget(parent), workspace_(workspace), actions_(std::move(actions)) {
    setFixedHeight(barHeight);
    // With Ignored a parent layout takes neither size hint as a demand: the bar gets whatever
    // width there is and adapts to it, instead of holding the window wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    build();
    connect(&workspace_, &WorkspaceModel::modeChanged, this, &HeaderBar::refresh);
    connect(&workspace_, &WorkspaceModel::photosChanged, this, &HeaderBar::refresh);
    connect(&workspace_, &WorkspaceModel::sessionChanged, this, &HeaderBar::refresh);
    connect(&workspace_, &WorkspaceModel::selectedIDChanged, this, &HeaderBar::refresh);
    connect(&workspace_, &WorkspaceModel::isSavingChanged, this, &HeaderBar::refresh);
    for (const auto& toggle : toggles) connect(&workspace_, toggle.changed, this, &HeaderBar::refresh);
    // The mode switch has no options and the toggles no descriptions until this first call.
    refresh();
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::build() {
    // The row's parts are children of the drag area, not of the bar, and the layout is set on it.
    // The bar itself has no layout, so resizeEvent must size this area.
    drag_ = new WindowDragArea(actions_.window, this);
    auto* row = new QHBoxLayout(drag_);
    row->setContentsMargins(padding, 0, padding, 0);
    row->setSpacing(spacing);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(ui::design::Space::pt8);
    mark_ = new ui::design::ZRBrandMark(22, drag_);
    name_ = new QLabel(QStringLiteral("Zorvika Davurod AI"), drag_);
    name_->setFont(ui::design::ZRFont::title());
    QPalette palette = name_->palette();
    palette.setColor(QPalette::WindowText, ui::design::ZRPalette::textPrimary());
    name_->setPalette(palette);
    // Fixed, so a tight row cannot squeeze the name; chooseVariant hides it whole instead.
    name_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    brand->addWidget(mark_, 0, Qt::AlignVCenter);
    brand->addWidget(name_, 0, Qt::AlignVCenter);
    row->addLayout(brand);
    row->addSpacerItem(new QSpacerItem(leastSpacer, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    mode_ = new ui::design::ZRSegmented(drag_);
    mode_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(mode_, &ui::design::ZRSegmented::selectionWritten, this,
            [this](const QVariant& value) { workspace_.setMode(WorkspaceMode(value.toInt())); });
    row->addWidget(mode_, 0, Qt::AlignVCenter);
    row->addSpacerItem(new QSpacerItem(leastSpacer, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    actionGroup_ = new QWidget(drag_);
    actionGroup_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* actions = new QHBoxLayout(actionGroup_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(groupSpacing);
    // Keeps the group at exactly its contents' size as buttons are hidden, shown or relabelled.
    actions->setSizeConstraint(QLayout::SetFixedSize);

    add_ = new ui::design::ZRSymbolButton(QStringLiteral("plus"), tr("Добавить"), {ui::design::ZRButtonKind::secondary},
                                          actionGroup_);
    add_->setToolTip(tr("Добавить фото или папку (Ctrl+O)"));
    add_->setAccessibleDescription(add_->toolTip());
    connect(add_, &QAbstractButton::clicked, this, &HeaderBar::addPhotosRequested);
    actions->addWidget(add_, 0, Qt::AlignVCenter);

    toggles_ = new ui::design::ZRToolGroup(actionGroup_);
    for (int i = 0; i < 4; ++i) {
        auto* button = new ui::design::ZRIconButton(QString::fromLatin1(toggles[i].off), toggleHelp(i), false,
                                                    toggleSide, toggles_);
        button->setCheckable(true);
        // Refers to the constant table, not to a local copy, so the lambda's reference stays valid
        // after build returns.
        const Toggle& toggle = toggles[i];
        // A click flips the checkable button's own state as well, but the new value is the
        // opposite of the model's, so the two cannot drift into writing the wrong one.
        connect(button, &QAbstractButton::clicked, this,
                [this, &toggle] { (workspace_.*toggle.write)(!(workspace_.*toggle.read)()); });
        toggleButtons_[std::size_t(i)] = button;
        toggles_->addTool(button);
    }
    actions->addWidget(toggles_, 0, Qt::AlignVCenter);

    save_ = new ui::design::ZRSymbolButton(QStringLiteral("square.and.arrow.up.fill"), tr("Экспорт"),
                                           {ui::design::ZRButtonKind::primary}, actionGroup_);
    // Its shadow's room would make the row taller than the bar; the body stays centred.
    save_->setMaximumHeight(barHeight);
    save_->setToolTip(tr("Сохранить результат (Ctrl+S)"));
    save_->setAccessibleDescription(save_->toolTip());
    connect(save_, &QAbstractButton::clicked, this, [this] { workspace_.saveSelectedPhoto(); });
    actions->addWidget(save_, 0, Qt::AlignVCenter);

    feedback_ =
        new ui::design::ZRIconButton(QStringLiteral("bubble.left.and.exclamationmark.bubble.right"),
                                     tr("Отправить отзыв или сообщить об ошибке"), false, toggleSide, actionGroup_);
    connect(feedback_, &QAbstractButton::clicked, this, &HeaderBar::feedbackRequested);
    actions->addWidget(feedback_, 0, Qt::AlignVCenter);

    settings_ = new ui::design::ZRIconButton(QStringLiteral("gearshape"), tr("Настройки (Ctrl+,)"), false, settingsSide,
                                             actionGroup_);
    // The name leaves out the shortcut, which the description taken from the tooltip still
    // carries.
    settings_->setAccessibleName(tr("Настройки"));
    settings_->setAccessibleDescription(settings_->toolTip());
    connect(settings_, &QAbstractButton::clicked, this, &HeaderBar::settingsRequested);
    actions->addWidget(settings_, 0, Qt::AlignVCenter);
    row->addWidget(actionGroup_, 0, Qt::AlignVCenter);
}

// Runs after any of the connected changes and sets everything from scratch, so it does not matter
// which signal came or in what order.
void HeaderBar::refresh() {
    const WorkspaceMode mode = workspace_.mode();
    const int count = int(workspace_.photos().size());
    const QList<ui::design::ZRSegmented::Option> options{
        {int(WorkspaceMode::editor), tr("Редактор")},
        {int(WorkspaceMode::batch), count > 0 ? tr("Пакет · %1").arg(count) : tr("Пакет")}};
    // The options are replaced only when a title has changed, and the switch then reports its new
    // width to the layout.
    if (options != mode_->options()) {
        mode_->setOptions(options);
        mode_->updateGeometry();
    }
    // Review has no segment of its own, so an empty value leaves neither one selected.
    mode_->setSelection(mode == WorkspaceMode::review ? QVariant() : QVariant(int(mode)));

    // The toggles and the save button appear only in the editor with at least one photograph. The
    // toggles are shown but disabled until a session is open.
    const bool editing = mode == WorkspaceMode::editor && count > 0;
    const bool open = workspace_.session().has_value();
    toggles_->setVisible(editing);
    toggles_->setEnabled(open);
    for (std::size_t i = 0; i < std::size(toggles); ++i) {
        // Through a reference: GCC's bounds check misreads an indexed member-function pointer call.
        const Toggle& toggle = toggles[i];
        const bool on = (workspace_.*toggle.read)();
        toggleButtons_[i]->setActive(on);
        toggleButtons_[i]->setSymbol(QString::fromLatin1(on ? toggle.on : toggle.off));
        // The Linux bridge carries no checkable state: an unchecked toggle would say nothing.
        toggleButtons_[i]->setAccessibleDescription(ui::design::onOffText(on));
    }
    save_->setVisible(editing);
    refreshSave();
    // Must come last: the widths it adds up depend on the visibility and labels set above.
    chooseVariant();
}

// Picks the save button's meaning for the selected photograph. A host label wins and names the
// host to return to; with no selection, or a photograph of origin `added`, it exports; any other
// origin saves.
void HeaderBar::refreshSave() {
    const auto selected = workspace_.selectedPhoto();
    std::optional<std::string> host;
    if (selected && actions_.hostLabel) host = actions_.hostLabel(selected->url);
    if (host) {
        save_->setSymbol(QStringLiteral("arrow.uturn.backward.circle.fill"));
        save_->setLabel(tr("Готово — в %1").arg(QString::fromStdString(*host)));
    } else if (!selected || selected->origin == workspace::PhotoItem::Origin::added) {
        save_->setSymbol(QStringLiteral("square.and.arrow.up.fill"));
        save_->setLabel(tr("Экспорт"));
    } else {
        save_->setSymbol(QStringLiteral("square.and.arrow.down.fill"));
        save_->setLabel(tr("Сохранить"));
    }
    save_->setBusy(workspace_.isSaving());
    // Disabled during a save, so the button cannot start a second one; the model's isSavingChanged
    // brings the bar back here when that ends.
    save_->setEnabled(workspace_.session().has_value() && !workspace_.isSaving());
}

// Works out the width of a layout that need not be the one shown, so it must not rely on the
// current state of the name or the add button's label.
int HeaderBar::idealWidth(int variant) const {
    int brand = mark_->sizeHint().width();
    // The 8 repeats the spacing set between mark and name in build.
    if (variant == 1) brand += 8 + hintWidth(name_);
    int actions = 0;
    int items = 0;
    for (QWidget* item : {static_cast<QWidget*>(add_), static_cast<QWidget*>(toggles_), static_cast<QWidget*>(save_),
                          static_cast<QWidget*>(feedback_), static_cast<QWidget*>(settings_)}) {
        // isHidden tells whether the item itself was hidden. isVisible would be false for all of
        // them until the window is shown, and the sum would come out too small.
        if (item->isHidden()) continue;
        // The add button is asked for its width with or without its label, since its size hint
        // follows whatever it shows now.
        actions += item == add_ ? add_->widthShowing(variant != 3) : hintWidth(item);
        ++items;
    }
    // All five items need four gaps, 32 in total; with the toggles and save hidden, three items
    // need 16.
    actions += groupSpacing * std::max(0, items - 1);
    // The row holds brand, gap, switch, gap and actions, hence four spacings. The fixed share is
    // 24 + 32 + 40 = 96.
    return 2 * padding + brand + hintWidth(mode_) + actions + 2 * leastSpacer + 4 * spacing;
}

// Takes the widest layout that fits. If the first needs 900 and the second 750, a bar of 800 gets
// the second. The third is the fallback and is used even when it does not fit either.
void HeaderBar::chooseVariant() {
    int chosen = 3;
    for (int v = 1; v <= 2; ++v) {
        if (idealWidth(v) <= width()) {
            chosen = v;
            break;
        }
    }
    // `variant_` starts at 0, which is no layout, so the first call always gets past this and sets
    // the parts.
    if (chosen == variant_) return;
    variant_ = chosen;
    name_->setVisible(chosen == 1);
    add_->setShowsLabel(chosen != 3, tr("Добавить"));
}

QSize HeaderBar::sizeHint() const { return {idealWidth(1), barHeight}; }

// The narrowest layout's width, while sizeHint asks for the full one.
QSize HeaderBar::minimumSizeHint() const { return {idealWidth(3), barHeight}; }

void HeaderBar::resizeEvent(QResizeEvent* event) {
    // The new width is already in force here, so both the drag area and the layout choice go by
    // it.
    drag_->setGeometry(rect());
    chooseVariant();
    QWidget::resizeEvent(event);
}

void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::design::ZRPalette::panelGradient(QRectF(rect())));
}

}  // namespace zr::app
