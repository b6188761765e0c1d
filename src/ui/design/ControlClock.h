#pragma once
// The clock the controls' delays run on: the application's own, or one a test steps by hand.
// Main thread only.
#include "desktop/Clock.h"

namespace zr::ui::design {

desktop::Clock& controlClock();
// Null returns to the application's clock.
void setControlClock(desktop::Clock* clock);

}  // namespace zr::ui::design
