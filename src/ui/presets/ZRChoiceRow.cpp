/*
 * Builds a choice row, paints its body and ring, and turns input into the `activated` signal.
 * Mouse clicks, Space, Return or Enter and a screen reader's press action all end in that signal,
 * and none of them touches selected_: the row looks selected once the receiver calls
 * setSelected(). A change of state goes through restyle() for the labels' fonts and colours and
 * through update() for the painted parts. The extra view sits in a box shown while the row is
 * selected and has such a view, and that box's top edge also bounds the clickable area.
 */
#include "ui/presets/ZRChoiceRow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/Accessibility.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::presets {
namespace {

using design::withOpacity;

constexpr double cornerRadius = design::Radius::pt9;

// A radio button with the selected state; title, detail and extra view stay children of it.
class ChoiceRowAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceRowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::RadioButton) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const auto* row = static_cast<const ZRChoiceRow*>(widget());
        s.checkable = true;
        s.checked = row->isSelected();
        s.selectable = true;
        s.selected = row->isSelected();
        return s;
    }
    // A row without a detail gives an empty description; kinds other than name and description are
    // left to the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<const ZRChoiceRow*>(widget())->title();
        if (kind == QAccessible::Description)
            return static_cast<const ZRChoiceRow*>(widget())->detail().value_or(QString());
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    // Emits the same signal as a click, so the owner handles both alike. The enabled state is
    // checked again here because a reader may ask for the action without consulting actionNames()
    // first.
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled()) emit static_cast<ZRChoiceRow*>(widget())->activated();
    }
};

