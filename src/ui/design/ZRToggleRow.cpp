/*
 * Runs a checkable row that owns the state and copies it to a child switch, which takes neither
 * the mouse nor focus. One handler on `toggled` updates the switch, announces the value and
 * repaints. The row itself paints the title and the focus ring, through a cache keyed on what they
 * depend on. No layout object places the switch, so the row does it again on a resize or a change
 * of direction.
 */
#include "ui/design/ZRToggleRow.h"

#include "ui/design/PaintCache.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/FocusRing.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/design/ZRSwitch.h"

namespace zr::ui::design {
namespace {

constexpr int rowHeight = 22;
constexpr int gap = 8;

}  // namespace

ZRToggleRow::ZRToggleRow(const QString& title, bool on, const QString& help, QWidget* parent)
    : QAbstractButton(parent), switch_(new ZRSwitch(true, QString(), this)) {
    installAccessibilityFactory();
    setCheckable(true);
    setChecked(on);
    setText(title);
    setAccessibleName(title);
    setToolTip(help);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The row is the one hit area; the switch only shows its state.
    switch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    switch_->setFocusPolicy(Qt::NoFocus);
    // The handler below is not connected yet, so the row's own setChecked above has not reached
    // the switch.
    switch_->setChecked(on);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        switch_->setChecked(checked);
        QAccessibleValueChangeEvent event(this, onOffText(checked));
        QAccessible::updateAccessibility(&event);
        update();
    });
    layOut();
}

void ZRToggleRow::setTitle(const QString& title) {
    if (title == text()) return;
    setText(title);
    // An accessible name set explicitly does not follow the button's text, so both are changed
    // together.
    setAccessibleName(title);
    updateGeometry();
}

void ZRToggleRow::setHelp(const QString& help) { setToolTip(help); }

QSize ZRToggleRow::sizeHint() const {
    const double titleWidth = QFontMetricsF(ZRFont::label()).horizontalAdvance(text());
    return {int(std::ceil(titleWidth)) + gap + switch_->sizeHint().width(), rowHeight};
}

QSize ZRToggleRow::minimumSizeHint() const {
    const double ellipsis = QFontMetricsF(ZRFont::label()).horizontalAdvance(QStringLiteral("…"));
    // The title may shrink to a lone ellipsis, while the gap and the switch keep their full width.
    return {int(std::ceil(ellipsis)) + gap + switch_->sizeHint().width(), rowHeight};
}

void ZRToggleRow::layOut() {
    const QSize size = switch_->sizeHint();
    // In a row of 200 x 22 the 28 x 16 switch lands at x = 172, y = 3; right to left, visualRect
    // mirrors that to x = 0.
    const QRect place(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    switch_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), place));
}

void ZRToggleRow::resizeEvent(QResizeEvent*) { layOut(); }

void ZRToggleRow::enterEvent(QEnterEvent* event) {
    // A disabled row does not light up, not even after it is enabled under the pointer.
    if (isEnabled() && !hovering_) {
        hovering_ = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void ZRToggleRow::leaveEvent(QEvent* event) {
    if (hovering_) {
        hovering_ = false;
        update();
    }
    QAbstractButton::leaveEvent(event);
}

void ZRToggleRow::changeEvent(QEvent* event) {
    // A change of direction leaves the size as it is, so no resize event would move the switch to
    // the other end.
    if (event->type() == QEvent::LayoutDirectionChange) layOut();
    // The title's colour depends on being enabled through isHovering(), so a row disabled under
    // the pointer has to lose its highlight.
    if (event->type() == QEvent::EnabledChange) update();
    QAbstractButton::changeEvent(event);
}

QColor ZRToggleRow::titleColor() const {
    // Hovering comes before the checked state, so on and off rows share one colour under the
    // pointer.
    if (isHovering()) return ZRPalette::textPrimary();
    return isChecked() ? withOpacity(ZRPalette::textPrimary(), 0.85) : ZRPalette::textSecondary();
}

void ZRToggleRow::paintEvent(QPaintEvent*) {
    QPainter target(this);
    PaintKey key;
    // The colour stands for hovered, checked and enabled together, since the drawing uses these
    // only through titleColor().
    key << double(titleColor().rgba()) << double(focusRing_ && hasFocus()) << double(switch_->sizeHint().width())
        << double(layoutDirection()) << text();
    look_.draw(target, *this, std::move(key), [&](QPainter& painter) {
        const QFont font = ZRFont::label();
        painter.setFont(font);
        painter.setPen(titleColor());
        // A row 200 wide leaves 200 - 28 - 8 = 164 for the title; one narrower than the switch and
        // gap gives 0, not a negative width.
        const int titleWidth = std::max(0, width() - switch_->sizeHint().width() - gap);
        const QRect line = QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, titleWidth, height()));
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideRight, titleWidth));
        if (focusRing_ && hasFocus()) paintFocusRing(painter, QRectF(rect()), 4);
    });
}

void ZRToggleRow::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Any other reason, such as focus set by the program, clears the flag.
    focusRing_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ZRToggleRow::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace zr::ui::design
