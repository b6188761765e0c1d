/*
 * Keeps presets as files in one folder and goes back to the disk for each operation. Writes funnel
 * through save(), which checks the id, encodes the preset and replaces its file; reads funnel
 * through readFile(), which turns a bad file into nothing plus a log line. The editing operations
 * hold the store's mutex across their read and write, while save(), readFile() and loadAll() leave
 * locking to the caller. Names are cleaned before storing and compared in folded form, and ids
 * double as file names. The last two methods choose the preset for new photographs, turning old
 * stored defaults into a preset on the way.
 */
#include "settings/PresetStore.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <unicode/utf8.h>

#include "settings/look/NameSanitizer.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"
#include "platform/TextCompare.h"
#include "platform/Unicode.h"
#include "platform/Uuid.h"
#include "platform/AppFolder.h"
#include "settings/SettingsDecodeError.h"

namespace zr::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view presetExtension = ".zrpreset";
// NAME_MAX: the file name, extension included, must fit. Every stored file's base name fits
// by construction, so listing reads every preset the folder can hold.
constexpr std::size_t maxFileNameBytes = 255;
constexpr std::size_t maxIDBytes = maxFileNameBytes - presetExtension.size();
// The starting length for shortenedCandidate(), which then checks its result against
// sanitizeName() itself.
constexpr std::size_t maxNameCharacters = 80;
constexpr const char* migratedPresetName = "Мои настройки по умолчанию";

// Lowers ASCII letters without consulting the locale, so ".ZRPRESET" matches too.
bool hasPresetExtension(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == presetExtension;
}

void logSkipped(const fs::path& file, const char* reason) {
    platform::systemLog("preset skipped file=" + file.string() + " reason=" + reason);
}

// Cleans before folding, so a name stored uncleaned still collides with its cleaned form.
std::string foldedName(std::string_view name) { return platform::foldForComparison(looks::sanitizeName(name)); }

// The base shortened until base + suffix survives cleaning whole, so that each number gives
// a different name even when the base is at the length limit.
std::string shortenedCandidate(const std::string& base, const std::string& suffix) {
    // The suffix is ASCII, so its bytes are its characters: " 10" takes 3 and leaves 77 of 80 for
    // the base.
    std::size_t keep = maxNameCharacters > suffix.size() ? maxNameCharacters - suffix.size() : 0;
    for (;;) {
        // Cutting may leave a space at the end; trimming avoids two in a row before the number.
        std::string head = platform::trimWhitespace(platform::prefixGraphemes(base, keep));
        std::string candidate = head + suffix;
        // The empty head ends the loop before keep, which is unsigned, could wrap below 0.
        if (head.empty() || looks::sanitizeName(candidate) == candidate) return candidate;
        --keep;
    }
}

// Expects a name already cleaned and not empty; nothing is checked here. The id is always new, so
// saving the result adds a file rather than replacing one.
DavurodPreset makeUserPreset(std::string name, const DavurodSettings& settings, platform::SystemTime createdAt,
                             std::optional<std::string> note) {
    DavurodPreset preset;
    preset.id = platform::makeUUIDText();
    preset.name = std::move(name);
    preset.settings = withoutPhotoMarks(settings);
    preset.isBuiltIn = false;
    // The file keeps whole seconds; so does the value, so that it equals what is read back.
    preset.createdAt = std::chrono::floor<std::chrono::seconds>(createdAt);
    // An empty note is stored as no note.
    if (note && !note->empty()) preset.note = std::move(note);
    return preset;
}

// Uses the exception type of disk failures, so callers of save() handle both in one place.
[[noreturn]] void refuseID(std::string_view id) {
    throw fs::filesystem_error("preset id is not a plain file name", fs::path(std::string(id)),
                               std::make_error_code(std::errc::invalid_argument));
}

}  // namespace

