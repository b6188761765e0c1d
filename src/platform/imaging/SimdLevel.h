#pragma once
// The vector instruction sets the pixel loops are compiled for, and the one they use: the best
// the processor offers, unless tests cap it so that every shipped path runs on one machine.
#include <optional>
#include <string_view>

namespace zr::imaging {

enum class SimdLevel { plain, avx2, avx512 };

// What the processor offers (avx2 counts only with FMA and F16C; avx512 needs F, VL, BW, DQ).
SimdLevel detectedSimdLevel();
// The level the loops take: the detected one, or lower when capped.
SimdLevel simdLevel();
// Caps the level (nothing lifts the cap); returns the cap that was in place. Tests only.
std::optional<SimdLevel> capSimdLevel(std::optional<SimdLevel> cap);

const char* simdLevelName(SimdLevel level);
std::optional<SimdLevel> simdLevelNamed(std::string_view name);

}  // namespace zr::imaging
