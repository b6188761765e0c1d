#pragma once
// Which files a bridge job may read and write: an existing regular input and an output beside
// it in the same folder (absent, or a regular file, never a link), both inside one of the
// allowed folders once every link is resolved. Only queries the file system; any thread.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorIdentity.h"

namespace zr::host::bridge {

struct ResolvedPaths {
    std::filesystem::path input;   // fully resolved
    std::filesystem::path output;  // the resolved folder of the input and the output's name

    friend bool operator==(const ResolvedPaths&, const ResolvedPaths&) = default;
};

// The paths of a job stopped passing the policy.
class BridgeError : public std::runtime_error, public platform::ErrorIdentity {
public:
    BridgeError() : std::runtime_error("path not allowed") {}
    static BridgeError pathNotAllowed() { return {}; }

    static constexpr const char* domain = "ZorvikaDavurod.BridgeError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 0; }
    std::string userMessage() const override { return what(); }
};

// The allowed folders as written, in order; the home folder is asked for on each call.
std::vector<std::filesystem::path> bridgeRootFolders();

// Whether a resolved path lies strictly inside one of the allowed folders (each resolved;
// folders that do not exist are left out).
bool isAllowedPath(const std::filesystem::path& resolved);

// Both paths resolved, or nothing when the policy refuses them; it never says why. Texts
// holding a NUL are refused: the system calls would check a shorter path than the job keeps.
std::optional<ResolvedPaths> resolvePaths(std::string_view input, std::string_view output);

}  // namespace zr::host::bridge
