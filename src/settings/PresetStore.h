#pragma once
// The user's presets, one .zrpreset file each in the Presets folder of the application folder,
// named by the preset's id. Nothing is kept in memory: every listing reads the folder again.
// There is no coordination between processes beyond each file write being atomic.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorIdentity.h"
#include "platform/UserDefaults.h"
#include "settings/DavurodPreset.h"

namespace zr::settings {

class PresetStoreError : public std::exception, public platform::ErrorIdentity {
public:
    enum class Code { emptyName, notFound };
    explicit PresetStoreError(Code code) : code_(code) {}
    Code code() const { return code_; }
    const char* what() const noexcept override { return code_ == Code::emptyName ? "emptyName" : "notFound"; }
    friend bool operator==(const PresetStoreError& a, const PresetStoreError& b) { return a.code_ == b.code_; }

    static constexpr const char* domain = "ZorvikaDavurod.PresetStoreError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return static_cast<long long>(code_); }
    std::string userMessage() const override { return what(); }

private:
    Code code_;
};

struct PresetImportResult {
    std::vector<DavurodPreset> imported;  // newly saved, in file order
    std::vector<DavurodPreset> existing;  // the stored preset each duplicate file matched
    std::vector<std::string> failed;      // file names (with extension) that did not import
    friend bool operator==(const PresetImportResult&, const PresetImportResult&) = default;
};

// Whether an id can name a preset file: one plain path component of UTF-8 without "/",
// control characters or a leading ".", short enough (246 bytes) that with ".zrpreset" it fits
// the 255-byte limit of a file name. Other ids are refused.
bool isPlainPresetID(std::string_view id);

class PresetStore {
public:
    // The store in the application folder, made on first use.
    static PresetStore& shared();
    explicit PresetStore(std::filesystem::path directory);
    PresetStore(const PresetStore&) = delete;
    PresetStore& operator=(const PresetStore&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    // Serialises read-modify-write operations; not recursive. Hold it around loadAll() to get a
    // listing consistent with this process's writers.
    std::mutex& lock() { return lock_; }

    // The stored presets by name (file-browser order), then id. Unreadable files are skipped
    // with a log line and left in place. Never fails.
    std::vector<DavurodPreset> loadAll() const;
    // Writes the preset's file atomically. Takes no lock. Throws std::filesystem::filesystem_error
    // (also for an id that is not a plain file name) or platform::JsonWriteError.
    void save(const DavurodPreset& preset) const;
    // Saves a new preset under a new UUID with the cleaned name. Throws PresetStoreError::emptyName
    // or a save error.
    DavurodPreset create(const DavurodSettings& settings, std::string_view name,
                         std::optional<std::string> note = std::nullopt);
    // Throws PresetStoreError (emptyName, notFound) or a save error.
    DavurodPreset rename(std::string_view id, std::string_view newName);
    DavurodPreset updateSettings(std::string_view id, const DavurodSettings& settings);
    // Removes the preset's file; built-in presets are ignored and a file already gone counts as
    // removed. Throws std::filesystem::filesystem_error when the file stays.
    void remove(const DavurodPreset& preset);
    PresetImportResult importFiles(const std::vector<std::filesystem::path>& files);
    // The preset a file holds, with the file's base name as id; nothing for any defect.
    std::optional<DavurodPreset> readFile(const std::filesystem::path& file) const;

    // Same name (cleaned, folded case-, diacritic- and width-insensitively) and equal settings.
    static bool isDuplicate(const DavurodPreset& a, const DavurodPreset& b);
    // The cleaned name, or the first of "name 2", "name 3", … that no listed preset (but the
    // one left out) holds. A long name is shortened so that the number fits in 80 characters.
    static std::string uniqueName(std::string_view name, const std::vector<DavurodPreset>& presets,
                                  std::optional<std::string_view> excludingID = std::nullopt);

    // Turns the legacy "defaultSettings" into a preset once; returns the new-photo preset id
    // that follows from "autoOnOpen", or nothing when the preset could not be made.
    std::optional<std::string> migrateLegacyDefaults(platform::UserDefaults& defaults);
    // The preset id newly opened photographs get ("auto": automatic settings).
    std::string newPhotoPresetID(platform::UserDefaults& defaults);

private:
    std::filesystem::path fileFor(std::string_view id) const;

    std::filesystem::path directory_;
    std::mutex lock_;
};

}  // namespace zr::settings
