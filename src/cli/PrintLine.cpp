/*
 * Turns a message into one line by escaping its control characters first and adding the newline
 * afterwards, so the only raw newline is the one that ends the line.
 */
#include "cli/PrintLine.h"

#include <cstdio>

namespace zr::cli {

std::string escapedControls(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and get escaped as
        // controls.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            escaped += "\\x";
            // High half, then low half: 0x1B becomes "\x1b".
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        }
    }
    return escaped;
}

PrintLine standardOutputLines() {
    return [](const std::string& line) {
        std::string text = escapedControls(line) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    };
}

}  // namespace zr::cli
