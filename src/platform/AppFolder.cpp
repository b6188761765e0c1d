/*
 * Joins the application's folder name onto the user's data home.
 */
#include "platform/AppFolder.h"

#include "platform/Paths.h"

namespace zr::platform {

std::filesystem::path appSupportDirectory() { return dataHome() / "Zorvika Davurod AI"; }

}  // namespace zr::platform
