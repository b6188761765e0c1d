/*
 * Works out folders from environment variables, the password database and the running executable's
 * link. The data, config and cache folders share one path through xdgOr, which falls back to a
 * folder under the home directory; the runtime directory has no fallback and comes back empty.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace zr::platform {
namespace {

std::filesystem::path absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    std::filesystem::path path(value);
    // The XDG rules say relative values are invalid and must be ignored.
    return path.is_absolute() ? path : std::filesystem::path{};
}

std::filesystem::path xdgOr(const char* name, const char* fallbackUnderHome) {
    auto path = absoluteEnv(name);
    return path.empty() ? homeDirectory() / fallbackUnderHome : path;
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    // Reached when HOME gives nothing, and the root folder stands in when the user has no entry,
    // so callers do not get an empty path.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "/";
}

std::filesystem::path dataHome() { return xdgOr("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configHome() { return xdgOr("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheHome() { return xdgOr("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path runtimeDirectory() { return absoluteEnv("XDG_RUNTIME_DIR"); }

std::filesystem::path executableDirectory() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // The error_code overload does not throw; if the working directory cannot be read either, the
    // result is an empty path.
    if (error) return std::filesystem::current_path(error);
    return exe.parent_path();
}

std::filesystem::path resourceDirectory(const std::filesystem::path& executableFolder) {
    // For an executable in /opt/x/bin this looks under /opt/x/share. An error while checking
    // counts as not installed.
    const auto installed = executableFolder.parent_path() / "share" / "zorvika-davurod";
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) return installed;
    return executableFolder;
}

std::filesystem::path resourceDirectory() {
    static const std::filesystem::path folder = resourceDirectory(executableDirectory());
    return folder;
}

}  // namespace zr::platform
