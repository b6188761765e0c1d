#pragma once
// Where the verbs' lines go: standard output in the program, a list in tests.
#include <functional>
#include <string>

namespace zr::cli {

// Writes one message; the newline is added by the receiver.
using PrintLine = std::function<void(const std::string& line)>;

// The line and its newline on standard output in one write.
PrintLine standardOutputLines();

}  // namespace zr::cli
