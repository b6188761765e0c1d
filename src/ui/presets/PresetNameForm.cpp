/*
 * Builds a fixed-width form for naming a preset and reports what the person does through signals;
 * it does not judge the name itself. Each change of the text goes out as nameEdited, and the owner
 * answers through setWarning and setCanConfirm. The warning is one stored value with two views:
 * the label beside the caption, which fades, and the field's frame, which reads it by reference
 * when it paints. Whoever changes that value must therefore repaint the frame, as setWarning does.
 */
#include "ui/presets/PresetNameForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "ui/design/CardBody.h"
#include "ui/design/Metrics.h"
#include "ui/design/Shadow.h"
#include "ui/design/StrokeInside.h"
#include "ui/design/TextStyle.h"
#include "ui/design/ZRButton.h"
#include "ui/design/ZREyebrow.h"
#include "ui/design/ZRFade.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSwitch.h"
#include "ui/design/ZRSymbol.h"
#include "ui/design/ZRSymbolTile.h"

namespace zr::ui::presets {
namespace {

using design::withOpacity;
using design::ZRPalette;

// The field's rounded well: its border follows the warning and the field's focus.
class FieldFrame : public QWidget {
public:
    // Keeps a reference to the warning, not a copy, so the optional must outlive the frame's
    // painting and a change to it shows only after an update(). Adding the field to the layout
    // also makes the frame its parent, whatever parent it had before.
    FieldFrame(QLineEdit* field, const std::optional<QString>& warning, QWidget* parent)
        : QWidget(parent), field_(field), warning_(warning) {
        setFixedHeight(36);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(design::Space::pt11, 0, design::Space::pt11, 0);
        layout->addWidget(field);
        field->installEventFilter(this);
    }

protected:
    // The field's focus events do not repaint its parent, so the frame listens for them here.
    // Returning false lets the field handle them as usual; true would swallow them.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = field_->hasFocus();
        const double width = focused ? 1.5 : 1;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), design::Radius::pt9, design::Radius::pt9);
        painter.fillPath(shape, design::ZRPalette::base());
        // A warning outranks focus for the colour, while the width follows focus alone: a focused
        // field with a warning gets a 1.5 wide border in the warning colour.
        const QColor border = warning_  ? withOpacity(ZRPalette::warning(), 0.7)
                              : focused ? withOpacity(ZRPalette::accent(), 0.75)
                                        : design::ZRPalette::border();
        design::strokeInside(painter, QRectF(rect()), design::Radius::pt9, QPen(border, width));
    }

private:
    QLineEdit* field_;
    const std::optional<QString>& warning_;
};

// The switch row: a click anywhere on it flips the switch, as a click on the switch does.
class SwitchRow : public QWidget {
public:
    SwitchRow(design::ZRSwitch* control, QWidget* parent) : QWidget(parent), switch_(control) {}

protected:
    // The default handler ignores a press and passes it on to the parent. Accepting it keeps the
    // mouse with the row, so the release arrives here too.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Like a button, the row acts on release, and a press dragged off the row before release
        // does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) switch_->toggle();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        design::CardBody body;
        body.radius = design::Radius::pt10;
        body.fill = ZRPalette::card();
        design::paintCardBody(painter, QRectF(rect()), body);
    }

private:
    design::ZRSwitch* switch_;
};

}  // namespace

