#pragma once
// The user defaults shared by the command line and the application: one JSON object in
// "$XDG_CONFIG_HOME/Zorvika Davurod AI/defaults.json", keyed as the callers name them. Every
// change is a read-modify-write of the whole file under a file lock, written atomically, so
// several threads and processes may use it at once. Data that is a JSON object or array is
// embedded as JSON; other data is stored as base64 text.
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

private:
    template <class Edit>
    bool update(Edit edit);

    std::filesystem::path file_;
    mutable std::mutex lock_;
};

}  // namespace zr::platform
