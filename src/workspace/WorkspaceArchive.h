#pragma once
// The workspace as it survives a restart: one compact JSON file, "Workspace.json" in the
// application's folder, rewritten while the user works and offered for resumption at the next
// start. Values only; nothing keeps a loaded archive in step with the file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/DavurodSettings.h"
#include "settings/SettingsAdoption.h"
#include "settings/look/LookSettings.h"
#include "workspace/PhotoItem.h"

namespace zr::workspace {

struct WorkspaceArchive {
    struct Photo {
        std::string path;  // the file's path: UTF-8, or the bytes of a name that is not
        PhotoItem::Origin origin = PhotoItem::Origin::added;
        // The photograph's settings as a complete JSON document (stored as Base64 text).
        std::optional<std::string> settingsData;
        std::optional<std::string> presetID;
        // The preset the settings started from, kept while presetID is cleared by a hand edit,
        // so that a resumed photograph still names it (and tells whether it was changed since).
        // The base's settings are stored only when they differ from the photograph's own
        // settings without brush marks and face overrides.
        std::optional<std::string> presetBaseID;
        std::optional<std::string> presetBaseSettingsData;
        bool isEdited = false;
        bool isSaved = false;
        // A sync waiting for a photograph never opened, and where it came from; restored on resume.
        std::optional<settings::SettingsAdoption> pendingAdoption;
        std::optional<std::string> syncOrigin;
        // Read when present, never written by this program and not used on resume.
        std::optional<std::string> host;
        std::optional<std::string> hostBundleID;

        friend bool operator==(const Photo&, const Photo&) = default;

        // What settingsData holds for these settings; none when they cannot be encoded.
        static std::optional<std::string> encodeSettings(const settings::DavurodSettings& settings);
    };

    static constexpr std::int64_t currentVersion = 1;
    static constexpr const char* fileName = "Workspace.json";
    // A larger file (64 MiB or more) is not even decoded.
    static constexpr std::size_t maxFileBytes = 67'108'863;

    std::int64_t version = currentVersion;
    double savedAt = 0;  // seconds since 2001-01-01 00:00:00 UTC
    std::vector<Photo> photos;
    // Entries kept in the file but not shown: photographs that are missing (on a drive not
    // mounted, say), and entries that could not be decoded, as their JSON text. Written back
    // after `photos` until the user lets the previous work go.
    std::vector<Photo> missingPhotos;
    std::vector<std::string> undecodedPhotos;
    std::optional<std::int64_t> selectedIndex;  // position in photos of the selected photograph
    std::optional<looks::LookSettings> shootLook;

    friend bool operator==(const WorkspaceArchive&, const WorkspaceArchive&) = default;

    // "Workspace.json" in the application's folder.
    static std::filesystem::path defaultLocation();
    // A time as savedAt counts it.
    static double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);

    // The archive in the file with the photographs whose paths still exist in `photos` and the
    // selection remapped to them, the others in `missingPhotos`; none when the file is missing,
    // unreadable, too large, malformed or of another version. Never writes.
    static std::optional<WorkspaceArchive> load(const std::filesystem::path& file);
    // The file's text decoded as it stands, without looking at the disk. An entry that cannot
    // be decoded is kept aside in undecodedPhotos; the others are read.
    static std::optional<WorkspaceArchive> decode(std::string_view text);
    // A file that is there but cannot be used (unreadable, too large, malformed, of another
    // version) is renamed "<name>.unreadable" (or "-2", "-3", … beside earlier ones), so that
    // no later write replaces it; the new name, or none when the file is usable or absent.
    static std::optional<std::filesystem::path> setAsideIfUnusable(const std::filesystem::path& file);
    // Compact JSON text; none when the archive cannot be encoded (a non-finite number). A
    // photograph whose path is not UTF-8 cannot be written as JSON and is left out.
    std::optional<std::string> encode() const;

    // Replaces the file atomically, creating its folder; true when written. A failure leaves
    // the old file as it was and is not reported further.
    static bool save(const WorkspaceArchive& archive, const std::filesystem::path& file);
    // Deletes the file; a failure is ignored.
    static void remove(const std::filesystem::path& file);
    // Removes what killed writes of the file left in its folder. Only one instance of the
    // program runs, so at its start no write of the file is in progress. Returns the count.
    static int removeStaleTemporaries(const std::filesystem::path& file);

    // The new archive followed by every photograph of the previous one whose standardised
    // path it does not hold (exact comparison: letter case and composition count).
    static WorkspaceArchive mergingPrevious(WorkspaceArchive next, const std::optional<WorkspaceArchive>& previous);

    // Whether a photograph lies in one of the program's own temporary folders (also behind
    // "/private") or in a folder of ours under a system temporary folder ("zorvika-…" directly
    // in it, or "/T/zorvika-"); such files are not archived, since they will be gone. Anything
    // else in the system's temporary folder (a download unpacked in /tmp) is archived.
    static bool isTemporary(const std::filesystem::path& file, const std::vector<std::filesystem::path>& ownFolders);
    // The system's temporary folder (TMPDIR, else /tmp).
    static std::filesystem::path systemTemporaryFolder();

    // Photographs edited and not saved.
    int unsavedEditCount() const;
};

}  // namespace zr::workspace