PresetNameForm::PresetNameForm(const Setup& setup, QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), frame_(nullptr), warningLabel_(new QWidget(this)),
      warningText_(nullptr), cancel_(new design::ZRButton(tr("Отмена"), {design::ZRButtonKind::ghost}, this)),
      confirm_(new design::ZRButton(setup.confirmTitle, {design::ZRButtonKind::primary}, this)) {
    setFixedWidth(formWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::margins(design::Space::pt24));
    column->setSpacing(design::Space::pt20);

    auto* header = new QHBoxLayout;
    header->setSpacing(design::Space::pt14);
    // The accent tile's shadow is painted by the form, outside the tile.
    tile_ = new design::ZRSymbolTile(setup.symbol,
                                     {44, 12, ZRPalette::accentGradient(QRectF(0, 0, 44, 44)), 18, ZRPalette::accentInk()},
                                     this);
    // The tile stays a direct child of the form: paintEvent uses its geometry as form coordinates
    // to place the shadow.
    header->addWidget(tile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::Space::pt5);
    texts->addWidget(design::styledLabel(setup.title, design::TextStyle::formTitle(), this));
    QLabel* message = design::styledLabel(setup.message, design::TextStyle::message(), this);
    message->setWordWrap(true);
    texts->addWidget(message);
    texts->addStretch(1);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* name = new QVBoxLayout;
    name->setSpacing(design::Space::pt7);
    auto* caption = new QHBoxLayout;
    caption->setSpacing(design::Space::pt6);
    caption->addWidget(new design::ZREyebrow(tr("Название"), this));
    caption->addStretch(1);
    auto* warning = new QHBoxLayout(warningLabel_);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(design::Space::pt4);
    auto* mark = new QLabel(warningLabel_);
    mark->setPixmap(design::ZRSymbol::pixmap(QStringLiteral("exclamationmark.circle.fill"), 11, ZRPalette::warning(),
                                             devicePixelRatioF()));
    warning->addWidget(mark);
    warningText_ = design::styledLabel(QString(), design::TextStyle::warningNote(), warningLabel_);
    warning->addWidget(warningText_);
    warningLabel_->setVisible(false);
    warningFade_ = new design::ZRFade(warningLabel_, this);
    caption->addWidget(warningLabel_);
    // The box has a fixed height, so the form below does not move when the warning appears or
    // goes.
    auto* captionBox = new QWidget(this);
    captionBox->setFixedHeight(14);
    // The caption and warning were created with the form as parent; setting the layout moves them
    // into the box.
    captionBox->setLayout(caption);
    // As the box's own layout it would otherwise take the style's default margins, which would eat
    // into the 14 pixels of height.
    caption->setContentsMargins(0, 0, 0, 0);
    name->addWidget(captionBox);

    field_->setFrame(false);
    field_->setPlaceholderText(tr("Например, «Свадьба — мягко»"));
    field_->setAccessibleName(tr("Название"));
    field_->setFont(design::ZRFont::bodyLarge());
    QPalette palette = field_->palette();
    // The field draws no background or frame of its own, so the fill and border painted by
    // FieldFrame show through around the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ZRPalette::textPrimary());
    palette.setColor(QPalette::PlaceholderText, ZRPalette::textTertiary());
    field_->setPalette(palette);
    // The frame gets the member itself, which is already constructed here and starts without a
    // value.
    frame_ = new FieldFrame(field_, warning_, this);
    name->addWidget(frame_);
    column->addLayout(name);
    // textChanged also fires when code sets the text, unlike textEdited, so a name filled in by
    // the owner is reported as well.
    connect(field_, &QLineEdit::textChanged, this, &PresetNameForm::nameEdited);

    if (setup.newPhotosSwitch) {
        const QString switchTitle = tr("Использовать для новых фото");
        switch_ = new design::ZRSwitch(false, switchTitle);
        // The row needs the switch in its constructor, so the switch is made first without a
        // parent and handed to the row straight after, which then owns it.
        switchRow_ = new SwitchRow(switch_, this);
        switch_->setParent(switchRow_);
        auto* row = new QHBoxLayout(switchRow_);
        row->setContentsMargins(design::margins(design::Space::pt12));
        row->setSpacing(design::Space::pt12);
        row->addWidget(new design::ZRSymbolTile(QStringLiteral("star.fill"),
                                                {28, 8, withOpacity(ZRPalette::warning(), 0.12), 12, ZRPalette::warning()},
                                                switchRow_));
        auto* rowTexts = new QVBoxLayout;
        rowTexts->setSpacing(design::Space::pt2);
        rowTexts->addWidget(design::styledLabel(switchTitle, design::TextStyle::rowTitle(), switchRow_));
        rowTexts->addWidget(design::styledLabel(tr("Новые фото сразу откроются с этим пресетом"),
                                                design::TextStyle::note(), switchRow_));
        row->addLayout(rowTexts, 1);
        row->addSpacing(design::Space::pt8);
        row->addWidget(switch_);
        column->addWidget(switchRow_);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(design::Space::pt8);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    // An auto-default button becomes the dialog's default while it has focus. With that off for
    // Cancel, Return does not move over to it.
    cancel_->setAutoDefault(false);
    confirm_->setAutoDefault(true);
    confirm_->setDefault(true);
    connect(cancel_, &QAbstractButton::clicked, this, &PresetNameForm::cancelRequested);
    connect(confirm_, &QAbstractButton::clicked, this, &PresetNameForm::confirmRequested);
    // Giving focus to the form as a whole puts the cursor in the name field.
    setFocusProxy(field_);
}

// Shows, replaces or, with no value, removes the warning. An equal value returns early, so an
// owner may call this after every keystroke without starting the fade again. Replacing one text
// with another changes the label at once, as the fade is asked for the shown state it already has.
void PresetNameForm::setWarning(std::optional<QString> warning) {
    if (warning == warning_) return;
    warning_ = std::move(warning);
    // Fading out, the label keeps its last text until it is gone.
    if (warning_) warningText_->setText(*warning_);
    warningFade_->setShown(warning_.has_value(), std::chrono::milliseconds(150), QEasingCurve(QEasingCurve::OutQuad));
    // The frame sees the new value through its reference but is not told of the change, so its
    // border needs this repaint.
    frame_->update();
}

void PresetNameForm::setCanConfirm(bool can) { confirm_->setEnabled(can); }

void PresetNameForm::focusField() {
    // The field is the timer's context object, so the call is dropped if the field is destroyed
    // before the event loop gets to it.
    QTimer::singleShot(0, field_, [field = QPointer<QLineEdit>(field_)] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

// A parent paints before its children, so the tile covers the middle of this shadow and only the
// part around it stays visible.
void PresetNameForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), design::ZRPalette::sheet());
    painter.setRenderHint(QPainter::Antialiasing);
    // Set after the sheet is filled: the opacity must thin the shadow alone, or the form's
    // background would turn see-through as well.
    painter.setOpacity(0.3);
    design::paintShadow(painter, QRectF(tile_->geometry()), design::Radius::pt12, ZRPalette::accent(), 10,
                        QPointF(0, 3));
}

}  // namespace zr::ui::presets
