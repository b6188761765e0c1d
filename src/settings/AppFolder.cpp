/*
 * Builds the app's support folder path; joining creates no folder.
 */
#include "settings/AppFolder.h"

#include "platform/Paths.h"

namespace zr::settings {

std::filesystem::path appSupportDirectory() { return platform::dataHome() / "Zorvika Davurod AI"; }

}  // namespace zr::settings
