#pragma once
// Where the verbs' lines go: standard output in the program, a list in tests.
#include <functional>
#include <string>

namespace zr::cli {

// Writes one message; the newline is added by the receiver.
using PrintLine = std::function<void(const std::string& line)>;

// The line and its newline on standard output in one write. Control characters inside the
// line (from a file name or a message) are written escaped, so one message is one line.
PrintLine standardOutputLines();

// The text with control characters (below U+0020, and U+007F) escaped: "\n", "\r", "\t",
// others as "\xHH". Everything else is kept as it is.
std::string escapedControls(const std::string& text);

}  // namespace zr::cli
