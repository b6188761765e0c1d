#pragma once
#include <filesystem>

namespace zr::platform {

// The application's own folder: "$XDG_DATA_HOME/Zorvika Davurod AI" (default
// ~/.local/share/…). Not created here: each writer creates what it needs.
std::filesystem::path appSupportDirectory();

}  // namespace zr::platform