bool isPlainPresetID(std::string_view id) {
    // Refusing a leading dot also rules out "." and "..", and matches loadAll(), which passes over
    // dot files: such a preset could be saved but would not be listed.
    if (id.empty() || id.size() > maxIDBytes || id.front() == '.') return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(id.data());
    int32_t length = static_cast<int32_t>(id.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Advances i past the whole sequence, so the loop has no increment of its own.
        U8_NEXT(bytes, i, length, c);
        if (c < 0x20 || c == '/' || (c >= 0x7F && c <= 0x9F)) return false;  // also invalid UTF-8 (c < 0)
    }
    return true;
}

PresetStore& PresetStore::shared() {
    static PresetStore store(platform::appSupportDirectory() / "Presets");
    return store;
}

PresetStore::PresetStore(fs::path directory) : directory_(std::move(directory)) {}

// Finds where a preset lives or, when it has no file yet, where it will be written. The id must
// have passed isPlainPresetID(), since it is joined to the folder unchecked.
fs::path PresetStore::fileFor(std::string_view id) const {
    fs::path exact = directory_ / (std::string(id) + std::string(presetExtension));
    std::error_code error;
    if (fs::exists(exact, error)) return exact;
    // A file listed under this id may carry its extension in another letter case.
    for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        // Without this match, saving "ab" beside "ab.ZRPRESET" on a case-sensitive disk would
        // create a second file with the same id.
        if (hasPresetExtension(file) && file.stem() == id) return file;
    }
    return exact;
}

std::optional<DavurodPreset> PresetStore::readFile(const fs::path& file) const {
    platform::FileRead read = platform::readFile(file, maxPresetFileBytes);
    if (read.status == platform::ReadStatus::tooLarge) {
        logSkipped(file, "too-large");
        return std::nullopt;
    }
    if (read.status != platform::ReadStatus::ok) {
        // A missing file is not logged: it is the ordinary outcome of looking up an unknown id, or
        // of a file deleted after the folder was listed.
        if (read.status != platform::ReadStatus::missing) logSkipped(file, "unreadable");
        return std::nullopt;
    }
    auto preset = DavurodPreset::initFromExchangeData(read.bytes, file.stem().string());
    if (!preset) logSkipped(file, "malformed");
    return preset;
}

std::vector<DavurodPreset> PresetStore::loadAll() const {
    std::vector<DavurodPreset> presets;
    std::error_code error;
    for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        std::string fileName = file.filename().string();
        // Foreign and hidden files are passed over silently; the log is for those that look like
        // presets but cannot be used.
        if (fileName.empty() || fileName.front() == '.' || !hasPresetExtension(file)) continue;
        // Rename, update and remove refuse such ids, so listing the file would offer a preset that
        // cannot be edited.
        if (!isPlainPresetID(file.stem().string())) {
            logSkipped(file, "name");
            continue;
        }
        if (auto preset = readFile(file)) presets.push_back(std::move(*preset));
    }
    std::sort(presets.begin(), presets.end(), [](const DavurodPreset& a, const DavurodPreset& b) {
        int order = platform::localizedStandardCompare(a.name, b.name);
        // Names may repeat, and the id then gives a fixed order whatever order the folder yields.
        return order != 0 ? order < 0 : a.id < b.id;
    });
    return presets;
}

void PresetStore::save(const DavurodPreset& preset) const {
    if (!isPlainPresetID(preset.id)) refuseID(preset.id);
    fs::create_directories(directory_);
    // Encoding comes before the write, so a number that JSON cannot hold throws while the previous
    // file is still intact.
    std::string bytes = preset.makeExchangeData();
    platform::writeFixedFileAtomically(fileFor(preset.id), bytes);
}

// The name need not be unique: creating "Soft" twice gives two files with different ids. Callers
// wanting a distinct name pass it through uniqueName() first.
DavurodPreset PresetStore::create(const DavurodSettings& settings, std::string_view name,
                                  std::optional<std::string> note) {
    std::lock_guard guard(lock_);
    auto now = std::chrono::system_clock::now();
    std::string cleaned = looks::sanitizeName(name);
    if (cleaned.empty()) throw PresetStoreError(PresetStoreError::Code::emptyName);
    DavurodPreset preset = makeUserPreset(std::move(cleaned), settings, now, std::move(note));
    save(preset);
    return preset;
}

