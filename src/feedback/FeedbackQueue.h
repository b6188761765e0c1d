#pragma once
// Keeps every feedback submission on disk until the service confirmed it: the 20 newest, with
// a count of failed automatic tries, a growing pause after each, and each one's open upload so
// that a resumed upload starts with the first missing file.
//
// Two locks: one over the queue's state (client, in-flight ids, pauses), one over the folder's
// contents. Each is held for one short step only, never across a request and never both at once.
// Every public operation takes what it needs; none may be called on the main thread while a flush
// could be sending (flush itself blocks on the network).
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "feedback/FeedbackClient.h"
#include "feedback/FeedbackRecords.h"
#include "feedback/FeedbackStoredItem.h"

namespace zr::feedback {

inline constexpr std::size_t maxQueuedSubmissions = 20;
inline constexpr int maxCountedFailures = 10;
// A stored attachment larger than this is not one the form made; its entry is skipped.
inline constexpr std::size_t maxStoredAttachmentBytes = 921600;

// appSupportDirectory()/Feedback/pending.
std::filesystem::path feedbackQueueDirectory();

struct FeedbackFlushResult {
    std::vector<std::string> sent;
    std::map<std::string, std::string> failures;  // the failure text by id, kept or not
    std::vector<std::string> dropped;
};

class FeedbackQueue {
public:
    using OnlineCheck = std::function<bool()>;
    using Now = std::function<FeedbackTime()>;

    FeedbackQueue(std::filesystem::path directory, OnlineCheck isOnline, Now now, FeedbackClient client);

    const std::filesystem::path& directory() const { return directory_; }
    void setClient(FeedbackClient client);

    // Writes the submission's files (its first six attachments), replacing an entry with the
    // same id. Throws std::filesystem::filesystem_error, after removing what it had written
    // (and the entry it was replacing).
    void store(const FeedbackSubmission& submission);
    // Keeps the 20 newest readable entries. Throws std::filesystem::filesystem_error.
    void trim();
    // Every readable entry, oldest first (equal times by id). Unreadable ones are skipped and
    // left on disk. Throws std::filesystem::filesystem_error when the folder cannot be listed.
    std::vector<FeedbackSubmission> loadAll();
    // Forgets a submission: its pause and its files. Errors are not reported.
    void remove(const std::string& id);
    // Counts a failed try in the stored entry unless `uncounted`; the count, or nothing when the
    // entry is gone or unreadable.
    std::optional<int> countAttempt(const std::string& id, bool uncounted);
    // Writes the open upload (or none) into the stored entry; failures are ignored.
    void saveUpload(const std::optional<FeedbackUpload>& upload, const std::string& id);
    // After a failed upload: true when the submission stays queued.
    bool recordFailure(const FeedbackSubmission& submission, const std::exception& error, bool uncounted);

    // Marks a submission as being uploaded; false when an upload of it is already running.
    bool beginUpload(const std::string& id);
    void endUpload(const std::string& id);

    // Sends what is stored, oldest first, one at a time; does nothing while offline. After a
    // reconnection every entry is tried whatever its pause, and its failures are not counted.
    FeedbackFlushResult flush(bool reconnected);

    // The text for one submission after a flush: its failure text and what happens next.
    static std::optional<std::string> flushMessage(const std::string& id, const FeedbackFlushResult& result);

private:
    struct Scanned {
        FeedbackStoredItem item;
        std::vector<std::string> bytes;  // read only when asked for
    };
    // At construction (the start): removes entry folders a killed store left without their .json.
    void removeOrphanFolders();
    // Under fileLock_.
    std::vector<Scanned> scanLocked(bool readBytes);
    // Renames an entry that cannot be used, and its folder, to "….unreadable" names.
    void setAsideLocked(const std::filesystem::path& entryFile);
    void writeEntryLocked(const FeedbackSubmission& submission);
    void deleteFilesLocked(const std::string& id);
    std::optional<FeedbackStoredItem> readItemLocked(const std::string& id);
    void writeItemLocked(const FeedbackStoredItem& item);
    FeedbackSubmission restore(Scanned scanned) const;

    std::filesystem::path directory_;
    OnlineCheck isOnline_;
    Now now_;

    std::mutex stateLock_;
    FeedbackClient client_;
    std::set<std::string> inflight_;
    std::map<std::string, FeedbackTime> waits_;

    std::mutex fileLock_;
};

}  // namespace zr::feedback
