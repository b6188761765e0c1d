#pragma once
// Why a session file could not be written; the text is what the command line prints.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/ErrorIdentity.h"

namespace zr::host {

class SessionFileError : public std::runtime_error, public platform::ErrorIdentity {
public:
    using std::runtime_error::runtime_error;

    static constexpr const char* domain = "ZorvikaDavurod.SessionFileError";
    std::string errorDomain() const override { return domain; }
    long long errorCode() const override { return 1; }
    std::string userMessage() const override { return what(); }

    // "<what> <path>: <the system's reason>", e.g. "cannot write /…/request.json: No space left on device".
    static SessionFileError fromFilesystem(const std::string& what, const std::filesystem::filesystem_error& error);
};

}  // namespace zr::host
