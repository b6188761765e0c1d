#pragma once
// Cutting user text at whole characters (extended grapheme clusters), measured as the feedback
// service and the archive measure it.
#include <cstddef>
#include <string>
#include <string_view>

namespace zr::feedback {

// The number of UTF-16 code units of UTF-8 text.
std::size_t utf16Length(std::string_view text);

// The longest prefix of whole characters whose UTF-16 length is at most `limit`; the text
// itself when it fits.
std::string clipUTF16(std::string_view text, std::size_t limit);

// The longest prefix of whole characters of at most `limit` UTF-8 bytes.
std::string clipUTF8Bytes(std::string_view text, std::size_t limit);

// A file name split at its last full stop: the extension is what follows it, empty when there
// is no full stop, when it ends the name, or when it only starts the name (".profile").
struct SplitFileName {
    std::string stem;
    std::string extension;
};
SplitFileName splitFileName(std::string_view name);

}  // namespace zr::feedback
