/*
 * Scrolls the owner's enclosing area in two stages: setToken starts a timer, and when it fires
 * reveal measures the owner, gets a position from wantedTop and animates the bar to it. Geometry
 * is read only at that point, so layout changes made during the delay count. The motion's value
 * runs from 0 to 1 and is mapped onto from_ and to_.
 */
#include "ui/design/ScrollReveal.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "ui/design/ControlClock.h"
#include "ui/design/Motion.h"

namespace zr::ui::design {
namespace {

constexpr std::chrono::milliseconds revealTime{220};

// The nearest scroll area wins, but only if the widget is inside its content; one that merely has
// it as another child is passed over. This also meets mapTo's need for an ancestor in reveal.
QScrollArea* enclosingScrollArea(QWidget* widget) {
    for (QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(at)) {
            if (area->widget() != nullptr && area->widget()->isAncestorOf(widget)) return area;
        }
    }
    return nullptr;
}

}  // namespace

ScrollReveal::ScrollReveal(QWidget* owner, int token, double margin, std::chrono::milliseconds delay)
    : QObject(owner), owner_(owner), token_(token), margin_(margin), delay_(delay) {}

ScrollReveal::~ScrollReveal() = default;

bool ScrollReveal::isPending() const { return pending_ && pending_->isActive(); }

void ScrollReveal::setToken(int token) {
    if (token == token_) return;
    token_ = token;
    if (!pending_) pending_ = controlClock().makeTimer();
    // Stopping first restarts the full delay, so a burst of tokens ends in one reveal.
    pending_->stop();
    pending_->startOnce(delay_, [this] { reveal(); });
}

std::optional<double> ScrollReveal::wantedTop(double top, double bottom, double margin, double visibleTop,
                                              double visibleHeight) {
    // Qt's document grows downwards: the flipped case.
    const double upper = top - margin;
    const double lower = bottom + margin;
    const double need = (bottom - top) + 2 * margin;
    // With margin 12 and 200 visible from 0, a frame from 300 to 340 needs its lower edge at 352,
    // giving 152. Seen from 400 it lies above, giving 288. A frame too tall to fit is aligned by
    // its top.
    if (need <= visibleHeight && visibleTop <= upper) {
        if (lower <= visibleTop + visibleHeight) return std::nullopt;
        return lower - visibleHeight;
    }
    return upper;
}

void ScrollReveal::reveal() {
    if (!owner_ || !owner_->isVisible()) return;
    QScrollArea* area = enclosingScrollArea(owner_);
    if (area == nullptr) return;
    QWidget* document = area->widget();
    QScrollBar* bar = area->verticalScrollBar();
    const double visibleTop = bar->value();
    const double visibleHeight = area->viewport()->height();
    const QPoint at = owner_->mapTo(document, QPoint(0, 0));
    const double height = owner_->height();
    if (height <= 0 || visibleHeight <= 0) return;
    std::optional<double> wanted = wantedTop(at.y(), at.y() + height, margin_, visibleTop, visibleHeight);
    if (!wanted) return;
    // The viewport's margins inside the frame (the content insets), less a horizontal bar.
    const QRect frame = area->contentsRect();
    const QRect viewport = area->viewport()->geometry();
    const int barHeight = area->horizontalScrollBar()->isVisible() ? area->horizontalScrollBar()->height() : 0;
    const double least = -(viewport.top() - frame.top());
    // The max keeps the clamp's bounds in order when the document is shorter than the visible
    // part.
    const double most =
        std::max(least, document->height() - visibleHeight + (frame.bottom() - viewport.bottom() - barHeight));
    const double target = std::clamp(std::clamp(*wanted, least, most), double(bar->minimum()), double(bar->maximum()));
    if (std::abs(target - visibleTop) <= 0.5) return;
    if (motion_ == nullptr) {
        motion_ = new ZRMotion(owner_, revealTime, QEasingCurve(QEasingCurve::OutCubic));
        connect(motion_, &ZRMotion::changed, this, [this] {
            if (bar_) bar_->setValue(static_cast<int>(std::lround(from_ + (to_ - from_) * motion_->value())));
        });
    }
    // A reveal under way sets off again from where the bar stands.
    bar_ = bar;
    // Both ends are set before jumpTo, so a change signalled there reads the new ones, and value 0
    // leaves the bar where it stands.
    from_ = bar->value();
    to_ = std::lround(target);
    motion_->jumpTo(0);
    motion_->moveTo(1);
}

}  // namespace zr::ui::design
