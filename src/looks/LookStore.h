#pragma once
// The user's imported looks on disk: one folder with a table file per look, named by its
// content ("user.<16 hex>.cube"), and the index library.json. Safe from any thread.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "looks/ColorLUT.h"
#include "looks/UserLook.h"

namespace zr::looks {

// A file read for import: its table, title and the bytes to store (text the strict reader
// accepts). Throws LookCubeError (noTable for a table that cannot be made or stored), or the
// tolerant parser's CubeError and file errors when the strict reader refused the file as
// unsupported or out of range.
struct ImportedCube {
    std::shared_ptr<const ColorLUT> table;
    std::optional<std::string> title;
    std::string bytes;
};
ImportedCube readImportedCube(const std::filesystem::path& file, LUTSpace space);

class LookStore {
public:
    explicit LookStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // <application folder>/Looks.
    static std::filesystem::path defaultDirectory();
    const std::filesystem::path& directory() const { return directory_; }

    // Imports the file as a user look (the same table twice gives one look, whose hidden flag
    // the second import clears). Name: the given one, the file's title, the file's name, "LUT".
    // Throws what readImportedCube throws, and std::filesystem::filesystem_error when the
    // folder, table or index cannot be written.
    UserLook importCube(const std::filesystem::path& file, LUTSpace space, const std::optional<std::string>& name,
                        platform::SystemTime importedAt);

    // The index, from the cache while library.json keeps its modification time; an unusable
    // library.json is rebuilt from the table files (not written back). Entries whose table
    // file is gone are left out. The caller holds lock().
    std::vector<UserLook> loadIndex();
    // Writes library.json atomically and caches it. The caller holds lock().
    void writeIndex(const std::vector<UserLook>& entries);
    // The entry of the id (takes the lock).
    std::optional<UserLook> look(std::string_view id);
    // The table of a user look with its index entry, if any; nothing when the table file is
    // missing, refused by the strict reader or not a valid table.
    std::optional<std::pair<std::shared_ptr<const ColorLUT>, std::optional<UserLook>>> loadTable(std::string_view id);
    // <folder>/<id>.cube for a valid user look id; nothing otherwise.
    std::optional<std::filesystem::path> tableURL(std::string_view id) const;

    std::mutex& lock() { return lock_; }

private:
    std::vector<UserLook> rebuildIndex() const;
    std::optional<UserLook> lookFromFile(const std::string& fileName) const;
    std::vector<std::string> folderFileNames() const;

    std::filesystem::path directory_;
    std::mutex lock_;
    std::optional<std::vector<UserLook>> cached_;
    std::optional<std::filesystem::file_time_type> cachedStamp_;
};

}  // namespace zr::looks
