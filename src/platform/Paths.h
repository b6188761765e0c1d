#pragma once
// Where the user's folders are, by the XDG base-directory rules.
#include <filesystem>

namespace zr::platform {

// $HOME, or the password database's home when HOME is unset or empty.
std::filesystem::path homeDirectory();

// $XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
std::filesystem::path dataHome();
// $XDG_CONFIG_HOME when set to an absolute path, else ~/.config.
std::filesystem::path configHome();
// $XDG_CACHE_HOME when set to an absolute path, else ~/.cache.
std::filesystem::path cacheHome();
// $XDG_RUNTIME_DIR when set to an absolute path, else empty.
std::filesystem::path runtimeDirectory();

// The directory holding the running executable (from /proc/self/exe).
std::filesystem::path executableDirectory();

// The folder of the program's resources (Info.json, the built-in Looks): installed, they lie in
// ../share/zorvika-davurod beside the executable's folder; in the build tree, beside the
// executable itself.
std::filesystem::path resourceDirectory();
// The same rule from a given executable folder.
std::filesystem::path resourceDirectory(const std::filesystem::path& executableFolder);

}  // namespace zr::platform
