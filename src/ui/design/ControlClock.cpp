#include "ui/design/ControlClock.h"

namespace zr::ui::design {
namespace {

desktop::Clock* chosen = nullptr;

}  // namespace

desktop::Clock& controlClock() {
    static desktop::QtClock application;
    return chosen != nullptr ? *chosen : application;
}

void setControlClock(desktop::Clock* clock) { chosen = clock; }

}  // namespace zr::ui::design
