/*
 * Keeps one replaceable clock for the process, where a null `chosen` stands for the default built
 * on first use.
 */
#include "ui/design/ControlClock.h"

#include "ui/design/AnimationDriver.h"

namespace zr::ui::design {
namespace {

desktop::Clock* chosen = nullptr;

}  // namespace

desktop::Clock& controlClock() {
    static desktop::QtClock application;
    return chosen != nullptr ? *chosen : application;
}

void setControlClock(desktop::Clock* clock) {
    if (clock == chosen) return;
    // Motions move on the control clock's frames.
    AnimationDriver::instance().clockChanging();
    // Swapped between the two calls, so the driver sees the old clock in the first and the new one
    // in the second.
    chosen = clock;
    AnimationDriver::instance().clockChanged();
}

}  // namespace zr::ui::design