DavurodPreset PresetStore::rename(std::string_view id, std::string_view newName) {
    std::lock_guard guard(lock_);
    std::string cleaned = looks::sanitizeName(newName);
    if (cleaned.empty()) throw PresetStoreError(PresetStoreError::Code::emptyName);
    // Read under the same lock as the write below, so a concurrent updateSettings() in this
    // process cannot be overwritten with stale settings.
    std::optional<DavurodPreset> preset = isPlainPresetID(id) ? readFile(fileFor(id)) : std::nullopt;
    if (!preset) throw PresetStoreError(PresetStoreError::Code::notFound);
    // Pins the id to the one asked for, so save() resolves to the file just read.
    preset->id = std::string(id);
    preset->name = std::move(cleaned);
    save(*preset);
    return *preset;
}

DavurodPreset PresetStore::updateSettings(std::string_view id, const DavurodSettings& settings) {
    std::lock_guard guard(lock_);
    std::optional<DavurodPreset> preset = isPlainPresetID(id) ? readFile(fileFor(id)) : std::nullopt;
    if (!preset) throw PresetStoreError(PresetStoreError::Code::notFound);
    preset->id = std::string(id);
    // Same filter as in makeUserPreset(), so updated and newly created presets store settings in
    // the same form. Name, note and creation time stay as read.
    preset->settings = withoutPhotoMarks(settings);
    save(*preset);
    return *preset;
}

// An id that cannot name a file is ignored, as no stored preset can have it.
void PresetStore::remove(const DavurodPreset& preset) {
    if (preset.isBuiltIn) return;
    std::lock_guard guard(lock_);
    if (!isPlainPresetID(preset.id)) return;
    // fs::remove reports no error for a missing file.
    fs::remove(fileFor(preset.id));
}

// Handles each file on its own: a failure is recorded and the loop goes on. The lock is held for
// the whole batch, so the callee save() must not take it.
PresetImportResult PresetStore::importFiles(const std::vector<fs::path>& files) {
    std::lock_guard guard(lock_);
    PresetImportResult result;
    // Grows with each import, so later files are also compared with earlier ones: the same file
    // given twice is imported once and then reported as existing.
    std::vector<DavurodPreset> working = loadAll();
    for (const fs::path& file : files) {
        auto failed = [&](const char* reason) {
            logSkipped(file, reason);
            result.failed.push_back(file.filename().string());
        };
        std::error_code error;
        std::uintmax_t size = fs::file_size(file, error);
        // Rejects big files before reading. When the size cannot be had, the read below decides,
        // with the same limit.
        if (!error && size > maxPresetFileBytes) {
            failed("too-large");
            continue;
        }
        platform::FileRead read = platform::readFile(file, maxPresetFileBytes);
        if (read.status != platform::ReadStatus::ok) {
            failed(read.status == platform::ReadStatus::tooLarge ? "too-large" : "unreadable");
            continue;
        }
        // No id is needed from the file, because makeUserPreset() assigns a new one.
        std::optional<DavurodPreset> incoming = DavurodPreset::initFromExchangeData(read.bytes, "");
        if (!incoming) {
            failed("malformed");
            continue;
        }
        // Compared under the incoming name, before numbering. With "Soft" stored, an equal "SOFT"
        // counts as existing, while a "Soft" with other settings is imported as "Soft 2".
        auto duplicate = std::find_if(working.begin(), working.end(),
                                      [&](const DavurodPreset& listed) { return isDuplicate(listed, *incoming); });
        if (duplicate != working.end()) {
            result.existing.push_back(*duplicate);
            continue;
        }
        std::string name = looks::sanitizeName(uniqueName(incoming->name, working));
        if (name.empty()) {
            failed("name");
            continue;
        }
        DavurodPreset preset =
            makeUserPreset(std::move(name), incoming->settings,
                           incoming->createdAt.value_or(std::chrono::system_clock::now()), incoming->note);
        try {
            save(preset);
        } catch (const std::exception&) {
            failed("write");
            continue;
        }
        // Added only after a successful save, so a failed write does not reserve its name. The
        // copy must precede the move on the next line.
        working.push_back(preset);
        result.imported.push_back(std::move(preset));
    }
    return result;
}

