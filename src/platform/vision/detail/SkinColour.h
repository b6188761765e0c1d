#pragma once
// The standard skin colour, in sRGB 8-bit: the chroma box of YCbCr that holds skin under
// ordinary light, of any complexion. Used before a photograph's own skin model exists.
#include <cstdint>

namespace zr::vision::detail {

inline bool isSkinColour(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const float r = r8, g = g8, b = b8;
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float cr = 128 + 0.5f * r - 0.4187f * g - 0.0813f * b;
    const float cb = 128 - 0.1687f * r - 0.3313f * g + 0.5f * b;
    return y > 40 && cr >= 135 && cr <= 180 && cb >= 80 && cb <= 130 && r > b;
}

// The analysis's standard skin model in Lab (L = L*/100, a = a*/255, b = b*/255): mean
// (0.045, 0.05) with its inverse covariance; a colour counts as skin within Mahalanobis
// distance 3.6 (wood and coffee crema lie beyond 4.4, warm-lit skin at 3.4, neutral-lit skin
// of any darkness within 1), with a* and b* of at least 5 each, since the model reaches
// neutral grey. The matte's seeds and its 20 % rule use this, stricter, test.
bool isStandardSkin(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Chroma distance from grey, for telling monochrome photographs.
inline float chroma(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const float r = r8, g = g8, b = b8;
    const float cr = 0.5f * r - 0.4187f * g - 0.0813f * b;
    const float cb = -0.1687f * r - 0.3313f * g + 0.5f * b;
    return (cr < 0 ? -cr : cr) + (cb < 0 ? -cb : cb);
}

}  // namespace zr::vision::detail
