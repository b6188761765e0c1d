/*
 * Builds the error text from a filesystem exception; when that carries no path, the text is just
 * "cannot write: No space left on device".
 */
#include "host/files/SessionFileError.h"

namespace zr::host {

SessionFileError SessionFileError::fromFilesystem(const std::string& what,
                                                  const std::filesystem::filesystem_error& error) {
    std::string text = what;
    if (!error.path1().empty()) text += " " + error.path1().string();
    text += ": " + error.code().message();
    return SessionFileError(text);
}

}  // namespace zr::host
