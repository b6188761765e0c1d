#pragma once
// The order of the application's start, once its instance listens and its own arguments wait in
// the router: the update manager, the workspace, the edit sessions on it, the main window shown;
// then the quit steps "archive", "batch", "edit sessions" and "bridge" registered as their
// services come up, the bridge listening before the router lets queued arguments through; last
// the plug-in refresh, the performance monitor and the feedback centre.
#include "app/LaunchSteps.h"
#include "app/OpeningRouter.h"
#include "app/QuitSteps.h"

namespace zr::app {

void launch(LaunchSteps& steps, QuitSteps& quitSteps, OpeningRouter& router);

}  // namespace zr::app
