/*
 * Records this process's PID in a file and later removes the file if it still holds exactly that;
 * both methods keep the folder open and look the name up relative to it, so a check and the step
 * after it concern the same folder.
 */
#include "app/PidFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/FileDescriptor.h"
#include "platform/Files.h"
#include "platform/SystemLog.h"

namespace zr::app {

void PidFile::writeOwnPID() {
    const std::filesystem::path folderPath = file_.parent_path();
    std::filesystem::create_directories(folderPath);
    platform::FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throw std::filesystem::filesystem_error("cannot open the folder", folderPath,
                                                std::error_code(errno, std::generic_category()));
    const std::string name = file_.filename().string();
    struct stat found {};
    // The check looks at the name itself, not a link's target, and serves only the log: the write
    // below is the same either way.
    if (::fstatat(folder.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(found.st_mode))
        platform::systemLog("the PID file " + file_.string() + " was a symbolic link: replaced, not written through");
    // Renamed into place in the folder itself: a link at the name, however late it appears, is
    // replaced and never written through.
    platform::AtomicWriteOptions options;
    options.folder = folder.get();
    const std::string pid = std::to_string(::getpid()) + "\n";
    platform::writeFileAtomically(file_, [&pid](platform::FileSink& sink) { sink.write(pid); }, options);
}

void PidFile::removeIfOwn() {
    platform::FileDescriptor folder(::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Unlike writing, removal reports nothing: a folder or file that cannot be opened or read is
    // simply left.
    if (folder.get() < 0) return;
    const std::string name = file_.filename().string();
    platform::FileDescriptor fd(platform::openRegularFileAt(folder.get(), name));
    if (fd.get() < 0) return;
    char bytes[64];
    ssize_t got;
    do {
        got = ::read(fd.get(), bytes, sizeof bytes);
    } while (got < 0 && errno == EINTR);
    // The whole content has to match: process 4242 removes "4242\n" but leaves "42420\n", "4242"
    // without the newline and an empty file.
    if (got <= 0 || std::string(bytes, static_cast<std::size_t>(got)) != std::to_string(::getpid()) + "\n") return;
    ::unlinkat(folder.get(), name.c_str(), 0);
}

}  // namespace zr::app
