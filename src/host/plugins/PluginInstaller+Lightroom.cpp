/*
 * Installs, checks, refreshes and cleans up the Lightroom plug-in folder. An installation builds a
 * full copy in a uniquely named staging folder beside the installed one, adds version and checksum
 * markers, and then exchanges the two. The refresh check later compares those markers with the
 * application version and the current payload. Installation and cleanup take the same file lock,
 * and cleanup deletes only names shaped like a staging folder.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/plugins/PayloadChecksum.h"
#include "host/plugins/PluginInstaller.h"
#include "host/plugins/detail/FolderListing.h"
#include "platform/Files.h"
#include "platform/Uuid.h"

namespace zr::host::plugins {
namespace {

namespace fs = std::filesystem;

// The closing dot matters: the lock file's name goes on with "-install.lock" after "lrplugin", so
// it does not match this prefix and cleanup leaves it alone.
constexpr std::string_view stagingPrefix = ".ZorvikaDavurodAI.lrplugin.";
// 32 hexadecimal digits and four hyphens.
constexpr std::size_t uuidTextLength = 36;

// Held while an installation works in the modules folder, so that clearing what a killed
// installation left never takes the staging folder of one that is running. The kernel lets go
// of it when its holder dies.
class ModulesFolderLock {
public:
    // Waits until another holder lets go. O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile, which would otherwise hold the lock for as long as they ran.
    explicit ModulesFolderLock(const fs::path& modulesFolder)
        : fd_(::open((modulesFolder / ".ZorvikaDavurodAI.lrplugin-install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                     0600)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            // A signal only interrupted the wait, so ask again; any other error gives up and
            // leaves held() false.
            if (errno == EINTR) continue;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~ModulesFolderLock() {
        // Closing the descriptor releases the lock. The lock file itself stays for the next
        // holder.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    ModulesFolderLock(const ModulesFolderLock&) = delete;
    ModulesFolderLock& operator=(const ModulesFolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

[[noreturn]] void throwSystemError(const char* what, const fs::path& from, const fs::path& to, int error) {
    throw fs::filesystem_error(what, from, to, std::error_code(error, std::generic_category()));
}

// Puts `staging` in the place of `installed` in one step; afterwards `staging` holds the old
// copy, if there was one.
void swapIntoPlace(const fs::path& staging, const fs::path& installed) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) return;
    const int exchangeError = errno;
    // An exchange needs both names to exist, so a first installation arrives here and a plain
    // rename is enough.
    if (exchangeError == ENOENT) {
        if (::rename(staging.c_str(), installed.c_str()) != 0)
            throwSystemError("cannot move the plug-in into place", staging, installed, errno);
        return;
    }
    // These two codes mean that the exchange itself is not supported, which the renames below can
    // work around. Any other error would hit them as well.
    if (exchangeError != EINVAL && exchangeError != ENOSYS)
        throwSystemError("cannot swap the plug-in into place", staging, installed, exchangeError);
    // A file system without exchange: two renames, the old copy parked under a staging name.
    const fs::path parked = installed.parent_path() / (std::string(stagingPrefix) + platform::makeUUIDText());
    // The old copy has to leave first, because a rename cannot replace a folder that has files in
    // it.
    if (::rename(installed.c_str(), parked.c_str()) != 0)
        throwSystemError("cannot move the old plug-in aside", installed, parked, errno);
    if (::rename(staging.c_str(), installed.c_str()) != 0) {
        // Saved before the old copy is put back, since that rename may overwrite errno.
        const int error = errno;
        ::rename(parked.c_str(), installed.c_str());
        throwSystemError("cannot move the plug-in into place", staging, installed, error);
    }
    ::rename(parked.c_str(), staging.c_str());
}

}  // namespace

bool PluginInstaller::isLightroomClassicInstalled() const {
    std::error_code error;
    return fs::exists(roots_.applications / "Adobe Lightroom Classic/Adobe Lightroom Classic.app", error);
}

// Nullopt means not installed, while "0" stands for a copy whose version cannot be read; callers
// treat the two differently.
std::optional<std::string> PluginInstaller::installedLightroomPluginVersion() const {
    std::error_code error;
    const fs::path installed = installedLightroomFolder();
    if (!fs::exists(installed, error)) return std::nullopt;
    const auto marker = detail::readSmallText(installed / ".zorvika-version");
    // Without a readable marker the copy always counts as outdated.
    return marker ? trimmedText(*marker) : std::string("0");
}

void PluginInstaller::installLightroomPlugin() const {
    const fs::path modules = lightroomModulesFolder();
    fs::create_directories(modules);
    // Taken before the staging folder exists, so a cleanup holding the lock cannot come upon it
    // half filled.
    ModulesFolderLock lock(modules);
    // Staging sits in the modules folder itself because a rename works only within one file
    // system.
    const fs::path staging = modules / (std::string(stagingPrefix) + platform::makeUUIDText());
    try {
        detail::copyFolder(lightroomPayloadFolder(), staging);
        // Both markers are written before the swap, so they appear under the installed name
        // together with the files they describe.
        platform::writeFileAtomically(staging / ".zorvika-version", appVersion_);
        if (const auto checksum = payloadChecksum(lightroomPayloadFolder()))
            platform::writeFileAtomically(staging / ".zorvika-checksum", *checksum);
        swapIntoPlace(staging, installedLightroomFolder());
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
    // The staging name now holds the old copy, if there was one.
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

bool PluginInstaller::lightroomPluginNeedsRefresh() const {
    const auto installed = installedLightroomPluginVersion();
    // A plug-in that is not there is not outdated: a refresh must not install what the user has
    // not asked for.
    if (!installed) return false;
    if (*installed != appVersion_) return true;
    const auto marker = detail::readSmallText(installedLightroomFolder() / ".zorvika-checksum");
    const auto recorded = marker ? std::optional<std::string>(trimmedText(*marker)) : std::nullopt;
    // Compares optionals: a missing marker against a known checksum asks for a refresh, but two
    // missing values are equal and do not.
    return recorded != payloadChecksum(lightroomPayloadFolder());
}

int PluginInstaller::removeAbandonedLightroomStaging() const {
    const fs::path modules = lightroomModulesFolder();
    std::error_code error;
    // Checked before locking, because the lock file can only be created inside an existing folder.
    if (!fs::is_directory(modules, error)) return 0;
    ModulesFolderLock lock(modules);
    if (!lock.held()) return 0;
    int removed = 0;
    for (const std::string& name : detail::namesIn(modules)) {
        // The prefix has 27 characters, so only names of exactly 27 + 36 = 63 characters qualify.
        if (!name.starts_with(stagingPrefix) || name.size() != stagingPrefix.size() + uuidTextLength) continue;
        std::error_code ignored;
        // Counts a folder only when something was deleted and no error stopped the deletion
        // halfway.
        if (fs::remove_all(modules / name, ignored) > 0 && !ignored) ++removed;
    }
    return removed;
}

}  // namespace zr::host::plugins
