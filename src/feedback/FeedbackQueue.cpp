/*
 * Stores submissions as files and sends them later: each has an "<id>.json" and a folder "<id>"
 * with its attachments. store writes an entry; flush loads them through scanLocked and restore,
 * claims each id with beginUpload, hands it to the client, and then either removes it or lets
 * recordFailure decide its fate. While a request runs, saveUpload writes the upload's progress
 * into the entry. Attempt counts and open uploads live on disk, but pauses and in-flight ids only
 * in memory, so a new queue starts with no pauses. Methods ending in Locked rely on the caller
 * holding fileLock_.
 */
#include "feedback/FeedbackQueue.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AppFolder.h"
#include "platform/ErrorIdentity.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/SystemLog.h"
#include "platform/Uuid.h"

namespace zr::feedback {
namespace {

namespace fs = std::filesystem;

// A stored entry holds a payload of about 64 KiB at most; anything far larger is not ours.
constexpr std::size_t maxStoredEntryBytes = 4 * 1024 * 1024;
constexpr std::chrono::seconds firstPause{600};
constexpr std::chrono::seconds longestPause{86400};

// A stored file name must not lead out of the entry's folder.
bool isPlainFileName(const std::string& name) {
    // System calls end a path at a NUL, so a name holding one would open a different file than the
    // one checked here.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Plain ASCII on purpose: the result does not depend on the locale, and the hex letters of a UUID
// need no more.
std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The entry folder a file belongs to, compared ignoring case: "<id>.json" and what setting
// aside makes of it ("<id>.json.unreadable…"), whatever case its name was given since.
std::optional<std::string> claimedFolder(const std::string& fileName) {
    const std::size_t dot = fileName.find(".json");
    if (dot == std::string::npos) return std::nullopt;
    const std::string rest = fileName.substr(dot);
    if (rest != ".json" && !rest.starts_with(".json.unreadable")) return std::nullopt;
    return asciiUpper(fileName.substr(0, dot));
}

// Doubles from ten minutes: 600 s after the first failure, 1200 after the second, 76800 after the
// eighth, and a full day from the ninth on. Returning early from the ninth also keeps the shift
// small for large counts. A count of zero, possible when only uncounted tries failed, means no
// pause.
std::chrono::seconds pauseAfter(int attempts) {
    if (attempts <= 0) return std::chrono::seconds(0);
    if (attempts - 1 >= 8) return longestPause;
    return std::min(longestPause, firstPause * (1 << (attempts - 1)));
}

// Prefers the text meant for the user when the error also carries an ErrorIdentity, and falls back
// to what().
std::string failureText(const std::exception& error) {
    if (const auto* identity = dynamic_cast<const platform::ErrorIdentity*>(&error)) return identity->userMessage();
    return error.what();
}

// Gives up the in-flight mark on every way out of a flush step, including continue and exceptions.
// Create it only after beginUpload returned true, or it would end an upload that someone else is
// running. It cannot be copied, since each copy would release the id once more.
class InflightRelease {
public:
    InflightRelease(FeedbackQueue& queue, std::string id) : queue_(queue), id_(std::move(id)) {}
    ~InflightRelease() { queue_.endUpload(id_); }
    InflightRelease(const InflightRelease&) = delete;
    InflightRelease& operator=(const InflightRelease&) = delete;

private:
    FeedbackQueue& queue_;
    std::string id_;
};

}  // namespace

fs::path feedbackQueueDirectory() { return platform::appSupportDirectory() / "Feedback" / "pending"; }

FeedbackQueue::FeedbackQueue(fs::path directory, OnlineCheck isOnline, Now now, FeedbackClient client)
    : directory_(std::move(directory)), isOnline_(std::move(isOnline)), now_(std::move(now)),
      client_(std::move(client)) {
    // Runs without fileLock_: no other thread can know this object yet.
    removeOrphanFolders();
}

void FeedbackQueue::removeOrphanFolders() {
    // An entry's files are written before its .json: a folder without one is what a killed
    // store left, and nothing would ever read or remove it.
    // A folder is only an orphan when no entry file claims it under any spelling: an entry
    // renamed to another case still holds its attachments there. A listing that fails part way
    // removes nothing.
    std::error_code error;
    std::vector<fs::path> folders;
    std::set<std::string> claimed;
    // The error_code forms keep a missing or unreadable folder from throwing out of the
    // constructor.
    for (fs::directory_iterator listed(directory_, error), end; !error && listed != end; listed.increment(error)) {
        const std::string name = listed->path().filename().string();
        std::error_code ignored;
        if (listed->is_symlink(ignored)) continue;
        if (listed->is_directory(ignored)) {
            // Only names that are upper-case UUIDs are candidates, so folders already set aside
            // and foreign ones stay untouched.
            if (isUpperCaseUUID(name)) folders.push_back(listed->path());
        } else if (const std::optional<std::string> folder = claimedFolder(name)) {
            claimed.insert(*folder);
        }
    }
    if (error) return;
    for (const fs::path& folder : folders)
        if (!claimed.contains(folder.filename().string())) fs::remove_all(folder, error);
}

void FeedbackQueue::setAsideLocked(const fs::path& entryFile) {
    // Once: the entry and its folder move to names no scan reads again, kept for whoever looks.
    try {
        // The entry file goes first. If that throws, its folder is not moved either and the two
        // stay together.
        platform::moveAside(entryFile);
        // Its folder goes with it, whatever case the entry's name was given since.
        const std::string stem = asciiUpper(entryFile.stem().string());
        std::error_code error;
        std::vector<fs::path> folders;
        for (fs::directory_iterator listed(directory_, error), end; !error && listed != end; listed.increment(error)) {
            std::error_code ignored;
            // symlink_status does not follow links, so a link with a matching name is not taken
            // for the entry's folder.
            if (asciiUpper(listed->path().filename().string()) == stem &&
                fs::is_directory(fs::symlink_status(listed->path(), ignored)))
                folders.push_back(listed->path());
        }
        for (const fs::path& folder : folders) platform::moveAside(folder);
    } catch (const fs::filesystem_error&) {
        // It stays where it is and is skipped again at the next scan.
    }
}

void FeedbackQueue::setClient(FeedbackClient client) {
    std::lock_guard lock(stateLock_);
    // A flush works with the copy it took at its start, so a new client is used from the next
    // flush on.
    client_ = std::move(client);
}

void FeedbackQueue::store(const FeedbackSubmission& submission) {
    // The id names files in the folder; anything but a UUID could name files outside it.
    if (!isUpperCaseUUID(submission.id))
        throw fs::filesystem_error("not a submission id", directory_ / submission.id,
                                   std::make_error_code(std::errc::invalid_argument));
    // The id was checked before this point, so a refused submission neither creates nor deletes
    // anything.
    std::lock_guard lock(fileLock_);
    fs::create_directories(directory_);
    try {
        writeEntryLocked(submission);
    } catch (const fs::filesystem_error&) {
        // Half an entry would be skipped at every load and never deleted: leave none.
        try {
            deleteFilesLocked(submission.id);
        } catch (const fs::filesystem_error&) {
        }
        throw;
    }
}

void FeedbackQueue::writeEntryLocked(const FeedbackSubmission& submission) {
    const fs::path folder = directory_ / submission.id;
    // Clears what an earlier entry with this id left; otherwise attachments at higher positions
    // would survive beside a shorter new list.
    if (fs::exists(folder)) fs::remove_all(folder);
    fs::create_directory(folder);
    FeedbackStoredItem item{submission.id,    submission.created, submission.attempts, submission.payload, {},
                            submission.upload};
    const std::size_t count = std::min(submission.attachments.size(), maxSentAttachments);
    for (std::size_t position = 0; position < count; ++position) {
        const FeedbackAttachment& attachment = submission.attachments[position];
        // Files are named by position, "0", "1" and so on. The user's own file name is kept only
        // inside the JSON and never becomes part of a path.
        const std::string file = std::to_string(position);
        platform::writeFixedFileAtomically(folder / file, attachment.data);
        item.attachments.push_back({file, attachment.name, attachment.type});
    }
    // Last, because the .json is what makes the folder an entry: a scan finds nothing until the
    // attachments are in place.
    writeItemLocked(item);
}

void FeedbackQueue::trim() {
    std::lock_guard lock(fileLock_);
    // Checks attachments by size without reading their contents, since only the ids are needed
    // here.
    const std::vector<Scanned> entries = scanLocked(false);
    if (entries.size() <= maxQueuedSubmissions) return;
    const std::size_t excess = entries.size() - maxQueuedSubmissions;
    // The scan is sorted oldest first, so the surplus is at the front: with 23 entries, the first
    // 3 go.
    for (std::size_t i = 0; i < excess; ++i) deleteFilesLocked(entries[i].item.id);
}

std::vector<FeedbackSubmission> FeedbackQueue::loadAll() {
    std::vector<Scanned> entries;
    {
        std::lock_guard lock(fileLock_);
        entries = scanLocked(true);
    }
    std::vector<FeedbackSubmission> submissions;
    submissions.reserve(entries.size());
    for (auto& entry : entries) submissions.push_back(restore(std::move(entry)));
    return submissions;
}

// Reads and checks each entry file, sorts the usable ones and sets the others aside. With
// readBytes it also loads the attachments, so that bytes[i] belongs to item.attachments[i];
// without it bytes stays empty.
std::vector<FeedbackQueue::Scanned> FeedbackQueue::scanLocked(bool readBytes) {
    std::vector<Scanned> entries;
    if (!fs::exists(directory_)) return entries;
    std::vector<fs::path> unusable;
    for (const fs::directory_entry& listed : fs::directory_iterator(directory_)) {
        const fs::path& path = listed.path();
        if (path.extension() != ".json") continue;
        const platform::FileRead read = platform::readFile(path, maxStoredEntryBytes);
        // The file vanished between listing and reading. That is not a damaged entry, so there is
        // nothing to set aside.
        if (read.status == platform::ReadStatus::missing) continue;
        if (read.status != platform::ReadStatus::ok) {
            unusable.push_back(path);
            continue;
        }
        Scanned entry;
        try {
            entry.item = storedItemFromJson(read.bytes);
        } catch (const FeedbackDecodeError&) {
            unusable.push_back(path);
            continue;
        } catch (const nlohmann::json::exception&) {
            unusable.push_back(path);
            continue;
        }
        // An entry not named by its own id would never be deleted and would be sent again at
        // every flush.
        if (!isUpperCaseUUID(entry.item.id) || path.filename() != entry.item.id + ".json") {
            unusable.push_back(path);
            continue;
        }
        bool readable = true;
        for (const FeedbackStoredFile& file : entry.item.attachments) {
            if (!isPlainFileName(file.file)) {
                readable = false;
                break;
            }
            const fs::path filePath = directory_ / entry.item.id / file.file;
            if (readBytes) {
                platform::FileRead bytes = platform::readFile(filePath, maxStoredAttachmentBytes);
                readable = bytes.status == platform::ReadStatus::ok;
                if (readable) entry.bytes.push_back(std::move(bytes.bytes));
            } else {
                std::error_code error;
                const bool regular = fs::is_regular_file(filePath, error);
                const auto size = regular ? fs::file_size(filePath, error) : 0;
                // Applies the same size limit as the reading branch, so both kinds of scan judge
                // an oversized attachment alike.
                readable = regular && !error && size <= maxStoredAttachmentBytes;
            }
            if (!readable) break;
        }
        if (readable) {
            entries.push_back(std::move(entry));
        } else {
            unusable.push_back(path);
        }
    }
    // Never sent, counted or trimmed, they would lie there for good: set aside, and said once.
    for (const fs::path& path : unusable) setAsideLocked(path);
    if (!unusable.empty())
        platform::systemLog("feedback: " + std::to_string(unusable.size()) + " unreadable entries set aside in " +
                            directory_.string());
    std::sort(entries.begin(), entries.end(), [](const Scanned& a, const Scanned& b) {
        // The id breaks ties, which keeps the order of entries with equal times the same from scan
        // to scan.
        if (a.item.created != b.item.created) return a.item.created < b.item.created;
        return a.item.id < b.item.id;
    });
    return entries;
}

// Needs an entry scanned with readBytes; without the bytes, at() throws for the first attachment.
// Attachment ids are not stored, so each attachment gets a new one at every load.
FeedbackSubmission FeedbackQueue::restore(Scanned scanned) const {
    FeedbackStoredItem& item = scanned.item;
    FeedbackSubmission submission;
    submission.id = item.id;
    submission.created = item.created;
    submission.payload = std::move(item.payload);
    submission.attempts = item.attempts;
    submission.upload = std::move(item.upload);
    for (std::size_t i = 0; i < item.attachments.size(); ++i) {
        FeedbackStoredFile& file = item.attachments[i];
        submission.attachments.push_back(
            {platform::makeUUIDText(), std::move(file.name), std::move(file.type), std::move(scanned.bytes.at(i))});
    }
    return submission;
}

void FeedbackQueue::deleteFilesLocked(const std::string& id) {
    // Guards the remove_all below: an empty id would make the folder path the queue directory
    // itself and delete every entry.
    if (!isUpperCaseUUID(id)) return;
    const fs::path entry = directory_ / (id + ".json");
    // The .json goes first. If deletion stops half way, what remains is a folder without an entry,
    // which the next construction clears, and not an entry without its attachments.
    if (fs::exists(entry)) fs::remove(entry);
    const fs::path folder = directory_ / id;
    if (fs::exists(folder)) fs::remove_all(folder);
}

// Callers change this fresh copy and write it back, so a new attempt count keeps the upload saved
// meanwhile. The submission held by flush is older and would overwrite it. A missing, oversized or
// undecodable entry gives nothing.
std::optional<FeedbackStoredItem> FeedbackQueue::readItemLocked(const std::string& id) {
    if (!isUpperCaseUUID(id)) return std::nullopt;
    const platform::FileRead read = platform::readFile(directory_ / (id + ".json"), maxStoredEntryBytes);
    if (read.status != platform::ReadStatus::ok) return std::nullopt;
    try {
        return storedItemFromJson(read.bytes);
    } catch (const FeedbackDecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

void FeedbackQueue::writeItemLocked(const FeedbackStoredItem& item) {
    platform::writeFixedFileAtomically(directory_ / (item.id + ".json"), storedItemJson(item));
}

void FeedbackQueue::remove(const std::string& id) {
    {
        std::lock_guard lock(stateLock_);
        waits_.erase(id);
    }
    std::lock_guard lock(fileLock_);
    try {
        // The pause is already gone at this point, so an entry whose files could not be deleted is
        // due again at the next flush.
        deleteFilesLocked(id);
    } catch (const fs::filesystem_error&) {
    }
}

std::optional<int> FeedbackQueue::countAttempt(const std::string& id, bool uncounted) {
    std::lock_guard lock(fileLock_);
    std::optional<FeedbackStoredItem> item = readItemLocked(id);
    if (!item) return std::nullopt;
    // Stops at the largest int instead of overflowing.
    if (!uncounted && item->attempts < INT32_MAX) ++item->attempts;
    try {
        writeItemLocked(*item);
    } catch (const fs::filesystem_error&) {
    } catch (const platform::JsonWriteError&) {
    }
    // The raised count is returned even when writing it failed; the next try then counts on from
    // the older stored value.
    return item->attempts;
}

void FeedbackQueue::saveUpload(const std::optional<FeedbackUpload>& upload, const std::string& id) {
    std::lock_guard lock(fileLock_);
    std::optional<FeedbackStoredItem> item = readItemLocked(id);
    // An entry removed during the upload is not brought back by a late progress report.
    if (!item) return;
    item->upload = upload;
    try {
        writeItemLocked(*item);
    } catch (const fs::filesystem_error&) {
    } catch (const platform::JsonWriteError&) {
    }
}

// Rejected, conflict and forbidden end a submission at once, whatever its count. Other errors keep
// it until a counted failure brings the count to 10. An uncounted failure leaves the count alone
// but still sets a pause from it: with 3 attempts stored, the next try is due in 2400 s.
bool FeedbackQueue::recordFailure(const FeedbackSubmission& submission, const std::exception& error, bool uncounted) {
    if (const auto* feedbackError = dynamic_cast<const FeedbackError*>(&error)) {
        const auto kind = feedbackError->kind();
        if (kind == FeedbackError::Kind::rejected || kind == FeedbackError::Kind::conflict ||
            kind == FeedbackError::Kind::forbidden) {
            remove(submission.id);
            return false;
        }
    }
    const std::optional<int> attempts = countAttempt(submission.id, uncounted);
    if (!attempts || (!uncounted && *attempts >= maxCountedFailures)) {
        // Called with no lock held, because remove takes both mutexes itself and std::mutex cannot
        // be locked twice by one thread.
        remove(submission.id);
        return false;
    }
    const FeedbackTime due = now_() + pauseAfter(*attempts);
    std::lock_guard lock(stateLock_);
    waits_[submission.id] = due;
    return true;
}

bool FeedbackQueue::beginUpload(const std::string& id) {
    std::lock_guard lock(stateLock_);
    // Testing and marking are one step under the lock, so of two callers with the same id only one
    // gets true.
    return inflight_.insert(id).second;
}

void FeedbackQueue::endUpload(const std::string& id) {
    std::lock_guard lock(stateLock_);
    inflight_.erase(id);
}

// Works on a snapshot loaded at the start; entries stored meanwhile wait for the next flush. An
// entry skipped for its pause or because it is in flight appears nowhere in the result.
FeedbackFlushResult FeedbackQueue::flush(bool reconnected) {
    FeedbackFlushResult result;
    if (!isOnline_()) return result;
    std::optional<FeedbackClient> client;
    {
        std::lock_guard lock(stateLock_);
        client = client_;
    }
    std::vector<FeedbackSubmission> submissions;
    try {
        submissions = loadAll();
    } catch (const fs::filesystem_error&) {
    }
    // Taken once, so all entries are measured against the same moment however long the uploads
    // before them last. An entry due exactly now is sent.
    const FeedbackTime flushTime = now_();
    for (const FeedbackSubmission& submission : submissions) {
        const std::string& id = submission.id;
        if (!reconnected) {
            std::lock_guard lock(stateLock_);
            const auto wait = waits_.find(id);
            if (wait != waits_.end() && wait->second > flushTime) continue;
        }
        if (!beginUpload(id)) continue;
        InflightRelease release(*this, id);
        // Runs during submit and stores each change at once, so an upload cut short can be resumed
        // by a later flush.
        const auto uploadChanged = [this, &id](const std::optional<FeedbackUpload>& upload) { saveUpload(upload, id); };
        const auto failed = [&](const std::exception& error) {
            // A reconnection flush passes itself on as uncounted. A dropped id is listed in both
            // dropped and failures, and flushMessage needs both.
            if (!recordFailure(submission, error, reconnected)) result.dropped.push_back(id);
            result.failures[id] = failureText(error);
        };
        try {
            client->submit(submission, {}, uploadChanged);
        } catch (const FeedbackError& error) {
            failed(error);
            continue;
        } catch (const platform::JsonWriteError& error) {
            failed(error);
            continue;
        } catch (const nlohmann::json::exception& error) {
            failed(error);
            continue;
        }
        // The in-flight mark is released only at the end of this pass, after the files are gone.
        remove(id);
        result.sent.push_back(id);
    }
    return result;
}

std::optional<std::string> FeedbackQueue::flushMessage(const std::string& id, const FeedbackFlushResult& result) {
    const auto failure = result.failures.find(id);
    // Also the case for an id that was sent or skipped: only a failed one has a message.
    if (failure == result.failures.end()) return std::nullopt;
    const bool dropped = std::find(result.dropped.begin(), result.dropped.end(), id) != result.dropped.end();
    return failure->second + "\n" +
           (dropped ? "Отзыв больше не будет отправляться сам. Нажмите «Повторить» или сохраните его в файл"
                    : "Отзыв сохранён и отправится сам, когда появится связь");
}

}  // namespace zr::feedback
