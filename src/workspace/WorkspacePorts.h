#pragma once
// What the workspace asks of services that are built later: the batch and the host edit
// sessions. Until they exist the application passes the stand-ins below.
#include <filesystem>
#include <optional>
#include <vector>

namespace zr::workspace {

class BatchPort {
public:
    virtual ~BatchPort() = default;
    // A batch is running or paused.
    virtual bool isBusy() const = 0;
    // Stops the batch; nothing when none runs.
    virtual void cancel() = 0;
};

class NoBatch final : public BatchPort {
public:
    bool isBusy() const override { return false; }
    void cancel() override {}
};

class HostEditSessionsPort {
public:
    virtual ~HostEditSessionsPort() = default;
    // The photograph at this standardised path left the workspace: a host waiting for it is
    // told its session was cancelled.
    virtual void endSessionFor(const std::filesystem::path& standardizedFile) = 0;

    // ---- Saving and archiving.
    // The output file a host asked for when it handed over the photograph at this standardised
    // path; none when no host session waits for it (or it names no output).
    virtual std::optional<std::filesystem::path> outputFor(const std::filesystem::path& standardizedFile) const {
        (void)standardizedFile;
        return std::nullopt;
    }
    // A host session holds the photograph at this standardised path: the photograph belongs to
    // the host and is not kept for a later start.
    virtual bool isActive(const std::filesystem::path& standardizedFile) const {
        (void)standardizedFile;
        return false;
    }
    // The photograph was saved to `output`: the host that asked for exactly this output learns
    // its session is saved and is brought to the front.
    virtual void photoSaved(const std::filesystem::path& photoFile, const std::filesystem::path& output) {
        (void)photoFile;
        (void)output;
    }
};

class NoHostEditSessions final : public HostEditSessionsPort {
public:
    void endSessionFor(const std::filesystem::path&) override {}
};

}  // namespace zr::workspace
