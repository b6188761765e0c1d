/*
 * Turns the two path texts of a job into one canonical pair, or into nothing. resolvePaths() first
 * refuses texts by their form, then has the file system resolve the input and the output's folder,
 * and compares only those resolved forms, since one folder can be spelled in several ways. The
 * answer holds only for the moment of the call, so renderBridgeJob() asks again before it reads
 * and before it writes.
 */
#include "host/bridge/BridgePathPolicy.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/Paths.h"
#include "session/StandardizedPath.h"

namespace zr::host::bridge {
namespace {

namespace fs = std::filesystem;

// realpath(3): every link followed, "." and ".." gone; nothing when it does not resolve.
std::optional<std::string> resolvedPath(const std::string& path) {
    // With a null buffer realpath allocates its result with malloc, so free has to release it.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

std::vector<fs::path> bridgeRootFolders() {
    const fs::path home = platform::homeDirectory();
    return {"/private/var/folders", "/var/folders", "/tmp", home.string() + "/Library/Application Support/Adobe/UXP",
            home.string() + "/Library/Caches"};
}

// The slash added to the resolved root keeps out the root itself and its siblings: a root
// resolving to /tmp gives the prefix /tmp/, which /tmp/a.tif passes and /tmpfile.tif does not.
bool isAllowedPath(const fs::path& resolved) {
    const std::string path = resolved.string();
    for (const fs::path& root : bridgeRootFolders()) {
        const std::optional<std::string> folder = resolvedPath(root.string());
        if (!folder) continue;
        const std::string prefix = *folder == "/" ? *folder : *folder + "/";
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

std::optional<ResolvedPaths> resolvePaths(std::string_view input, std::string_view output) {
    if (input.empty() || output.empty() || input.front() != '/' || output.front() != '/') return std::nullopt;
    if (input.find('\0') != std::string_view::npos || output.find('\0') != std::string_view::npos) return std::nullopt;

    const std::string standardOutput = session::standardizedPath(fs::path(std::string(output)));
    const std::string name = nameOf(standardOutput);
    if (name.empty() || name == "/" || name == "." || name == "..") return std::nullopt;

    const std::optional<std::string> resolvedInput =
        resolvedPath(session::standardizedPath(fs::path(std::string(input))));
    if (!resolvedInput) return std::nullopt;
    // Only the folder is resolved, because the output need not exist yet and realpath fails on a
    // missing last part.
    const std::optional<std::string> outputFolder = resolvedPath(folderOf(standardOutput));
    if (!outputFolder) return std::nullopt;

    struct stat inputInfo {};
    if (::stat(resolvedInput->c_str(), &inputInfo) != 0 || !S_ISREG(inputInfo.st_mode)) return std::nullopt;

    const std::string resolvedOutput = joined(*outputFolder, name);
    if (folderOf(*resolvedInput) != *outputFolder) return std::nullopt;
    if (!isAllowedPath(*resolvedInput) || !isAllowedPath(resolvedOutput)) return std::nullopt;

    struct stat outputInfo {};
    // lstat looks at the name itself, so a link there is seen as a link and refused. Of the
    // failures only ENOENT, a free name, is acceptable.
    if (::lstat(resolvedOutput.c_str(), &outputInfo) == 0) {
        if (!S_ISREG(outputInfo.st_mode)) return std::nullopt;
    } else if (errno != ENOENT) {
        return std::nullopt;
    }
    return ResolvedPaths{*resolvedInput, resolvedOutput};
}

}  // namespace zr::host::bridge
