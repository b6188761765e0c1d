#pragma once
// The application's side of the edit sessions: a requester (the edit verb, a bridge job, a host
// that opened a file) hands one photograph to the editor and learns how the editing ended.
// The centre opens the photograph with the requested preset, remembers which photograph
// belongs to which session, watches whether the requester still waits and ends every session
// with a result: saved, cancelled (removed, superseded, abandoned, timed out, window closed,
// quit) or failed. After a save or a removal it brings the requesting application forward.
//
// Main thread only. The session files go through EditSessionFiles, so an id from a URL or a
// file becomes a path only when the identifier rule allows it.
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/EditSessionCentre.h"
#include "desktop/Window.h"
#include "host/files/EditSessionFiles.h"
#include "host/files/EditSessionRequest.h"
#include "settings/DavurodPreset.h"
#include "workspace/WorkspacePorts.h"

namespace zr::host {

// What the centre asks of the workspace. Held weakly: it may be gone while the process ends.
class EditSessionWorkspace {
public:
    virtual ~EditSessionWorkspace() = default;
    // Switches the workspace to the editor.
    virtual void showEditor() = 0;
    // Selects, without reopening, the first listed photograph whose standardised path is this.
    virtual void selectListedPhoto(const std::string& standardizedFile) = 0;
    // Adds the photograph (or re-enters its entry) with the preset or the automatic flag, and
    // selects it.
    virtual void openWithPreset(const std::filesystem::path& file, const std::optional<settings::DavurodPreset>& preset,
                                bool automatic) = 0;
    virtual std::vector<settings::DavurodPreset> userPresets() const = 0;
    // An information notice.
    virtual void postNotice(const std::string& text) = 0;
    // Calls `failed` with the photograph's path and the reason whenever an opened photograph
    // cannot be opened (empty, truncated, not an image, not a file).
    using OpenFailureHandler = std::function<void(const std::filesystem::path& file, const std::string& reason)>;
    virtual void watchOpenFailures(OpenFailureHandler failed) { (void)failed; }
};

// Other applications as the centre sees them: the requesters named by a bundle identifier, and
// whether a waiting process still exists.
class RequesterApplications {
public:
    virtual ~RequesterApplications() = default;
    // Whether an application with this bundle identifier runs now.
    virtual bool isRunning(const std::string& bundleID) const = 0;
    // Brings the first running application with this bundle identifier to the front.
    virtual void activate(const std::string& bundleID) = 0;
    // Whether the process is gone: a probe with signal 0 that fails for any reason but EPERM
    // (a process that exists but may not be signalled is alive).
    virtual bool processGone(std::int32_t pid) const = 0;
};

// This desktop: no host application is known by a bundle identifier, so none is running and
// none is brought forward; processes are probed with kill(pid, 0).
class SystemRequesterApplications final : public RequesterApplications {
public:
    bool isRunning(const std::string&) const override { return false; }
    void activate(const std::string&) override {}
    bool processGone(std::int32_t pid) const override;
};

class EditSessionCenter final : public QObject,
                                public desktop::EditSessionCentre,
                                public workspace::HostEditSessionsPort {
    Q_OBJECT
public:
    static constexpr double defaultLifetime = 43200;  // seconds a session without waiter lasts
    static constexpr desktop::Clock::Duration sweepInterval = std::chrono::seconds(15);

    // What the monitor watches per session.
    struct Tracking {
        double deadline = 0;  // seconds since 1970
        std::optional<std::int32_t> pid;
        bool hostSeen = false;  // the requesting application ran when tracking began

        friend bool operator==(const Tracking&, const Tracking&) = default;
    };

    // `wallTime`: seconds since 1970 (the session files' times); the monitor's timer runs on
    // `clock`.
    EditSessionCenter(desktop::Clock& clock, std::function<double()> wallTime, desktop::Window& window,
                      RequesterApplications& applications, QObject* parent = nullptr);
    ~EditSessionCenter() override;

    // Also watches the workspace's open failures: a session whose photograph cannot be opened
    // ends at once as failed with the reason.
    void setWorkspace(std::weak_ptr<EditSessionWorkspace> workspace);

    // Opens the session with this id: reads its request, opens the photograph and tracks it.
    // Nothing for an unreadable request or a session that already has a result; "failed" /
    // "input missing" when the photograph is gone.
    void accept(const std::string& sessionID) override;
    // Starts watching a session that is already in `active`.
    void track(const EditSessionRequest& request);
    // Registers a session kept only in memory (a file a host application opened) and tracks it;
    // nothing when the photograph is already in a session.
    void addSession(const EditSessionRequest& request);

    // The session of the photograph (looked up by its standardised path), or none.
    std::optional<EditSessionRequest> session(const std::filesystem::path& photo) const;
    // Where the photograph's session expects the result; none outside a session.
    std::optional<std::filesystem::path> outputURL(const std::filesystem::path& photo) const;
    // The requester's display name ("плагин" when it names none); none outside a session.
    std::optional<std::string> hostName(const std::filesystem::path& photo) const;
    // The photograph was saved to `saved`: its session ends as saved when that is its output.
    void photoSaved(const std::filesystem::path& photo, const std::filesystem::path& saved) override;
    // The photograph left the workspace: its session ends as cancelled.
    void photoRemoved(const std::filesystem::path& photo);
    // The photograph could not be opened: its session ends as failed with the reason, so the
    // requester learns it at once instead of at its deadline.
    void photoFailedToOpen(const std::filesystem::path& photo, const std::string& reason);
    // Ends every session as cancelled and stops the monitor.
    void cancelAll() override;
    bool hasOpenSessions() const override { return !active_.empty(); }

    // The workspace's port: a photograph left it; where a host wants it saved; whether it is a
    // host's (such photographs are not kept for a later start).
    void endSessionFor(const std::filesystem::path& standardizedFile) override { photoRemoved(standardizedFile); }
    std::optional<std::filesystem::path> outputFor(const std::filesystem::path& standardizedFile) const override {
        return outputURL(standardizedFile);
    }
    bool isActive(const std::filesystem::path& standardizedFile) const override {
        return session(standardizedFile).has_value();
    }

    // The open sessions by the photograph's standardised path.
    const std::map<std::string, EditSessionRequest>& active() const { return active_; }
    const std::map<std::string, Tracking>& tracking() const { return tracking_; }
    bool monitorRunning() const { return monitor_ && monitor_->isActive(); }
    // One pass of the monitor (it runs every sweepInterval while sessions are tracked).
    void sweep();

    // Removes session folders older than three days; once, at launch.
    static void removeStaleSessions() { EditSessionFiles::removeStaleSessions(); }

signals:
    void activeChanged();

private:
    void writeResult(const EditSessionRequest& request, const std::string& status,
                     const std::optional<std::string>& message) const;
    // Takes the photograph's session out of the active ones; none when it has none.
    std::optional<EditSessionRequest> takeActive(const std::filesystem::path& photo);
    void bringBack(const EditSessionRequest& request);
    std::optional<settings::DavurodPreset> findPreset(const std::string& id,
                                                      const std::shared_ptr<EditSessionWorkspace>& workspace) const;

    desktop::Clock& clock_;
    std::function<double()> wallTime_;
    desktop::Window& window_;
    RequesterApplications& applications_;
    std::weak_ptr<EditSessionWorkspace> workspace_;
    std::map<std::string, EditSessionRequest> active_;
    std::map<std::string, Tracking> tracking_;
    // Made on first use; stopped, not destroyed, when no session is left.
    std::unique_ptr<desktop::Clock::Timer> monitor_;
};

}  // namespace zr::host
