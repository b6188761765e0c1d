#pragma once
// The one model behind the feedback form and the invitation banner: the form's state, the
// phase of the current submission, delivery through the client and the queue on disk (flushed
// when the network returns and every 600 s), the invitation and the attachments. Main thread
// only; uploads and flushes run on a lane and report back here.
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/FileDialogs.h"
#include "desktop/InputActivity.h"
#include "desktop/Lane.h"
#include "feedback/FeedbackAttachments.h"
#include "feedback/FeedbackClient.h"
#include "feedback/FeedbackConnectivity.h"
#include "feedback/FeedbackQueue.h"
#include "feedback/FeedbackRecords.h"
#include "feedback/FeedbackTag.h"
#include "feedback/FeedbackTrigger.h"
#include "feedback/FeedbackWorkspace.h"

class QMimeData;

namespace zr::feedback {

struct FeedbackPhase {
    enum class Kind { editing, sending, sent, failed };
    Kind kind = Kind::editing;
    double progress = 0;  // sending
    std::string text;     // failed

    static FeedbackPhase editing() { return {}; }
    static FeedbackPhase sending(double fraction) { return {Kind::sending, fraction, {}}; }
    static FeedbackPhase sent() { return {Kind::sent, 0, {}}; }
    static FeedbackPhase failed(std::string text) { return {Kind::failed, 0, std::move(text)}; }
    bool operator==(const FeedbackPhase&) const = default;
};

// What the centre is made of; the program's values come from makeDefault().
struct FeedbackCenterServices {
    desktop::Clock* clock = nullptr;
    desktop::Lane* lane = nullptr;  // uploads and flushes
    platform::UserDefaults* defaults = nullptr;
    FeedbackTrigger::Now now;
    std::shared_ptr<FeedbackTransport> transport;
    FeedbackClient::Delay delay = FeedbackClient::defaultDelay;
    std::filesystem::path queueDirectory;
    std::shared_ptr<FeedbackConnectivity> connectivity;
    // The device record, the shared engine's facts and the engine log, read on the main thread.
    std::function<FeedbackDevice()> device;
    std::function<std::optional<ReportEngine>()> engine;
    std::function<std::vector<std::string>()> log;
};

// The desktop around the centre, given at attach.
struct FeedbackCenterDesktop {
    desktop::InputActivity* input = nullptr;
    desktop::FileDialogs* dialogs = nullptr;
    std::function<bool()> applicationActive;  // empty: always
    std::function<bool()> modalOpen;          // empty: never
};

class FeedbackCenter : public QObject {
    Q_OBJECT
public:
    explicit FeedbackCenter(FeedbackCenterServices services, QObject* parent = nullptr);
    ~FeedbackCenter() override;

    // The process's centre, made on first use (on the main thread) with the program's services.
    static FeedbackCenter& shared();

    // Once at launch: keeps the workspace, counts input, starts the activity timer and, the
    // first time, the connectivity watch and the 600 s retry timer.
    void attach(std::weak_ptr<FeedbackWorkspace> workspace, FeedbackCenterDesktop desktop);

    // Published state.
    bool showBanner() const { return showBanner_; }
    bool isPresented() const { return isPresented_; }
    const std::optional<int>& rating() const { return rating_; }
    const std::set<FeedbackTag>& tags() const { return tags_; }
    const std::string& message() const { return message_; }
    const std::string& contact() const { return contact_; }
    bool includeReport() const { return includeReport_; }
    const std::vector<FeedbackAttachment>& attachments() const { return attachments_; }
    const std::optional<std::string>& attachmentError() const { return attachmentError_; }
    const FeedbackPhase& phase() const { return phase_; }
    const std::optional<FeedbackSubmission>& pending() const { return pending_; }

    void setRating(std::optional<int> rating);
    void setMessage(std::string message);
    void setContact(std::string contact);
    void setIncludeReport(bool include);
    void setPresented(bool presented);
    void toggle(FeedbackTag tag);

    void open(bool problem);
    void reset();
    bool isSendingOrFailed() const;
    bool canEdit() const;
    bool canSend() const;
    bool isBusy() const;

    // Invitation.
    void noteExport();
    void activityTick();
    void snoozeLater();  // the banner's "later": 2 days, saved photos count again from 0
    void closeBanner();  // the banner's close: 14 days

