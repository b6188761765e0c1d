/*
 * Keeps the user's looks as .cube files in one folder, with an index beside them for names, colour
 * spaces and hidden flags. importCube parses a file, stores its table under an id made from its
 * content and records it; loadTable reads a table back together with its entry. The table files
 * decide what exists: an unusable index is rebuilt from them, and entries without a file are
 * dropped. loadIndex and writeIndex share cached_ and cachedStamp_ without locking, so their
 * callers must hold the store's lock, as look and importCube do.
 */
#include "looks/LookStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

#include "engine/EngineLog.h"
#include "looks/CubeFile.h"
#include "looks/LookCubeReader.h"
#include "settings/look/NameSanitizer.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/AppFolder.h"

namespace zr::looks {
namespace {

constexpr const char* kIndexName = "library.json";
// An index this large is not one the store wrote.
constexpr std::size_t kMaxIndexBytes = 64u << 20;

// The file's creation time, or 1970-01-01 when the file system does not tell.
platform::SystemTime creationTime(const std::filesystem::path& file) {
    struct statx info {};
    // statx can succeed without supplying a creation time, so the returned mask has to be tested
    // as well.
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0)
        return platform::SystemTime{};
    return platform::SystemTime{} + std::chrono::seconds(info.stx_btime.tv_sec) +
           std::chrono::duration_cast<platform::SystemTime::duration>(std::chrono::nanoseconds(info.stx_btime.tv_nsec));
}

std::optional<std::filesystem::file_time_type> modificationTime(const std::filesystem::path& file) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return time;
}

std::string firstName(const std::optional<std::string>& given, const std::optional<std::string>& title,
                      const std::filesystem::path& file) {
    // The first candidate that still has text after sanitising wins: the given name, then the
    // cube's title, then the file name without its extension.
    for (const auto& candidate : {given.value_or(""), title.value_or(""), file.stem().string()}) {
        std::string name = sanitizeName(candidate);
        if (!name.empty()) return name;
    }
    return "LUT";
}

}  // namespace

ImportedCube readImportedCube(const std::filesystem::path& file, LUTSpace space) {
    // The bytes are read once: what is parsed is exactly what is stored.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    // Refuses a large file before reading it. A failed size query is no error here, because
    // readFile gets the same limit.
    if (!sizeError && size > maxLookCubeBytes) throw LookCubeError::tooLarge();
    const auto read = platform::readFile(file, maxLookCubeBytes);
    if (read.status == platform::ReadStatus::tooLarge) throw LookCubeError::tooLarge();
    if (read.status != platform::ReadStatus::ok) throw LookCubeError::unreadable();
    try {
        LookCube cube = parseLookCube(read.bytes);
        const bool neutral = isNeutralTable(cube.values);
        auto table = ColorLUT::make(cube.size, space, std::move(cube.values), neutral);
        if (!table) throw LookCubeError::noTable();
        return {std::move(table), std::move(cube.title), read.bytes};
    } catch (const LookCubeError& error) {
        // Only these two kinds go on to the more general reader below; every other failure of the
        // strict reader is final.
        if (error.kind() != LookCubeError::Kind::unsupported && error.kind() != LookCubeError::Kind::sizeOutOfRange)
            throw;
    }
    // The strict reader refused this file, so its own bytes are not kept: the parsed table is
    // written out as new text, and that is what gets stored. Both the monochrome test and the
    // writer need the values, so they run before the values are moved into the table.
    CubeParse parsed = CubeFile::load(file);
    const bool monochrome = isMonochromeInSpace(parsed.values, space);
    auto bytes = CubeFile::write(parsed.size, parsed.values, parsed.title.value_or(""), {});
    auto table = ColorLUT::make(parsed.size, space, std::move(parsed.values), monochrome);
    // A table that cannot be written back as text would be stored unreadable: refused instead.
    if (!table || !bytes || bytes->empty()) throw LookCubeError::noTable();
    return {std::move(table), std::move(parsed.title), std::move(*bytes)};
}

std::filesystem::path LookStore::defaultDirectory() { return platform::appSupportDirectory() / "Looks"; }

std::optional<std::filesystem::path> LookStore::tableURL(std::string_view id) const {
    // Only a valid id with the user prefix becomes a path, so a built-in look's id has no file
    // here.
    if (id.rfind("user.", 0) != 0 || !isValidLookID(id)) return std::nullopt;
    return directory_ / (std::string(id) + ".cube");
}

