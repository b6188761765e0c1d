#pragma once
// F, the one floor every figure of a run is divided by: decoding the bench portrait and encoding it
// again at quality 95, as Debian's `djpeg` and `cjpeg -quality 95` do with their defaults, best of
// five with the file in the page cache. The same work through libjpeg-turbo's calls is timed
// beside the programs and stands for them when it lands within 5 % of theirs.
#include <filesystem>

namespace zr::bench {

struct Floor {
    double programs = 0;  // djpeg, then cjpeg -quality 95, as two processes: best of five
    double library = 0;   // decodeJpeg, then encodeJpeg at 95 in this process: best of five
    double seconds = 0;   // F: the library's figure when it matches the programs', else theirs
    bool libraryMatches() const;
};

// Measures the floor on `jpeg` (the programs and the library, alternately) and returns it.
Floor measureFloor(const std::filesystem::path& jpeg);

// The floor of this process's run on portrait(): measured on first use and printed with both
// figures, then shared by every ratio the program prints.
const Floor& sharedFloor();

// One line: F, the programs' and the library's figures and whether they match.
void printFloor(const Floor& floor);

}  // namespace zr::bench
