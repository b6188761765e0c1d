/*
 * Holds the state of the feedback form and carries a submission from the form through the queue to
 * the service. attach() starts the timers and the connectivity watch; send() builds or revises the
 * pending submission, stores it and uploads it on the lane, and its outcome comes back as a phase
 * change. Queue flushes run on the same lane, and applyFlush matches their results to the pending
 * submission by id. The lane work captures copies and a shared queue, and reaches the centre's
 * members through guarded posts.
 */
#include "feedback/FeedbackCenter.h"

#include <algorithm>
#include <cctype>

#include <QtGlobal>

#include "desktop/LocalizedText.h"
#include "feedback/FeedbackArchive.h"
#include "platform/ErrorIdentity.h"
#include "platform/Files.h"
#include "platform/Uuid.h"

namespace zr::feedback {
namespace {

using namespace std::chrono_literals;

// activityTick credits 15 seconds per tick, so this interval and that number must change together.
constexpr desktop::Clock::Duration activityInterval = 15s;
constexpr desktop::Clock::Duration retryInterval = 600s;
constexpr desktop::Clock::Duration recentInput = 120s;

std::string centreText(const std::string& key) { return desktop::localizedText(key.c_str()).toStdString(); }

// An error with an identity supplies a text key, which is localised here; other errors show what()
// as it is.
std::string errorText(const std::exception& error) {
    if (const auto* identity = dynamic_cast<const platform::ErrorIdentity*>(&error))
        return centreText(identity->userMessage());
    return error.what();
}

// Empty text counts as blank. The unsigned char parameter matters: std::isspace is undefined for
// negative values, which UTF-8 bytes can give as plain char.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

const char* const keptSentence =
    QT_TRANSLATE_NOOP("zr::desktop", "Отзыв сохранён и отправится сам, когда появится связь");
const char* const droppedSentence = QT_TRANSLATE_NOOP(
    "zr::desktop", "Отзыв больше не будет отправляться сам. Нажмите «Повторить» или сохраните его в файл");

// The outcome of one upload, worked out on the lane.
struct SendOutcome {
    bool sent = false;
    std::string text;
    // What recordFailure returned; it decides whether the failure text promises an automatic
    // resend.
    bool kept = false;
    bool uploadRefused = false;  // the service refused the upload itself: start a fresh one
};

}  // namespace

// The later initialisers read services_, not the moved-from parameter, so services_ must be
// declared before trigger_ and client_.
FeedbackCenter::FeedbackCenter(FeedbackCenterServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), trigger_(*services_.defaults, services_.now),
      client_(services_.transport, 2, services_.delay) {
    auto connectivity = services_.connectivity;
    auto now = services_.now;
    // The online check captures the connectivity object itself, not `this`, because lane work
    // shares the queue and may outlive the centre.
    queue_ = std::make_shared<FeedbackQueue>(
        services_.queueDirectory, [connectivity] { return connectivity->isOnline(); }, now, client_);
    // Counts creation as input, so activity time can build up before the first real event.
    lastInput_ = services_.clock->now();
}

FeedbackCenter::~FeedbackCenter() = default;

void FeedbackCenter::attach(std::weak_ptr<FeedbackWorkspace> workspace, FeedbackCenterDesktop desktop) {
    workspace_ = std::move(workspace);
    desktop_ = std::move(desktop);
    if (desktop_.input) inputWatch_ = desktop_.input->watch([this] { lastInput_ = services_.clock->now(); });
    timer_ = services_.clock->makeTimer();
    timer_->startRepeating(activityInterval, [this] { activityTick(); });
    // A second attach replaces the workspace, desktop, input watch and activity timer, but the
    // connectivity watch and retry timer start once.
    if (retryTimer_) return;
    services_.connectivity->start([this, guard = QPointer<FeedbackCenter>(this)](bool online) {
        if (guard) reportReachability(online);
    });
    retryTimer_ = services_.clock->makeTimer();
    retryTimer_->startRepeating(retryInterval, [this] { flushQueue(false); });
}

// reconnect_ is empty until the first update, which differs from true and so counts as a
// reconnection. Updates of online, online, offline, online flush on the first and the fourth.
void FeedbackCenter::reportReachability(bool online) {
    const auto previous = reconnect_;
    reconnect_ = online;
    // Only the first satisfied update, and one after an unsatisfied one, flush.
    if (online && previous != true) flushQueue(true);
}

// Like the other setters, returns before the signal when the value is unchanged, so a view writing
// back the value it was just given causes no further signal.
void FeedbackCenter::setRating(std::optional<int> rating) {
    if (rating_ == rating) return;
    rating_ = rating;
    emit formChanged();
}

void FeedbackCenter::setMessage(std::string message) {
    if (message_ == message) return;
    message_ = std::move(message);
    emit formChanged();
}

void FeedbackCenter::setContact(std::string contact) {
    if (contact_ == contact) return;
    contact_ = std::move(contact);
    emit formChanged();
}

void FeedbackCenter::setIncludeReport(bool include) {
    if (includeReport_ == include) return;
    includeReport_ = include;
    emit formChanged();
}

void FeedbackCenter::setPresented(bool presented) {
    if (isPresented_ == presented) return;
    isPresented_ = presented;
    emit isPresentedChanged();
}

// erase returns 0 when the tag was absent, and only then is it inserted.
void FeedbackCenter::toggle(FeedbackTag tag) {
    if (!tags_.erase(tag)) tags_.insert(tag);
    emit formChanged();
}

void FeedbackCenter::setPhase(FeedbackPhase phase) {
    if (phase_ == phase) return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void FeedbackCenter::setShowBanner(bool show) {
    if (showBanner_ == show) return;
    showBanner_ = show;
    emit showBannerChanged();
}

void FeedbackCenter::setAttachmentError(std::optional<std::string> error) {
    if (attachmentError_ == error) return;
    attachmentError_ = std::move(error);
    emit attachmentErrorChanged();
}

void FeedbackCenter::open(bool problem) {
    setShowBanner(false);
    // A form already sent starts over empty; a draft or a failed submission is kept for the user
    // to continue.
    if (phase_.kind == FeedbackPhase::Kind::sent) reset();
    // Signals only if the tag was not yet set.
    if (problem && tags_.insert(FeedbackTag::crash).second) emit formChanged();
    setPresented(true);
}

void FeedbackCenter::reset() {
    rating_.reset();
    tags_.clear();
    message_.clear();
    contact_.clear();
    includeReport_ = true;
    emit formChanged();
    if (!attachments_.empty()) {
        attachments_.clear();
        emit attachmentListChanged();
    }
    setAttachmentError(std::nullopt);
    setPhase(FeedbackPhase::editing());
    // The queue keeps what it holds: a forgotten submission still goes out by itself.
    pending_.reset();
}

bool FeedbackCenter::isSendingOrFailed() const {
    return phase_.kind == FeedbackPhase::Kind::sending || phase_.kind == FeedbackPhase::Kind::failed;
}

// Sending and sent both block attachment changes; after a sent form, open() has to reset it first.
bool FeedbackCenter::canEdit() const {
    return phase_.kind == FeedbackPhase::Kind::editing || phase_.kind == FeedbackPhase::Kind::failed;
}

// One of rating, tag, non-blank message or attachment is enough. Contact details alone are not,
// and a message of spaces counts as empty.
bool FeedbackCenter::canSend() const {
    if (phase_.kind == FeedbackPhase::Kind::sending) return false;
    return rating_ || !tags_.empty() || !isBlank(message_) || !attachments_.empty();
}

// Passed to the trigger when it decides on an invitation. A missing modalOpen callback or an
// expired workspace counts as not busy.
bool FeedbackCenter::isBusy() const {
    if (isPresented_) return true;
    if (desktop_.modalOpen && desktop_.modalOpen()) return true;
    const auto workspace = workspace_.lock();
    return workspace && workspace->batchIsBusy();
}

void FeedbackCenter::noteExport() {
    // The export is counted even while the banner is showing or the user is busy; those affect
    // only the invitation.
    trigger_.addExport();
    if (showBanner_) return;
    if (trigger_.shouldInvite(isBusy())) setShowBanner(true);
}

// Adds active time only with a live workspace in editor mode, an open session, an application not
// reported inactive, and recent input. Input 119 seconds ago still counts, 120 does not.
void FeedbackCenter::activityTick() {
    const auto workspace = workspace_.lock();
    if (!workspace) return;
    if (desktop_.applicationActive && !desktop_.applicationActive()) return;
    if (workspace->mode() != FeedbackWorkspace::Mode::editor) return;
    if (!workspace->hasOpenSession()) return;
    if (services_.clock->now() - lastInput_ >= recentInput) return;
    trigger_.addActiveSeconds(15);
    if (!showBanner_ && trigger_.shouldInvite(isBusy())) setShowBanner(true);
}

void FeedbackCenter::snoozeLater() {
    trigger_.snooze(true, 2);
    setShowBanner(false);
}

void FeedbackCenter::closeBanner() {
    trigger_.snooze(false, 14);
    setShowBanner(false);
}

bool FeedbackCenter::addAttachment(FeedbackAttachment attachment) {
    if (!canEdit()) return false;
    // The list is left as it was and the user sees the limit message; false tells the caller
    // nothing was added.
    if (attachments_.size() >= maxFormAttachments) {
        setAttachmentError(FeedbackAttachmentError::tooMany().text());
        return false;
    }
    attachments_.push_back(std::move(attachment));
    emit attachmentListChanged();
    attachmentsChanged();
    return true;
}

bool FeedbackCenter::removeAttachment(const std::string& id) {
    // A running upload would otherwise send a file the user removed.
    if (!canEdit()) return false;
    const auto found = std::find_if(attachments_.begin(), attachments_.end(),
                                    [&](const FeedbackAttachment& attachment) { return attachment.id == id; });
    if (found == attachments_.end()) return false;
    attachments_.erase(found);
    emit attachmentListChanged();
    attachmentsChanged();
    return true;
}

// Brings a submission that already exists in line with the new attachment list. Before the first
// send there is none, and makeSubmission picks the list up later.
void FeedbackCenter::attachmentsChanged() {
    if (!pending_) return;
    auto rewritten = *pending_;
    const auto& old = rewritten.payload;
    std::vector<std::string> tags = old.tags;
    // Text, rating and report come from the pending payload, not from the form, so unsent edits
    // there do not slip in. `old` refers to the payload being replaced; this is sound because the
    // new one is complete before the assignment.
    rewritten.payload = makeFeedbackPayload(old.device, old.rating, tags, old.message, old.contact.value_or(""),
                                            old.report, attachments_);
    rewritten.attachments = attachments_;
    // The earlier upload belongs to the previous set of files, so the next send must not continue
    // it.
    rewritten.upload.reset();
    try {
        queue_->store(rewritten);
        queue_->trim();
    } catch (const std::filesystem::filesystem_error&) {
        // A missing entry only means nothing is resent by itself.
    }
    // Runs even if storing failed, so a manual retry uses the new list.
    pending_ = std::move(rewritten);
}

// Nothing without a workspace, in which case the payload carries no technical report. The device,
// engine and log callbacks may be unset.
std::optional<ReportFacts> FeedbackCenter::reportFacts() const {
    const auto workspace = workspace_.lock();
    if (!workspace) return std::nullopt;
    const auto device = services_.device ? services_.device() : FeedbackDevice{};
    ReportFacts facts;
    facts.appVersion = device.appVersion;
    facts.appBuild = device.appBuild;
    facts.osVersion = device.osVersion;
    facts.modelName = device.model;
    // Gigabytes to bytes: 16 becomes 17179869184. Widening before the shift avoids overflow in a
    // narrower type.
    facts.memoryBytes = static_cast<std::uint64_t>(device.memoryGB) << 30;
    facts.photo = workspace->selectedPhoto();
    facts.photoCount = workspace->photoCount();
    if (services_.engine) facts.engine = services_.engine();
    if (services_.log) facts.log = services_.log();
    facts.settingsSummary = workspace->settingsSummary();
    return facts;
}

std::optional<std::string> FeedbackCenter::technicalReport() const {
    const auto facts = reportFacts();
    if (!facts) return std::nullopt;
    return technicalReportText(*facts);
}

std::optional<std::string> FeedbackCenter::supportMessage() const {
    const auto facts = reportFacts();
    if (!facts) return std::nullopt;
    return supportMessageText(*facts);
}

FeedbackPayload FeedbackCenter::makePayload() const {
    std::vector<std::string> tags;
    // Walks the fixed tag list, so the payload order does not depend on the order of the user's
    // clicks.
    for (const auto tag : allFeedbackTags)
        if (tags_.count(tag)) tags.emplace_back(rawValue(tag));
    return makeFeedbackPayload(services_.device ? services_.device() : FeedbackDevice{}, rating_, tags, message_,
                               contact_, includeReport_ ? technicalReport() : std::nullopt, attachments_);
}

// The first call creates the submission with a new UUID. Later calls pass the pending one through
// revised() with the current form, so a retry does not start as a separate submission.
FeedbackSubmission FeedbackCenter::makeSubmission() {
    auto payload = makePayload();
    if (!pending_) {
        pending_ = FeedbackSubmission{
            platform::makeUUIDText(), services_.now(), std::move(payload), attachments_, 0, std::nullopt};
    } else {
        pending_ = revised(*pending_, std::move(payload), attachments_);
    }
    return *pending_;
}

void FeedbackCenter::send() {
    auto submission = makeSubmission();
    queue_->setClient(client_);
    // A flush or an earlier send already uploads this submission.
    if (!queue_->beginUpload(submission.id)) return;
    try {
        for (const auto& stored : queue_->loadAll()) {
            // Looks for the queue's copy of this submission, which may hold upload progress that
            // pending_ lacks.
            if (stored.id != submission.id || !stored.upload) continue;
            // revised() is used as a test here: the stored upload is taken over only if it
            // survives the change to the current payload and attachments.
            if (revised(stored, submission.payload, submission.attachments).upload == stored.upload) {
                submission.upload = stored.upload;
                if (pending_) pending_->upload = stored.upload;
            }
        }
    } catch (const std::filesystem::filesystem_error&) {
    }
    try {
        // Stored before uploading, so the submission is on disk if the upload is cut short. A
        // folder error does not stop the send.
        queue_->store(submission);
        queue_->trim();
    } catch (const std::filesystem::filesystem_error&) {
    }
    setPhase(FeedbackPhase::sending(0));

    auto queue = queue_;
    auto client = client_;
    auto handoff = std::make_shared<desktop::MainThreadHandoff>(this);
    QPointer<FeedbackCenter> guard(this);
    desktop::runThenDeliver(
        *services_.lane, std::stop_token{}, this,
        [submission, queue, client, handoff, guard]() {
            SendOutcome outcome;
            const auto progress = [handoff, guard](double fraction) {
                handoff->post([guard, fraction] {
                    // A progress post can arrive after the result; without the phase check it
                    // would turn a sent or failed form back to sending.
                    if (guard && guard->phase_.kind == FeedbackPhase::Kind::sending)
                        guard->setPhase(FeedbackPhase::sending(fraction));
                });
            };
            const auto uploadChanged = [handoff, guard, queue,
                                        id = submission.id](const std::optional<FeedbackUpload>& upload) {
                // Saved on the lane first, so the queue has the upload state even if the centre is
                // gone by the time the post runs.
                queue->saveUpload(upload, id);
                handoff->post([guard, upload, id] {
                    if (guard) guard->uploadChanged(upload, id);
                });
            };
            try {
                client.submit(submission, progress, uploadChanged);
                // Removed only after submit returned without throwing; a failure goes to
                // recordFailure instead.
                queue->remove(submission.id);
                outcome.sent = true;
            } catch (const std::exception& error) {
                outcome.kept = queue->recordFailure(submission, error, true);
                const auto* feedbackError = dynamic_cast<const FeedbackError*>(&error);
                // dynamic_cast gives null for other errors, such as a lost connection, and their
                // upload state is kept for resuming.
                outcome.uploadRefused = feedbackError && (feedbackError->kind() == FeedbackError::Kind::rejected ||
                                                          feedbackError->kind() == FeedbackError::Kind::conflict ||
                                                          feedbackError->kind() == FeedbackError::Kind::forbidden);
                outcome.text = errorText(error);
            }
            return outcome;
        },
        [this, id = submission.id](std::future<SendOutcome> result) {
            const auto outcome = result.get();
            if (outcome.sent) {
                setPhase(FeedbackPhase::sent());
                pending_.reset();
                trigger_.snooze(false, 7);
            } else {
                // Drops the refused upload from pending_, so a retry does not pick it up from
                // there.
                if (outcome.uploadRefused && pending_) pending_->upload.reset();
                setPhase(FeedbackPhase::failed(outcome.kept ? outcome.text + "\n" + centreText(keptSentence)
                                                            : outcome.text));
            }
            // Released after the phase and pending_ are settled, so nothing else claims this id
            // while they are still out of date.
            queue_->endUpload(id);
        });
}

// The update may arrive after the form was reset or a new submission begun, so the id is compared
// first.
void FeedbackCenter::uploadChanged(const std::optional<FeedbackUpload>& upload, const std::string& id) {
    if (pending_ && pending_->id == id) pending_->upload = upload;
}

void FeedbackCenter::flushQueue(bool reconnected) {
    queue_->setClient(client_);
    auto queue = queue_;
    desktop::runThenDeliver(
        *services_.lane, std::stop_token{}, this, [queue, reconnected] { return queue->flush(reconnected); },
        [this](std::future<FeedbackFlushResult> result) {
            try {
                // get() rethrows what the flush threw on the lane, which is why it stands inside
                // the try.
                applyFlush(result.get());
            } catch (const std::filesystem::filesystem_error&) {
                // The folder could not be read: nothing was sent.
            }
        });
}

// A flush may cover several queued submissions; the form changes only for the one it still holds
// as pending.
void FeedbackCenter::applyFlush(const FeedbackFlushResult& outcome) {
    if (!pending_) return;
    // Refers into pending_, so it must not be used after the reset below.
    const auto& id = pending_->id;
    if (std::find(outcome.sent.begin(), outcome.sent.end(), id) != outcome.sent.end()) {
        pending_.reset();
        setPhase(FeedbackPhase::sent());
        trigger_.snooze(false, 7);
        return;
    }
    const auto failure = outcome.failures.find(id);
    if (failure == outcome.failures.end()) return;
    const bool dropped = std::find(outcome.dropped.begin(), outcome.dropped.end(), id) != outcome.dropped.end();
    // The failure is stored as a text key and localised here. The second line tells the user
    // whether the queue will retry or has dropped the submission.
    setPhase(FeedbackPhase::failed(centreText(failure->second) + "\n" +
                                   centreText(dropped ? droppedSentence : keptSentence)));
}

void FeedbackCenter::saveToFile() {
    // Without a pending submission a temporary one is built from the form; it goes neither into
    // pending_ nor into the queue, so saving does not cause a send.
    auto submission =
        pending_ ? *pending_
                 : FeedbackSubmission{
                       platform::makeUUIDText(), services_.now(), makePayload(), attachments_, 0, std::nullopt};
    if (!desktop_.dialogs) return;
    desktop::SaveFileRequest request;
    request.suggestedName = QString::fromUtf8(feedbackArchiveFileName);
    QPointer<FeedbackCenter> guard(this);
    // The submission is captured by value, so form changes made while the dialog is open do not
    // alter the archive. A cancelled dialog gives no target and writes nothing.
    desktop_.dialogs->chooseSaveLocation(request, [guard, submission](std::optional<std::filesystem::path> target) {
        if (!guard || !target) return;
        try {
            const auto archive = makeFeedbackArchive(submission);
            platform::writeFileAtomically(*target, [&](platform::FileSink& sink) { sink.write(archive); });
        } catch (const std::filesystem::filesystem_error&) {
            guard->setAttachmentError(centreText(QT_TRANSLATE_NOOP("zr::desktop", "Не удалось сохранить файл")));
        } catch (const std::exception& error) {
            guard->setAttachmentError(errorText(error));
        }
    });
}

}  // namespace zr::feedback

// Its meta-object code compiles with this file, not in a unit of its own that parses Qt again.
#include "moc_FeedbackCenter.cpp"
