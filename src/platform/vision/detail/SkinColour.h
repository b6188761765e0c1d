#pragma once
// The standard skin colour, in sRGB 8-bit: the chroma box of YCbCr that holds skin under
// ordinary light, of any complexion. Used before a photograph's own skin model exists.
#include <cstdint>

namespace zr::vision::detail {

inline float luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b);
}

// `gain` brings a face's pixels to the exposure the box was drawn for (see skinExposureGain);
// values then pass 255 rather than clip, so a bright spot keeps its hue.
inline bool isSkinColour(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, float gain = 1) {
    const float r = gain * float(r8), g = gain * float(g8), b = gain * float(b8);
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    const float cr = 128 + 0.5f * r - 0.4187f * g - 0.0813f * b;
    const float cb = 128 - 0.1687f * r - 0.3313f * g + 0.5f * b;
    return y > 40 && cr >= 135 && cr <= 180 && cb >= 80 && cb <= 130 && r > b;
}

// The gain that brings a face whose skin has median luminance `median` (sRGB, 0 … 255) to the
// level of the box above: none for light skin, at most 8 (below a median of about 18 the hue
// of 8-bit pixels is mostly noise).
inline float skinExposureGain(float median) {
    constexpr float kLightSkin = 150, kMostGain = 8;
    if (!(median > 0)) return kMostGain;
    return median >= kLightSkin ? 1.0f : (kLightSkin / median < kMostGain ? kLightSkin / median : kMostGain);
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
