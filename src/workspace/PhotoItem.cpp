/*
 * Converts a photograph's origin to and from its stored text, and decides file identity, which
 * settings count as its own and whether an opening failure still applies. The functions depend
 * only on the item's fields, their arguments and, for identity, the file system.
 */
#include "workspace/PhotoItem.h"

#include <sys/stat.h>

#include "session/StandardizedPath.h"

namespace zr::workspace {
namespace {

// Archives hold these exact strings; changing one would make origins stored earlier read as none.
constexpr std::string_view addedRaw = "added";
constexpr std::string_view editInPlaceRaw = "editInPlace";

// The file itself, not what a link points to.
std::optional<struct stat> fileStatus(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

}  // namespace

std::string_view PhotoItem::rawValue(Origin origin) {
    return origin == Origin::editInPlace ? editInPlaceRaw : addedRaw;
}

std::optional<PhotoItem::Origin> PhotoItem::originFromRaw(std::string_view raw) {
    if (raw == addedRaw) return Origin::added;
    if (raw == editInPlaceRaw) return Origin::editInPlace;
    return std::nullopt;
}

bool PhotoItem::isSameFile(const std::filesystem::path& other) const {
    auto mine = fileStatus(url);
    auto theirs = fileStatus(other);
    // An inode number is unique only within its device, so both are compared. Two hard links to
    // one file therefore count as the same photograph.
    if (mine && theirs) return mine->st_dev == theirs->st_dev && mine->st_ino == theirs->st_ino;
    return session::standardizedPath(url) == session::standardizedPath(other);
}

std::optional<settings::DavurodSettings> PhotoItem::ownSettings(
    const std::optional<settings::DavurodSettings>& candidate) const {
    // Before the first save, all-off settings are a real choice and pass through unchanged.
    if (!isSaved || !candidate) return candidate;
    static const settings::DavurodSettings allOff = settings::DavurodSettings::makeAllOff();
    if (candidate->isEqual(allOff)) return std::nullopt;
    return candidate;
}

bool OpenFailure::appliesTo(const std::optional<QUuid>& selected, bool sessionOpen, bool opening) const {
    return selected && *selected == photo && !sessionOpen && !opening;
}

}  // namespace zr::workspace
