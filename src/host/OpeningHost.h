#pragma once
// Which application sent an open request: only Capture One is recognised, since it opens files
// in its external editors that way and expects them back. Any other sender is no host, and its
// files open as ordinary photographs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zr::host {

// What recognition asks of the system; tests pass fakes.
class ProcessLookup {
public:
    virtual ~ProcessLookup() = default;
    // The executable path of a process; none when it cannot be read (no such process).
    virtual std::optional<std::filesystem::path> executablePath(std::int32_t pid) const = 0;
    // The identifier of the application bundle at this path; none when it is not one.
    virtual std::optional<std::string> bundleIdentifier(const std::filesystem::path& bundle) const = 0;
    // The process that sent the open request being handled now; none outside one.
    virtual std::optional<std::int32_t> currentRequestSender() const = 0;
    // The bundle identifier of the frontmost application; none when unknown.
    virtual std::optional<std::string> frontmostBundleID() const = 0;
};

// This desktop: executables through /proc; there are no application bundles, no sender of an
// open request and no frontmost application to ask, so nothing is ever recognised.
class SystemProcessLookup final : public ProcessLookup {
public:
    std::optional<std::filesystem::path> executablePath(std::int32_t pid) const override;
    std::optional<std::string> bundleIdentifier(const std::filesystem::path&) const override { return std::nullopt; }
    std::optional<std::int32_t> currentRequestSender() const override { return std::nullopt; }
    std::optional<std::string> frontmostBundleID() const override { return std::nullopt; }
};

struct OpeningHost {
    std::string name;      // always "Capture One"
    std::string bundleID;  // as the system reports it, letter case kept

    friend bool operator==(const OpeningHost&, const OpeningHost&) = default;

    // The host of the open request being handled now: its sender when that is a recognised
    // host, else the frontmost application when that is one.
    static std::optional<OpeningHost> current(const ProcessLookup& lookup);
    // The host owning the process: the innermost enclosing application bundle, walking up from
    // its executable, whose identifier is recognised (a helper nested in the host's bundle
    // counts as the host).
    static std::optional<OpeningHost> fromProcess(std::int32_t pid, const ProcessLookup& lookup);
    // Whether the identifier, lower-cased, begins with a recognised prefix.
    static bool isRecognised(const std::string& bundleID);
};

}  // namespace zr::host