    // Attachments.
    static constexpr std::size_t maxFormAttachments = 6;
    bool addAttachment(FeedbackAttachment attachment);
    // Removes one attachment; refused (false) while sending or after sent.
    bool removeAttachment(const std::string& id);
    bool attachFile(const std::filesystem::path& file);
    // Paste and drop: file URLs and image data. True when something was taken.
    bool acceptItems(const QMimeData& items);
    // The same in two steps, so that the files are read and the pictures decoded and encoded off
    // this thread: the items' files and image bytes taken here, read by the work on any thread,
    // then added here in their order (the form may have changed meanwhile).
    struct PreparedItems {
        std::vector<std::variant<FeedbackAttachment, FeedbackAttachmentError>> read;
        // A chosen batch ends at the count limit: the files after it were not read.
        bool endsAtLimit = false;
        bool passedLimit = false;
    };
    using ItemsWork = std::function<PreparedItems()>;
    // Empty when nothing would be taken: no file and no image, or the form is not editable.
    ItemsWork prepareItems(const QMimeData& items) const;
    void addPreparedItems(PreparedItems prepared);
    // Opens the file chooser. The chosen files are read by `read` (at once when empty), which hands
    // what they came to to addPreparedItems.
    void chooseFiles(std::function<void(ItemsWork)> read = {});
    // The current photo before and after, rendered and encoded as attachments: made on any thread,
    // then added on this one with addCurrentPhotoAttachments (the form may have changed meanwhile).
    struct CurrentPhotoAttachments {
        std::string fileName;
        std::vector<FeedbackAttachment> made;  // without ids; each side that could be rendered
        bool unreadable = false;               // a side could not be rendered or encoded
    };
    using CurrentPhotoWork = std::function<CurrentPhotoAttachments()>;
    // Empty when there is no photo to attach.
    CurrentPhotoWork prepareCurrentPhoto();
    void addCurrentPhotoAttachments(CurrentPhotoAttachments attachments);
    // Both at once, on this thread.
    void addCurrentPhoto();
    // Whether addCurrentPhoto can work: the attached workspace still lives and has a photo open.
    bool canAttachCurrentPhoto() const;

    // Delivery.
    void send();
    void saveToFile();
    void flushQueue(bool reconnected);
    std::optional<std::string> technicalReport() const;
    // The text the support chat opens with; none before the centre is attached to a workspace.
    std::optional<std::string> supportMessage() const;
    FeedbackPayload makePayload() const;

signals:
    void showBannerChanged();
    void isPresentedChanged();
    void formChanged();  // rating, tags, message, contact, includeReport
    void attachmentListChanged();
    void attachmentErrorChanged();
    void phaseChanged();

private:
    FeedbackSubmission makeSubmission();
    void attachmentsChanged();
    void setPhase(FeedbackPhase phase);
    void setShowBanner(bool show);
    void setAttachmentError(std::optional<std::string> error);
    void reportReachability(bool online);
    void uploadChanged(const std::optional<FeedbackUpload>& upload, const std::string& id);
    void applyFlush(const FeedbackFlushResult& outcome);
    std::optional<ReportFacts> reportFacts() const;

    FeedbackCenterServices services_;
    FeedbackTrigger trigger_;
    FeedbackClient client_;
    std::shared_ptr<FeedbackQueue> queue_;
    std::weak_ptr<FeedbackWorkspace> workspace_;
    FeedbackCenterDesktop desktop_;
    std::unique_ptr<desktop::InputActivity::Subscription> inputWatch_;
    std::unique_ptr<desktop::Clock::Timer> timer_;
    std::unique_ptr<desktop::Clock::Timer> retryTimer_;
    desktop::Clock::Duration lastInput_{};
    std::optional<bool> reconnect_;

    bool showBanner_ = false;
    bool isPresented_ = false;
    std::optional<int> rating_;
    std::set<FeedbackTag> tags_;
    std::string message_;
    std::string contact_;
    bool includeReport_ = true;
    std::vector<FeedbackAttachment> attachments_;
    std::optional<std::string> attachmentError_;
    FeedbackPhase phase_;
    std::optional<FeedbackSubmission> pending_;
};

}  // namespace zr::feedback
