/*
 * Recognises Capture One as the sender of an open request. The sending process is tried first: its
 * executable path is walked upwards and the identifier of each enclosing bundle is held against
 * the recognised prefixes. The frontmost application is asked only when that gives nothing.
 * Questions to the system go through the lookup passed in.
 */
#include "host/OpeningHost.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace zr::host {
namespace {

constexpr std::array<std::string_view, 2> recognisedPrefixes = {"com.captureone.captureone", "com.phaseone.captureone"};
constexpr const char* captureOneName = "Capture One";
// As much of an executable path as the system hands over.
constexpr std::size_t executablePathBytes = 4096;

std::size_t componentCount(const std::filesystem::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

}  // namespace

std::optional<std::filesystem::path> SystemProcessLookup::executablePath(std::int32_t pid) const {
    std::array<char, executablePathBytes> buffer{};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating zero and returns the byte count, so the string is built from
    // that length. A failed call returns -1 and ends as no path.
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 1) return std::nullopt;
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

bool OpeningHost::isRecognised(const std::string& bundleID) {
    std::string lower = bundleID;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(recognisedPrefixes.begin(), recognisedPrefixes.end(),
                       [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

std::optional<OpeningHost> OpeningHost::current(const ProcessLookup& lookup) {
    if (const auto sender = lookup.currentRequestSender())
        if (auto host = fromProcess(*sender, lookup)) return host;
    const auto frontmost = lookup.frontmostBundleID();
    if (frontmost && isRecognised(*frontmost)) return OpeningHost{captureOneName, *frontmost};
    return std::nullopt;
}

std::optional<OpeningHost> OpeningHost::fromProcess(std::int32_t pid, const ProcessLookup& lookup) {
    if (pid <= 0) return std::nullopt;
    const auto executable = lookup.executablePath(pid);
    if (!executable) return std::nullopt;
    std::filesystem::path current = *executable;
    // The walk passes over bundles that do not match, up to the enclosing host.
    while (componentCount(current) >= 2) {
        if (current.extension() == ".app") {
            const auto identifier = lookup.bundleIdentifier(current);
            if (identifier && isRecognised(*identifier)) return OpeningHost{captureOneName, *identifier};
        }
        // The root is its own parent, so the bound of two components is what ends the walk: /a/b
        // counts 3, /a counts 2 and is still examined, / counts 1 and stops it.
        current = current.parent_path();
    }
    return std::nullopt;
}

}  // namespace zr::host
