/*
 * Keeps the open edit sessions and ends each with a result file for its requester. A session
 * enters through accept() or addSession() and leaves by a save, a removal, an open failure, a
 * newer session for the same photograph, the periodic sweep or cancelAll(). active_ is keyed by
 * the photograph's standardised path and tracking_ by the session id; both must change together.
 * Whoever takes a session out of active_ writes its result, so a later event for the same
 * photograph finds nothing and cannot overwrite it.
 */
#include "host/EditSessionCenter.h"

#include <signal.h>

#include <QPointer>

#include <cerrno>
#include <system_error>

#include "desktop/LocalizedText.h"
#include "session/StandardizedPath.h"

namespace zr::host {
namespace {

constexpr const char* sessionCancelled = "cancelled";

std::string requesterName(const EditSessionRequest& request) {
    if (request.host) return *request.host;
    // Fully qualified: lupdate takes the std:: of the return type for this function's scope.
    return zr::desktop::localizedText("плагин").toStdString();
}

}  // namespace

bool SystemRequesterApplications::processGone(std::int32_t pid) const { return ::kill(pid, 0) != 0 && errno != EPERM; }

EditSessionCenter::EditSessionCenter(desktop::Clock& clock, std::function<double()> wallTime, desktop::Window& window,
                                     RequesterApplications& applications, QObject* parent)
    : QObject(parent), clock_(clock), wallTime_(std::move(wallTime)), window_(window), applications_(applications) {}

EditSessionCenter::~EditSessionCenter() = default;

void EditSessionCenter::setWorkspace(std::weak_ptr<EditSessionWorkspace> workspace) {
    workspace_ = std::move(workspace);
    // The handler holds a QPointer, so a workspace that outlives the centre can still call it
    // without touching a destroyed object.
    if (const std::shared_ptr<EditSessionWorkspace> watched = workspace_.lock())
        watched->watchOpenFailures(
            [centre = QPointer<EditSessionCenter>(this)](const std::filesystem::path& file, const std::string& reason) {
                if (centre) centre->photoFailedToOpen(file, reason);
            });
}

void EditSessionCenter::writeResult(const EditSessionRequest& request, const std::string& status,
                                    const std::optional<std::string>& message) const {
    EditSessionFiles::writeResult(request.id, status, message, wallTime_());
}

void EditSessionCenter::accept(const std::string& sessionID) {
    const std::optional<EditSessionRequest> request = EditSessionFiles::readRequest(sessionID);
    if (!request) return;
    // A session that has ended is never opened again.
    if (EditSessionFiles::readResult(sessionID)) return;
    const std::string photo = session::standardizedPath(request->input);
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as missing
    // too.
    if (!std::filesystem::exists(photo, error)) {
        writeResult(*request, "failed", std::string("input missing"));
        return;
    }
    const std::shared_ptr<EditSessionWorkspace> workspace = workspace_.lock();
    // Without a workspace the session is still registered and tracked, and only the steps that
    // need the workspace are left out.
    if (workspace) workspace->showEditor();

    if (const auto open = active_.find(photo); open != active_.end()) {
        if (open->second.id == request->id) {
            // The same session delivered again: only bring it forward.
            if (workspace) workspace->selectListedPhoto(photo);
            window_.show();
            return;
        }
        // Copied, because erasing the entry destroys the request that the result still needs. A
        // photograph belongs to one session at a time, so the older one ends as cancelled and its
        // requester is not brought forward.
        const EditSessionRequest superseded = open->second;
        active_.erase(open);
        tracking_.erase(superseded.id);
        writeResult(superseded, sessionCancelled, std::string("superseded"));
    }
    // Registered and tracked before the photograph is opened, so that a failure reported from
    // within openWithPreset already finds its session and can end it.
    active_[photo] = *request;
    emit activeChanged();
    track(*request);

    std::optional<settings::DavurodPreset> preset;
    bool automatic = false;
    if (request->preset) {
        // An id that matches no preset leaves this empty, and the photograph opens without one.
        // The automatic flag depends on the id alone, not on whether a preset was found.
        preset = findPreset(*request->preset, workspace);
        automatic = *request->preset == settings::automaticPresetID;
    }
    if (workspace) workspace->openWithPreset(photo, preset, automatic);
    window_.show();
}

// Built-in presets are searched first, so they win over a user preset with the same id.
std::optional<settings::DavurodPreset> EditSessionCenter::findPreset(
    const std::string& id, const std::shared_ptr<EditSessionWorkspace>& workspace) const {
    if (!workspace) return std::nullopt;
    for (settings::DavurodPreset& preset : settings::DavurodPreset::makeBuiltIns())
        if (preset.id == id) return std::move(preset);
    for (settings::DavurodPreset& preset : workspace->userPresets())
        if (preset.id == id) return std::move(preset);
    return std::nullopt;
}

void EditSessionCenter::track(const EditSessionRequest& request) {
    Tracking entry;
    // A request created at 1000000 expires at 1043200, unless a waiter file names its own
    // deadline, which then replaces this one.
    entry.deadline = request.createdAt + defaultLifetime;
    if (const auto waiter = EditSessionFiles::readWaiter(request.id)) {
        entry.pid = waiter->pid;
        entry.deadline = waiter->deadline;
    }
    // Remembered from the start, because only a host that was seen running can later count as
    // gone. Without this, a session whose host never ran would be abandoned at the first sweep.
    entry.hostSeen =
        request.returnBundleID && !request.returnBundleID->empty() && applications_.isRunning(*request.returnBundleID);
    tracking_[request.id] = entry;
    // One timer serves all sessions. A running one is left alone, so new sessions do not keep
    // putting off the next sweep.
    if (monitorRunning()) return;
    if (!monitor_) monitor_ = clock_.makeTimer();
    monitor_->startRepeating(sweepInterval, [this] {
        sweep();
        if (active_.empty()) monitor_->stop();
    });
}

// Unlike accept(), this writes no result for a photograph already in a session: the first session
// stays and the new request is ignored.
void EditSessionCenter::addSession(const EditSessionRequest& request) {
    const std::string photo = session::standardizedPath(request.input);
    if (active_.contains(photo)) return;
    active_[photo] = request;
    emit activeChanged();
    track(request);
}

// A session ends here when it has a result, its waiting process is gone, a host seen earlier no
// longer runs, or its deadline is reached.
void EditSessionCenter::sweep() {
    const double now = wallTime_();
    // The loop runs over a copy, since entries are erased from active_ on the way.
    const std::map<std::string, EditSessionRequest> sessions = active_;
    bool changed = false;
    for (const auto& [photo, request] : sessions) {
        const auto entry = tracking_.find(request.id);
        if (entry == tracking_.end()) continue;
        const Tracking tracked = entry->second;
        const bool resultExists = EditSessionFiles::readResult(request.id).has_value();
        const bool waiterGone = tracked.pid && applications_.processGone(*tracked.pid);
        const bool hostGone = tracked.hostSeen && !applications_.isRunning(request.returnBundleID.value_or(""));
        // The deadline itself already counts as past: with deadline 1000, a sweep at 1000 ends the
        // session.
        const bool pastDeadline = now >= tracked.deadline;
        if (!resultExists && !waiterGone && !hostGone && !pastDeadline) continue;

        active_.erase(photo);
        tracking_.erase(request.id);
        changed = true;
        // An existing result is kept. When several reasons hold at once, the deadline wins and the
        // message is "timeout".
        if (!resultExists) writeResult(request, sessionCancelled, std::string(pastDeadline ? "timeout" : "abandoned"));
        if (const std::shared_ptr<EditSessionWorkspace> workspace = workspace_.lock()) {
            workspace->postNotice(
                desktop::localizedText("%@ больше не ждёт это фото", {QString::fromStdString(requesterName(request))})
                    .toStdString());
        }
    }
    // One signal covers all sessions ended in this pass.
    if (changed) emit activeChanged();
}

std::optional<EditSessionRequest> EditSessionCenter::session(const std::filesystem::path& photo) const {
    const auto found = active_.find(session::standardizedPath(photo));
    if (found == active_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::filesystem::path> EditSessionCenter::outputURL(const std::filesystem::path& photo) const {
    const auto found = session(photo);
    if (!found) return std::nullopt;
    return std::filesystem::path(found->output);
}

std::optional<std::string> EditSessionCenter::hostName(const std::filesystem::path& photo) const {
    const auto found = session(photo);
    if (!found) return std::nullopt;
    return requesterName(*found);
}

void EditSessionCenter::photoSaved(const std::filesystem::path& photo, const std::filesystem::path& saved) {
    const auto found = active_.find(session::standardizedPath(photo));
    if (found == active_.end()) return;
    // Saved elsewhere (a save panel): the host still waits for its own file.
    if (session::standardizedPath(found->second.output) != session::standardizedPath(saved)) return;
    // A copy is needed, because the result and the return to the host come after the entry is
    // erased.
    const EditSessionRequest request = found->second;
    active_.erase(found);
    tracking_.erase(request.id);
    // Listeners are told once both maps are updated, so they no longer see the session; the result
    // file follows after the signal.
    emit activeChanged();
    writeResult(request, "saved", std::nullopt);
    bringBack(request);
}

// Shared by removal and open failure. It hands the request out by value, and the caller must write
// the result, or the requester is left without an answer.
std::optional<EditSessionRequest> EditSessionCenter::takeActive(const std::filesystem::path& photo) {
    const auto found = active_.find(session::standardizedPath(photo));
    if (found == active_.end()) return std::nullopt;
    EditSessionRequest request = found->second;
    active_.erase(found);
    tracking_.erase(request.id);
    emit activeChanged();
    return request;
}

void EditSessionCenter::photoRemoved(const std::filesystem::path& photo) {
    const auto request = takeActive(photo);
    if (!request) return;
    writeResult(*request, sessionCancelled, std::nullopt);
    bringBack(*request);
}

void EditSessionCenter::photoFailedToOpen(const std::filesystem::path& photo, const std::string& reason) {
    const auto request = takeActive(photo);
    if (!request) return;
    // An empty reason is replaced by a fixed text so that the requester gets a message. The
    // requester is not brought forward here, unlike after a save or a removal.
    writeResult(*request, "failed", reason.empty() ? std::string("cannot open the photograph") : reason);
}

void EditSessionCenter::bringBack(const EditSessionRequest& request) {
    if (!request.returnBundleID || request.returnBundleID->empty()) return;
    // Only an application that is already running is activated.
    if (applications_.isRunning(*request.returnBundleID)) applications_.activate(*request.returnBundleID);
}

void EditSessionCenter::cancelAll() {
    // Results are written while the requests are still in the map; no requester is brought
    // forward.
    for (const auto& [photo, request] : active_) writeResult(request, sessionCancelled, std::nullopt);
    // Read before the maps are cleared, so the signal is sent only when there was something to
    // end.
    const bool hadSessions = !active_.empty();
    active_.clear();
    tracking_.clear();
    if (monitor_) monitor_->stop();
    if (hadSessions) emit activeChanged();
}

}  // namespace zr::host

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_EditSessionCenter.cpp"
