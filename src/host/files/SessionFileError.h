#pragma once
// Why a session file could not be written; the text is what the command line prints.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zr::host {

class SessionFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // "<what> <path>: <the system's reason>", e.g. "cannot write /…/request.json: No space left on device".
    static SessionFileError fromFilesystem(const std::string& what, const std::filesystem::filesystem_error& error);
};

}  // namespace zr::host
