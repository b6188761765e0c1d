/*
 * Moves the archive between memory and its file, and looks after what lies around that file.
 * Loading splits the decoded photographs into those whose files exist and those missing; encoding
 * writes both back, so a photograph that is out of reach for a while keeps its entry. The check
 * that sets a file aside applies the same tests as loading, so what loading refuses can be moved
 * away before a save replaces it. The remaining functions merge archives, recognise temporary
 * files and count unsaved edits.
 */
#include "workspace/WorkspaceArchive.h"

#include <set>
#include <system_error>

#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "session/StandardizedPath.h"

namespace zr::workspace {
namespace {

bool pathExists(const std::string& path) {
    // A name with a NUL byte names nothing (the system would read it only up to the NUL).
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    // With an error code the check does not throw: a path that cannot be examined counts as not
    // existing.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

// Whether `path` is `folder` or lies inside it: compared by whole components, so that
// "/tmpfiles/a.jpg" is not taken for a file of "/tmp".
bool liesIn(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    // Equal lengths are settled first, so the byte after the prefix is read only when there is
    // one. For the folder "/tmp", "/tmp/a.jpg" passes because that byte is a slash.
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace

std::filesystem::path WorkspaceArchive::defaultLocation() { return platform::appSupportDirectory() / fileName; }

double WorkspaceArchive::secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    constexpr sys_days referenceDate = year(2001) / January / 1;
    // Fractions of a second are kept and earlier times come out negative; midnight UTC on 2
    // January 2001 gives 86400.
    return duration<double>(time - referenceDate).count();
}

std::optional<WorkspaceArchive> WorkspaceArchive::load(const std::filesystem::path& file) {
    platform::FileRead read = platform::readFile(file, maxFileBytes);
    if (read.status != platform::ReadStatus::ok) return std::nullopt;
    auto archive = decode(read.bytes);
    if (!archive || archive->version != currentVersion) return std::nullopt;

    // The selection is followed by path, because indexes shift as missing photographs are taken
    // out, and the path is copied before the loop moves the entries. With [A, B, C], C selected
    // and A missing, `kept` is [B, C] and the index goes from 2 to 1. A selected photograph that
    // is missing leaves no selection.
    std::optional<std::string> selectedPath;
    if (archive->selectedIndex && *archive->selectedIndex >= 0 &&
        *archive->selectedIndex < static_cast<std::int64_t>(archive->photos.size())) {
        selectedPath = archive->photos[static_cast<std::size_t>(*archive->selectedIndex)].path;
    }
    std::vector<Photo> kept;
    std::optional<std::int64_t> selectedIndex;
    for (auto& photo : archive->photos) {
        if (!pathExists(photo.path)) {
            archive->missingPhotos.push_back(std::move(photo));
            continue;
        }
        if (!selectedIndex && selectedPath && photo.path == *selectedPath) {
            selectedIndex = static_cast<std::int64_t>(kept.size());
        }
        kept.push_back(std::move(photo));
    }
    archive->photos = std::move(kept);
    archive->selectedIndex = selectedIndex;
    return archive;
}

// Gives nullopt when there is no file or load would accept it. Otherwise the file is moved, also
// when it could not be read, and the result is the path moveAside gives. Getting `file` itself
// back means the move failed.
std::optional<std::filesystem::path> WorkspaceArchive::setAsideIfUnusable(const std::filesystem::path& file) {
    const platform::FileRead read = platform::readFile(file, maxFileBytes);
    if (read.status == platform::ReadStatus::missing) return std::nullopt;
    if (read.status == platform::ReadStatus::ok) {
        const std::optional<WorkspaceArchive> archive = decode(read.bytes);
        if (archive && archive->version == currentVersion) return std::nullopt;
    }
    try {
        return platform::moveAside(file);
    } catch (const std::filesystem::filesystem_error&) {
        // It stays where it is; the model then writes nothing over it.
        return file;
    }
}

bool WorkspaceArchive::save(const WorkspaceArchive& archive, const std::filesystem::path& file) {
    // Encoding comes first, so an archive that cannot be written as JSON leaves the folder and the
    // old file untouched.
    auto text = archive.encode();
    if (!text) return false;
    std::error_code ignored;
    // An error here is left to the write below, which fails in its turn if the folder is not
    // there.
    std::filesystem::create_directories(file.parent_path(), ignored);
    try {
        platform::writeFixedFileAtomically(file, *text);
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        // The old file stays; the next save tries again.
        return false;
    }
}

void WorkspaceArchive::remove(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

int WorkspaceArchive::removeStaleTemporaries(const std::filesystem::path& file) {
    const std::string prefix = "." + file.filename().string() + ".";
    std::error_code error;
    std::filesystem::directory_iterator entries(file.parent_path(), error);
    if (error) return 0;
    // Paths are gathered first and removed after the walk, since it is unspecified whether a
    // directory iterator notices changes made while it runs.
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || !platform::isOwnTemporaryName(name)) continue;
        // is_regular_file follows links, so a link to a regular file has to be ruled out
        // separately.
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        stale.push_back(entry.path());
    }
    int removed = 0;
    for (const auto& path : stale) {
        if (std::filesystem::remove(path, error)) ++removed;
    }
    return removed;
}

// For the same standardized path the entry in `next` wins. Older photographs are appended at the
// end, so the selected index of `next` still points at the same one.
WorkspaceArchive WorkspaceArchive::mergingPrevious(WorkspaceArchive next,
                                                   const std::optional<WorkspaceArchive>& previous) {
    if (!previous) return next;
    std::set<std::string> present;
    for (const auto& photo : next.photos) present.insert(session::standardizedPath(photo.path));
    // The set is not extended while appending: duplicates within the previous archive all stay.
    for (const auto& photo : previous->photos) {
        if (present.count(session::standardizedPath(photo.path)) == 0) next.photos.push_back(photo);
    }
    return next;
}

bool WorkspaceArchive::isTemporary(const std::filesystem::path& file,
                                   const std::vector<std::filesystem::path>& ownFolders) {
    const std::string path = session::standardizedPath(file);
    for (const auto& own : ownFolders) {
        if (own.empty()) continue;
        const std::string folder = session::standardizedPath(own);
        // On macOS "/tmp" and "/var" are links into "/private", so a file can come under either
        // spelling: the folder "/tmp/x" also covers "/private/tmp/x/a.jpg".
        if (liesIn(path, folder) || liesIn(path, "/private" + folder)) return true;
    }
    std::string system = session::standardizedPath(systemTemporaryFolder());
    // The closing slash makes the prefix below match only at the start of a name directly in this
    // folder.
    if (system.empty() || system.back() != '/') system += '/';
    return path.starts_with(system + "zorvika-") || path.find("/T/zorvika-") != std::string::npos;
}

std::filesystem::path WorkspaceArchive::systemTemporaryFolder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

int WorkspaceArchive::unsavedEditCount() const {
    int count = 0;
    // Counts a photograph that is edited and not saved. Those in `missingPhotos` are not included.
    for (const auto& photo : photos) count += photo.isEdited && !photo.isSaved ? 1 : 0;
    return count;
}

}  // namespace zr::workspace
