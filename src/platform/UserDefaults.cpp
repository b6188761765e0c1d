/*
 * Keeps key-value settings in one JSON object on disk, shared between threads and processes. Reads
 * go through value, which loads the file on first use and then answers from the cached values_.
 * Changes go through update, which rereads the file under a lock file, edits it, writes it back
 * and only then refreshes the cache. The mutex lock_ guards the cache and setAside_, and it is
 * taken before the file lock. A file whose content cannot be used is moved aside rather than
 * overwritten.
 */
#include "platform/UserDefaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SystemLog.h"

namespace zr::platform {
namespace {

// The last two are handled differently: an unreadable file is left where it is, while a corrupt
// one is moved aside.
enum class DocumentState { ok, missing, unreadable, corrupt };

struct Document {
    DocumentState state = DocumentState::missing;
    ordered_json values = ordered_json::object();
};

Document readDocument(const std::filesystem::path& file) {
    FileRead read = readFile(file, UserDefaults::maxFileBytes);
    if (read.status == ReadStatus::missing) return {};
    if (read.status == ReadStatus::unreadable) return {DocumentState::unreadable, ordered_json::object()};
    // A file over the size limit counts as corrupt, as does valid JSON whose top level is not an
    // object.
    if (read.status == ReadStatus::tooLarge) return {DocumentState::corrupt, ordered_json::object()};
    try {
        ordered_json values = parseJson(read.bytes);
        if (values.is_object()) return {DocumentState::ok, std::move(values)};
    } catch (const nlohmann::json::exception&) {
    }
    return {DocumentState::corrupt, ordered_json::object()};
}

// Held for a whole read-modify-write; other processes take the same lock file.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path)
        // A link planted at the name is not followed (nor a file created where it points).
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666)) {
        if (fd_ >= 0) {
            // A signal can interrupt the wait for another holder, so the call is repeated.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

std::filesystem::path UserDefaults::standardFile() { return configHome() / "Zorvika Davurod AI" / "defaults.json"; }

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(standardFile());
    return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

namespace {

// Sets a file that cannot be used aside under the file lock, so that no write replaces it;
// where it went, when this call moved it.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& file) {
    // The lock is a sibling file because the defaults file itself can be moved while the lock is
    // held.
    FileLock fileLock(file.string() + ".lock");
    if (!fileLock.held()) {
        systemLog("user defaults: cannot lock " + file.string());
        return std::nullopt;
    }
    // Another process may have set it aside, or replaced it, meanwhile.
    if (readDocument(file).state != DocumentState::corrupt) return std::nullopt;
    try {
        std::filesystem::path aside = moveAside(file);
        systemLog("user defaults: unreadable " + file.string() + " moved to " + aside.string());
        return aside;
    } catch (const std::filesystem::filesystem_error& error) {
        systemLog(std::string("user defaults: cannot set aside ") + file.string() + ": " + error.what());
        return std::nullopt;
    }
}

}  // namespace

// The caller must hold lock_. After the first load, changes by other processes stay unseen until
// an update here rereads the file. A missing, unreadable or corrupt file yields an empty object,
// which is cached as well.
const ordered_json& UserDefaults::values() const {
    if (!values_) {
        Document document = readDocument(file_);
        if (document.state == DocumentState::corrupt)
            if (auto aside = setAside(file_)) setAside_ = std::move(aside);
        values_ = std::move(document.values);
    }
    return *values_;
}

std::optional<ordered_json> UserDefaults::value(std::string_view key) const {
    std::lock_guard guard(lock_);
    const ordered_json& stored = values();
    auto it = stored.find(std::string(key));
    if (it == stored.end()) return std::nullopt;
    // Returns a copy, since a reference into the cache could be invalidated once the lock is
    // released.
    return *it;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto stored = value(key);
    // A value of another type counts as absent; nothing is converted.
    if (!stored || !stored->is_string()) return std::nullopt;
    return stored->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_boolean()) return std::nullopt;
    return stored->get<bool>();
}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    // The reverse of setData: containers are written out as compact JSON, so spacing in the
    // original bytes is not kept, and strings are decoded from base64.
    if (stored->is_object() || stored->is_array()) return stored->dump();
    if (stored->is_string()) return decodeBase64(stored->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::filesystem::path> UserDefaults::takeSetAsideFile() {
    std::lock_guard guard(lock_);
    // Clears the path as it is handed over, so each move is reported to one caller only.
    return std::exchange(setAside_, std::nullopt);
}

bool UserDefaults::set(std::string_view key, const ordered_json& value) {
    return update([&](ordered_json& values) { values[std::string(key)] = value; });
}

bool UserDefaults::setData(std::string_view key, std::string_view bytes) {
    ordered_json stored;
    try {
        stored = parseJson(bytes);
    } catch (const nlohmann::json::exception&) {
    }
    // A JSON text or number would read back as base64 text, so only containers are embedded.
    if (!stored.is_object() && !stored.is_array()) stored = encodeBase64(bytes);
    return set(key, stored);
}

bool UserDefaults::remove(std::string_view key) {
    return update([&](ordered_json& values) { values.erase(std::string(key)); });
}

// Runs edit on a fresh copy of the file, not on the cache, so keys that other processes wrote
// since the last read survive. The result is false, with a logged reason, when the change was not
// completed.
template <class Edit>
bool UserDefaults::update(Edit edit) {
    std::lock_guard guard(lock_);
    try {
        std::filesystem::create_directories(file_.parent_path());
        FileLock fileLock(file_.string() + ".lock");
        if (!fileLock.held()) {
            systemLog("user defaults: cannot lock " + file_.string());
            return false;
        }
        Document document = readDocument(file_);
        // Going on from here would write a document holding just this edit over settings that
        // could not be read.
        if (document.state == DocumentState::unreadable) {
            systemLog("user defaults: cannot read " + file_.string());
            return false;
        }
        // The file lock is already held, so setAside must not be called here: it opens the lock
        // file a second time, and flock would then wait for this very function.
        if (document.state == DocumentState::corrupt) {
            // Keep what could not be read instead of writing over it.
            std::filesystem::path aside = moveAside(file_);
            systemLog("user defaults: unreadable " + file_.string() + " moved to " + aside.string());
            setAside_ = std::move(aside);
        }
        edit(document.values);
        writeFixedFileAtomically(file_, writeJson(document.values, {JsonLayout::pretty}) + "\n");
        // Done after the write, so a write that throws leaves the cache as it was.
        values_ = std::move(document.values);
        return true;
    } catch (const std::exception& error) {
        systemLog(std::string("user defaults: cannot write ") + file_.string() + ": " + error.what());
        return false;
    }
}

}  // namespace zr::platform