// The string must equal the class's full name, namespaces included, as the meta-object reports it.
// The match is also what permits the static_casts to ZRChoiceRow in the interface. A null result
// leaves the object to Qt's other factories.
QAccessibleInterface* choiceRowInterface(const QString& className, QObject* object) {
    if (object->isWidgetType() && className == QLatin1String("zr::ui::presets::ZRChoiceRow"))
        return new ChoiceRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installChoiceRowAccessibility() { design::installAccessibleFactoryOnce(&choiceRowInterface); }

// Lets mouse events through to what lies below, and shows the string literally: a title holding
// "<b>" appears with its brackets instead of as markup.
QLabel* passiveLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Members are initialised in the order of their declaration, so mainRow_ has to stay declared
// before title_ and detail_, which take it as their parent.
ZRChoiceRow::ZRChoiceRow(const QString& title, const std::optional<QString>& detail, QColor tint, QWidget* parent)
    : QWidget(parent), tint_(tint), mainRow_(new QWidget(this)), title_(passiveLabel(mainRow_)),
      detail_(passiveLabel(mainRow_)), accessoryBox_(new QWidget(this)) {
    installChoiceRowAccessibility();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    design::FocusRingFrame::attach(this, cornerRadius);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Keeps the mouse events over the main row with the row itself, whose handlers test positions
    // against mainRowRect().
    mainRow_->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(design::Space::pt10, design::Space::pt9, design::Space::pt10, design::Space::pt9);
    column->setSpacing(design::Space::pt8);
    auto* row = new QHBoxLayout(mainRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(design::Space::pt10);
    // The ring is painted into this room, 1 pt lower than the title's top (a box layout puts no
    // spacing beside a spacer, so the gap is part of it).
    row->addSpacing(int(ringSide) + row->spacing());
    auto* texts = new QVBoxLayout;
    texts->setSpacing(design::Space::pt2);
    texts->addWidget(title_);
    detail_->setWordWrap(true);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    column->addWidget(mainRow_);

    auto* box = new QHBoxLayout(accessoryBox_);
    box->setContentsMargins(int(accessoryIndent), 0, 0, 0);
    box->setSpacing(0);
    column->addWidget(accessoryBox_);
    // Stays hidden until setSelected() or setAccessory() finds the row both selected and given an
    // extra view.
    accessoryBox_->hide();

    title_->setText(title);
    setDetail(detail);
    restyle();
}

QString ZRChoiceRow::title() const { return title_->text(); }

void ZRChoiceRow::setTitle(const QString& title) {
    if (title == title_->text()) return;
    title_->setText(title);
}

// isHidden() reports the label's own hidden flag, not whether it is on screen, so a detail is
// returned even before the row's window is shown.
std::optional<QString> ZRChoiceRow::detail() const {
    if (detail_->isHidden()) return std::nullopt;
    return detail_->text();
}

// No value hides the label, which takes it out of the layout. An empty string is different: the
// label stays, and detail() returns an empty string instead of nullopt.
void ZRChoiceRow::setDetail(const std::optional<QString>& detail) {
    detail_->setText(detail.value_or(QString()));
    detail_->setVisible(detail.has_value());
}

// An unchanged value returns early, so readers get no event for it. The new state is stored before
// the event is sent, because a reader may query state() while handling it.
void ZRChoiceRow::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    accessoryBox_->setVisible(selected_ && accessory_);
    restyle();
    // These flags name the bits that changed, not their new values, so both are true on
    // deselection as well; the values themselves come from ChoiceRowAccessible::state().
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

// The row owns the extra view: a new one, or null, deletes the old one, while passing the current
// one again changes nothing. accessory_ is a QPointer, so a view already destroyed elsewhere reads
// as null here and is not deleted twice.
void ZRChoiceRow::setAccessory(QWidget* accessory) {
    if (accessory_ == accessory) return;
    delete accessory_.data();
    accessory_ = accessory;
    if (accessory_) accessoryBox_->layout()->addWidget(accessory_);
    accessoryBox_->setVisible(selected_ && accessory_);
}

QRect ZRChoiceRow::mainRowRect() const {
    // The row's padding around the main row belongs to it; the extra view does not.
    const int bottom = accessoryBox_->isVisible() ? accessoryBox_->geometry().top() - 4 : height();
    // With the extra view's box starting at y = 60 the height is 56, so y 0 to 55 activates the
    // row and the 4 pixels above the box do not.
    return QRect(0, 0, width(), bottom);
}

// Reads mainRow_'s geometry, which is in the row's own coordinates and holds once the layout has
// placed it.
QRectF ZRChoiceRow::ringRect() const {
    const QRect row = mainRow_->geometry();
    return QRectF(row.left(), row.top() + 1, ringSide, ringSide);
}

void ZRChoiceRow::restyle() {
    const double opacity = isEnabled() ? 1.0 : disabledOpacity;
    const auto paint = [opacity](QLabel* label, const QColor& color) {
        QPalette palette = label->palette();
        // Multiplies the colour's own alpha instead of replacing it: a colour at 0.6 comes to 0.6
        // × 0.45 = 0.27 in a disabled row.
        palette.setColor(QPalette::WindowText, withOpacity(color, color.alphaF() * opacity));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(color, color.alphaF() * opacity));
        label->setPalette(palette);
    };
    title_->setFont(selected_ ? design::ZRFont::calloutEmphasis() : design::ZRFont::callout());
    paint(title_, selected_ ? design::ZRPalette::textPrimary() : design::ZRPalette::textSecondary());
    detail_->setFont(design::ZRFont::caption());
    paint(detail_, design::ZRPalette::textTertiary());
}

void ZRChoiceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    // Selection is tested before hovering, so a selected row does not change its fill under the
    // pointer.
    QColor fill = Qt::transparent;
    if (selected_)
        fill = withOpacity(tint_, 0.08);
    else if (hovering_ && isEnabled())
        fill = design::ZRPalette::faintFill();
    painter.fillPath(shape, fill);
    painter.setPen(QPen(selected_ ? withOpacity(tint_, 0.32) : design::ZRPalette::hairline(), 1));
    painter.drawPath(shape);

    // The ring's line lies inside its square.
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
    // Insetting by half the line keeps the outer edge at 15 in both states. Selected, the path is
    // 15 − 4.5 = 10.5 across and leaves a hole of 6; unselected, it is 13.8 across with a hole of
    // 12.6.
    const double line = selected_ ? 4.5 : 1.2;
    const QRectF ring = ringRect().adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(selected_ ? tint_ : design::ZRPalette::textTertiary(), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
}

// A press of another button clears pressed_, so pressing the right button during a left press
// cancels the click.
void ZRChoiceRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && mainRowRect().contains(event->position().toPoint());
    event->accept();
}

// A click needs both press and release inside the main row; dragging out before the release
// cancels it. pressed_ is cleared and the event accepted before the signal, so a handler that
// changes the row finds no press pending.
void ZRChoiceRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && mainRowRect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click && isEnabled()) emit activated();
}

// The three keys return without calling the base class, which would ignore the event and pass it
// on to the parent; other keys take that path.
void ZRChoiceRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZRChoiceRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void ZRChoiceRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void ZRChoiceRow::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    update();
}

// Also runs when an ancestor is enabled or disabled. The labels need new palettes from restyle(),
// the ring and fill need the repaint.
void ZRChoiceRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        restyle();
        update();
    }
}

}  // namespace zr::ui::presets
