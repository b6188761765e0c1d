#pragma once
// The strict .cube reader: exactly one shape of file, a 3D table of 2...65 entries per axis
// with the domain 0...1 and finite values. Every look that renders is read by it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "looks/LookCubeError.h"

namespace zr::looks {

struct LookCube {
    std::optional<std::string> title;  // the last TITLE
    int size = 0;                      // entries per axis
    std::vector<float> values;         // 3·size³, red fastest
};

// Files above 128 MiB are refused before they are read.
inline constexpr std::size_t maxLookCubeBytes = 134'217'728;

// Throws LookCubeError.
LookCube readLookCube(const std::filesystem::path& file);
LookCube parseLookCube(std::string_view bytes);

// The lines of a text one at a time, split at LF, CR and CR LF (one separator), empty lines
// kept: a file of blank lines costs nothing beyond its bytes.
class CubeLineCursor {
public:
    explicit CubeLineCursor(std::string_view text) : text_(text) {}
    // The next line, or nothing after the last (the text after the last separator, even empty).
    std::optional<std::string_view> next();

private:
    std::string_view text_;
    std::size_t position_ = 0;
    bool done_ = false;
};

// Lines split at LF, CR and CR LF (one separator), empty lines kept.
std::vector<std::string_view> splitCubeLines(std::string_view text);
// The title from the text after "TITLE": trimmed, and without its quotes when quoted.
std::string parseCubeTitle(std::string_view text);

}  // namespace zr::looks
