#pragma once
// The colour profile as output files carry it.
#include <cstdint>
#include <vector>

namespace zr::engine {

// The profile rebuilt through LittleCMS: the same colours with a header and tags in the form
// every reader takes (libpng refuses a PCS illuminant other than D50, which editing software
// writes into wide-gamut profiles), and a profile ID that matches its bytes. Empty for empty
// input; empty, with a log line, when LittleCMS cannot read it.
std::vector<std::uint8_t> embeddableProfile(const std::vector<std::uint8_t>& icc);

}  // namespace zr::engine
