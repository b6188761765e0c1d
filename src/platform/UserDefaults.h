#pragma once
// The user defaults shared by the command line and the application: one JSON object in
// "$XDG_CONFIG_HOME/Zorvika Davurod AI/defaults.json", keyed as the callers name them. The file
// is read at the first look-up and kept; every change is a read-modify-write of the whole file
// under a file lock, written atomically without following a link at its name, so several
// threads and processes may use it at once (a change by another process is seen after this
// store's next change). A file larger than maxFileBytes, or one that is not a JSON object, is
// set aside as "<name>.unreadable", logged and kept for the caller to tell (takeSetAsideFile). Data that is a JSON object or array is embedded
// as JSON; other data is stored as base64 text.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace zr::platform {

class UserDefaults {
public:
    // The store of this user, at the path of the environment when first used.
    static UserDefaults& standard();
    static std::filesystem::path standardFile();

    // Far above what the callers store (a few kilobytes); a larger file is not read.
    static constexpr std::size_t maxFileBytes = 1024 * 1024;

    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The stored value; nothing when the key, the file or a readable file is missing.
    std::optional<ordered_json> value(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;  // when a text
    std::optional<bool> boolean(std::string_view key) const;        // when true or false
    // Embedded JSON as compact text, or the bytes of base64 text; nothing for anything else.
    std::optional<std::string> data(std::string_view key) const;

    // Each returns false, and logs why, when the file could not be written.
    bool set(std::string_view key, const ordered_json& value);
    bool setString(std::string_view key, std::string_view text) { return set(key, ordered_json(std::string(text))); }
    bool setBool(std::string_view key, bool flag) { return set(key, ordered_json(flag)); }
    bool setData(std::string_view key, std::string_view bytes);
    bool remove(std::string_view key);

    // The file this store last set aside (one it could not use, whose values it then went
    // without), once: for telling the person that their preferences were reset and where the
    // old file is. Nothing when none was set aside since the last call.
    std::optional<std::filesystem::path> takeSetAsideFile();

private:
    template <class Edit>
    bool update(Edit edit);
    // The values as last read or written; read from the file on first use. Under lock_.
    const ordered_json& values() const;

    std::filesystem::path file_;
    mutable std::mutex lock_;
    mutable std::optional<ordered_json> values_;
    mutable std::optional<std::filesystem::path> setAside_;
};

}  // namespace zr::platform