std::vector<std::string> LookStore::folderFileNames() const {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(directory_, error);
    if (error) return names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A folder that cannot be opened gives an empty list, and an error midway ends the list
        // with the names found so far.
        if (error) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::optional<UserLook> LookStore::lookFromFile(const std::string& fileName) const {
    const std::string suffix = ".cube";
    if (fileName.size() < suffix.size() ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    // For "user.ab.cube" the id is "user.ab", and tableURL puts the suffix back to reach the same
    // file. The suffix must match in case.
    const std::string id = fileName.substr(0, fileName.size() - suffix.size());
    const auto file = tableURL(id);
    if (!file) return std::nullopt;
    try {
        const LookCube cube = readLookCube(*file);
        std::string name = sanitizeName(cube.title.value_or(""));
        if (name.empty()) name = "LUT";
        // The entry holds only what the table file can tell: the space is taken as sRGB, the look
        // is visible, and the stored file's own name stands in for the imported one.
        return UserLook{id, name, LUTSpace::sRGB, isNeutralTable(cube.values), fileName, creationTime(*file), false};
    } catch (const LookCubeError&) {
        return std::nullopt;
    }
}

std::vector<UserLook> LookStore::rebuildIndex() const {
    auto names = folderFileNames();
    // Directory order is unspecified; sorting gives the same index for the same files.
    std::sort(names.begin(), names.end());
    std::vector<UserLook> entries;
    for (const auto& name : names) {
        if (auto entry = lookFromFile(name)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<UserLook> LookStore::loadIndex() {
    const auto indexFile = directory_ / kIndexName;
    const auto stamp = modificationTime(indexFile);
    // An unchanged modification time means the index is neither read nor the folder listed again.
    // Two absent times are equal too, so a list built without an index file is also reused.
    if (cached_ && stamp == cachedStamp_) return *cached_;

    std::optional<std::vector<UserLook>> decoded;
    const auto read = platform::readFile(indexFile, kMaxIndexBytes);
    if (read.status == platform::ReadStatus::ok) {
        try {
            // Nesting is bounded before anything walks the tree.
            const auto json = platform::parseJson(read.bytes);
            if (!json.is_array()) throw std::invalid_argument("look index is not an array");
            std::vector<UserLook> entries;
            for (const auto& item : json) {
                UserLook entry = UserLook::fromJson(item);
                // An entry with a foreign or invalid id is skipped alone, whereas an item that
                // throws while being decoded discards the whole index and leads to a rebuild.
                if (entry.id.rfind("user.", 0) == 0 && isValidLookID(entry.id)) entries.push_back(std::move(entry));
            }
            decoded = std::move(entries);
        } catch (const std::exception&) {
        }
    }
    std::vector<UserLook> entries;
    if (decoded) {
        entries = std::move(*decoded);
    } else {
        entries = rebuildIndex();
        // A missing index is normal before the first import, so only one that exists but cannot be
        // used is logged.
        if (read.status != platform::ReadStatus::missing)
            engine::logLine("look index unreadable, rebuilt from " + std::to_string(entries.size()) + " table files");
    }
    const auto names = folderFileNames();
    const std::set<std::string> present(names.begin(), names.end());
    // Entries whose table file is gone are left out of the result and the cache; the index on disk
    // is not rewritten here.
    std::erase_if(entries, [&](const UserLook& entry) { return present.count(entry.id + ".cube") == 0; });
    cached_ = entries;
    // This is the time taken before the read. If the index was replaced in between, the next call
    // sees a different time and reads it again.
    cachedStamp_ = stamp;
    return entries;
}

void LookStore::writeIndex(const std::vector<UserLook>& entries) {
    std::filesystem::create_directories(directory_);
    nlohmann::json array = nlohmann::json::array();
    for (const auto& entry : entries) array.push_back(entry.toJson());
    const auto indexFile = directory_ / kIndexName;
    platform::writeFixedFileAtomically(indexFile, platform::writeJson(array, {platform::JsonLayout::pretty, false}));
    // Reached only once the write has succeeded, so a write that throws leaves the cache as it
    // was.
    cached_ = entries;
    cachedStamp_ = modificationTime(indexFile);
}

std::optional<UserLook> LookStore::look(std::string_view id) {
    std::lock_guard guard(lock_);
    // Hidden entries are found as well, so hiding a look does not take its name and space from
    // photographs that use it.
    for (const auto& entry : loadIndex()) {
        if (entry.id == id) return entry;
    }
    return std::nullopt;
}

std::optional<std::pair<std::shared_ptr<const ColorLUT>, std::optional<UserLook>>> LookStore::loadTable(
    std::string_view id) {
    const auto file = tableURL(id);
    if (!file) return std::nullopt;
    LookCube cube;
    try {
        cube = readLookCube(*file);
    } catch (const LookCubeError&) {
        return std::nullopt;
    }
    // look takes the lock itself, so this function must not be called with it held. A table
    // without an entry still loads, as sRGB.
    auto entry = look(id);
    const bool neutral = isNeutralTable(cube.values);
    auto table = ColorLUT::make(cube.size, entry ? entry->space : LUTSpace::sRGB, std::move(cube.values), neutral);
    if (!table) return std::nullopt;
    return std::pair{std::move(table), std::move(entry)};
}

UserLook LookStore::importCube(const std::filesystem::path& file, LUTSpace space,
                               const std::optional<std::string>& name, platform::SystemTime importedAt) {
    // Reading and parsing come before the lock, so a large file does not hold up other users of
    // the store.
    ImportedCube imported = readImportedCube(file, space);
    const std::string id = "user." + imported.table->contentID();
    const auto tableFile = tableURL(id);
    if (!tableFile) throw LookCubeError::unreadable();
    const std::string lookName = firstName(name, imported.title, file);

    std::lock_guard guard(lock_);
    auto entries = loadIndex();
    std::filesystem::create_directories(directory_);
    std::error_code error;
    // The id comes from the content, so a file already there is kept. The table is written before
    // the index: an interruption between them leaves a table without an entry, not an entry
    // without a table.
    if (!std::filesystem::exists(*tableFile, error)) platform::writeFixedFileAtomically(*tableFile, imported.bytes);
    for (auto& entry : entries) {
        if (entry.id != id) continue;
        // Importing a known table again makes it visible but keeps its earlier name, space and
        // import time; the new name is not used.
        entry.hidden = false;
        writeIndex(entries);
        return entry;
    }
    // The import time is cut to whole seconds before it is recorded and returned.
    const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(importedAt);
    UserLook added{id, lookName, space, imported.table->monochrome(), file.filename().string(), seconds, false};
    entries.push_back(added);
    writeIndex(entries);
    return added;
}

}  // namespace zr::looks
