#include "ui/design/ScrollWheelClock.h"

#include <QCoreApplication>
#include <QWheelEvent>

namespace zr::ui::design {
namespace {

ScrollWheelClock* installed = nullptr;
double latestTime = 0;
double previousTime = 0;
int forwarding = 0;
// The event last counted: a wheel event reaches the filter again for every parent it
// propagates to, and must move the clock once.
const QEvent* lastEvent = nullptr;
quint64 lastStamp = 0;

}  // namespace

void ScrollWheelClock::install() {
    if (installed != nullptr || QCoreApplication::instance() == nullptr) return;
    installed = new ScrollWheelClock(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool ScrollWheelClock::isInstalled() { return installed != nullptr; }
double ScrollWheelClock::latest() { return latestTime; }
double ScrollWheelClock::previous() { return previousTime; }

ScrollWheelClock::Forwarding::Forwarding() { ++forwarding; }
ScrollWheelClock::Forwarding::~Forwarding() { --forwarding; }

bool ScrollWheelClock::eventFilter(QObject* watched, QEvent* event) {
    // Only what reaches widgets: the window's own copy of the event comes first and is the same.
    if (event->type() == QEvent::Wheel && forwarding == 0 && watched->isWidgetType()) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        if (wheel != lastEvent || wheel->timestamp() != lastStamp) {
            lastEvent = wheel;
            lastStamp = wheel->timestamp();
            previousTime = latestTime;
            latestTime = static_cast<double>(wheel->timestamp()) / 1000.0;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zr::ui::design
