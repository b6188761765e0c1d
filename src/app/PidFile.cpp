#include "app/PidFile.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/Files.h"

namespace zr::app {

void PidFile::writeOwnPID() {
    std::filesystem::create_directories(file_.parent_path());
    platform::writeFileAtomically(file_, std::to_string(::getpid()) + "\n");
}

void PidFile::removeIfOwn() {
    platform::FileRead read = platform::readFile(file_, 64);
    if (read.status != platform::ReadStatus::ok) return;
    if (read.bytes != std::to_string(::getpid()) + "\n") return;
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

}  // namespace zr::app
