/*
 * Shows a content widget in a popup panel whose arrow points at an anchor widget. open() first
 * calls place(), which picks the side, sizes the window and sets the arrow's tip; panelRect() and
 * shape() then derive the outline from those results, for both the mask and the painting. The
 * window is larger than the panel by the shadow's room and the arrow. Every hide passes through
 * hideEvent, which returns the focus and emits closed().
 */
#include "ui/presets/PresetPopover.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/WindowCompositing.h"
#include "ui/design/Shadow.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::presets {
namespace {

// Room around the panel for its shadow.
constexpr int shadowRoom = 12;

}  // namespace

PresetPopover::PresetPopover(QWidget* anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), anchor_(anchor) {
    // Asked once and kept: the window attribute, the mask and the way paintEvent fills the
    // background must all agree on it.
    translucent_ = desktop::WindowCompositing::current().blendsTranslucentWindows();
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    // A press on the presenter that closes the popover is not replayed to the presenter, which
    // would open it again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Takes ownership: the previous content is deleted here, so pointers to it are dead after the
// call. Null leaves the popover empty. The window is not placed again until place() runs.
void PresetPopover::setContent(QWidget* content) {
    if (content == content_) return;
    delete content_;
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

QRectF PresetPopover::panelRect() const {
    return QRectF(rect()).adjusted(shadowRoom, shadowRoom + (above_ ? 0 : arrowHeight), -shadowRoom,
                                   -shadowRoom - (above_ ? arrowHeight : 0));
}

// The order matters: the side decides the margins, the margins the layout's size, and the tip and
// mask need all of these. Without an anchor nothing changes.
void PresetPopover::place() {
    if (!anchor_) return;
    const QRect anchorRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    QScreen* screen = anchor_->screen() ? anchor_->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    layout()->activate();
    const QSize panel = content_ ? content_->sizeHint().expandedTo(content_->minimumSize()) : QSize(100, 100);
    const int width = panel.width() + 2 * shadowRoom;
    const int height = panel.height() + 2 * shadowRoom + int(arrowHeight);
    // Goes above only if the panel does not fit below and does fit above; if neither fits, it
    // stays below. The shadow's room may run off the screen, so it is not counted. With the screen
    // ending at 1000, an anchor ending at 900 and a height of 300, below would need 1188.
    above_ = anchorRect.bottom() + 1 + height - shadowRoom > available.bottom() + 1 &&
             anchorRect.top() - height + shadowRoom >= available.top();
    const int margins = shadowRoom;
    setContentsMargins(margins, margins + (above_ ? 0 : int(arrowHeight)), margins,
                       margins + (above_ ? int(arrowHeight) : 0));
    // SetFixedSize holds the window to the layout's size, so the layout has to take in the new
    // margins before the geometry is set.
    layout()->activate();
    int x = anchorRect.center().x() - width / 2;
    x = std::clamp(x, available.left() + screenMargin - shadowRoom,
                   std::max(available.left(), available.right() + 1 - screenMargin + shadowRoom - width));
    // The shadow's room overlaps the anchor, which brings the arrow's tip right to the anchor's
    // edge.
    const int y = above_ ? anchorRect.top() - height + shadowRoom : anchorRect.bottom() + 1 - shadowRoom;
    setGeometry(x, y, width, height);
    // When the screen's edge pushes the window sideways, the arrow still aims at the anchor's
    // centre but stops short of the rounded corners.
    const double tipX = std::clamp(double(anchorRect.center().x() - x), shadowRoom + radius + arrowWidth / 2,
                                   width - shadowRoom - radius - arrowWidth / 2);
    tip_ = above_ ? QPointF(tipX, height - shadowRoom) : QPointF(tipX, shadowRoom);
    // Without blending the shadow's room would show black: the window is cut to the shape.
    if (!translucent_) setMask(QRegion(shape().toFillPolygon().toPolygon()));
}

QPainterPath PresetPopover::shape() const {
    const QRectF panel = panelRect();
    QPainterPath outline;
    outline.addRoundedRect(panel, radius, radius);
    // The arrow's base lies on the panel's edge, below the tip when the popover hangs under the
    // anchor and above it otherwise.
    const double direction = above_ ? -1 : 1;
    QPainterPath arrow;
    arrow.moveTo(tip_.x() - arrowWidth / 2, tip_.y() + direction * arrowHeight);
    arrow.lineTo(tip_);
    arrow.lineTo(tip_.x() + arrowWidth / 2, tip_.y() + direction * arrowHeight);
    arrow.closeSubpath();
    // United into one outline, so the edge line does not cross the arrow's base.
    return outline.united(arrow);
}

void PresetPopover::open() {
    if (anchor_) focusBack_.emplace(anchor_);
    place();
    show();
    raise();
    activateWindow();
}

void PresetPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = shape();
    if (translucent_) {
        design::paintShadow(painter, panelRect(), radius, design::ZRPalette::shadow(), 10, {0, 4});
    } else {
        // The mask's stepped rim takes the panel's grey rather than the window's own.
        painter.fillRect(rect(), design::ZRPalette::sheet());
    }
    painter.fillPath(outline, design::ZRPalette::sheet());
    painter.setPen(QPen(design::ZRPalette::popoverEdge(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void PresetPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Escape, a press outside and a hide from code all end here, so closed() does not depend on how
// the popover went away.
void PresetPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (focusBack_) focusBack_->giveBackLater();
    emit closed();
}

}  // namespace zr::ui::presets
