#pragma once
// A folder shared by every user of the machine (mode 1777, as /tmp or a studio's shared drive)
// and symbolic links another user plants in it. The other user is simulated: the link is made
// by this process and given to another user id with lchown, which takes root (as in CI).
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/FileText.h"

namespace zr::test {

// A user id nobody on the machine is.
inline constexpr uid_t otherUser = 4242;

// Creates the folder (and its parents) with the sticky bit and write access for everyone.
inline void makeSharedFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 01777);
}

// Plants `link` → `target` owned by `owner`; false when the owner cannot be given (not root).
inline bool plantLink(const std::filesystem::path& target, const std::filesystem::path& link,
                      uid_t owner = otherUser) {
    std::filesystem::create_symlink(target, link);
    return owner == ::geteuid() || ::lchown(link.c_str(), owner, owner) == 0;
}

// Every entry under the folder with its contents ("" for folders and links), to show that
// nothing in it changed.
inline std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const bool file = entry.is_regular_file() && !entry.is_symlink();
        contents[std::filesystem::relative(entry.path(), folder).string()] = file ? readFileText(entry.path()) : "";
    }
    return contents;
}

}  // namespace zr::test