bool PresetStore::isDuplicate(const DavurodPreset& a, const DavurodPreset& b) {
    return foldedName(a.name) == foldedName(b.name) && a.settings == b.settings;
}

std::string PresetStore::uniqueName(std::string_view name, const std::vector<DavurodPreset>& presets,
                                    std::optional<std::string_view> excludingID) {
    std::string base = looks::sanitizeName(name);
    std::set<std::string> taken;
    for (const auto& preset : presets) {
        // Lets a preset being renamed keep its own name instead of colliding with itself.
        if (excludingID && preset.id == *excludingID) continue;
        taken.insert(foldedName(preset.name));
    }
    if (!taken.contains(platform::foldForComparison(base))) return base;
    // Ends because the taken names are finite while the numbers keep giving new candidates. With
    // "Soft" and "soft 2" taken, the result is "Soft 3".
    for (unsigned long long n = 2;; ++n) {
        std::string suffix = " " + std::to_string(n);
        std::string candidate = base + suffix;
        if (looks::sanitizeName(candidate) != candidate) candidate = shortenedCandidate(base, suffix);
        if (!taken.contains(foldedName(candidate))) return candidate;
    }
}

std::optional<std::string> PresetStore::migrateLegacyDefaults(platform::UserDefaults& defaults) {
    std::optional<DavurodPreset> migrated;
    if (std::optional<std::string> data = defaults.data("defaultSettings")) {
        std::optional<DavurodSettings> settings;
        try {
            // Data that cannot be decoded leaves settings empty; the old key is then removed below
            // without making a preset.
            settings = withoutPhotoMarks(DavurodSettings::initFromPartialJSON(*data));
        } catch (const SettingsDecodeError&) {
        }
        if (settings) {
            std::vector<DavurodPreset> listed;
            {
                // Released after listing and taken again for the save, because the mutex is not
                // recursive and the search between needs only the local list.
                std::lock_guard guard(lock_);
                listed = loadAll();
            }
            // Matches by settings alone, so an equal preset is reused whatever its name.
            auto same = std::find_if(listed.begin(), listed.end(),
                                     [&](const DavurodPreset& p) { return p.settings == *settings; });
            if (same != listed.end()) {
                migrated = *same;
            } else {
                std::string name = uniqueName(migratedPresetName, listed);
                std::lock_guard guard(lock_);
                std::string cleaned = looks::sanitizeName(name);
                if (cleaned.empty()) return std::nullopt;
                DavurodPreset preset =
                    makeUserPreset(std::move(cleaned), *settings, std::chrono::system_clock::now(), std::nullopt);
                try {
                    save(preset);
                } catch (const std::exception& error) {
                    // "defaultSettings" stays, so the next start tries again.
                    platform::systemLog(std::string("preset migration failed: ") + error.what());
                    return std::nullopt;
                }
                migrated = std::move(preset);
            }
        }
        defaults.remove("defaultSettings");
    }
    std::optional<bool> autoOnOpen = defaults.boolean("autoOnOpen");
    // An unset flag counts as on. The automatic id then wins even if a preset was just migrated;
    // that preset still stays in the list.
    if (!autoOnOpen || *autoOnOpen) return std::string(automaticPresetID);
    return migrated ? migrated->id : std::string("natural");
}

// The stored choice wins, so migration runs only while there is none. A failed migration yields
// the automatic id without storing it, which leaves the next call free to try again.
std::string PresetStore::newPhotoPresetID(platform::UserDefaults& defaults) {
    if (auto stored = defaults.string("newPhotoPreset"); stored && !stored->empty()) return *stored;
    std::optional<std::string> id = migrateLegacyDefaults(defaults);
    if (!id) return std::string(automaticPresetID);
    defaults.setString("newPhotoPreset", *id);
    return *id;
}

}  // namespace zr::settings
