#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zr::imaging {

// How one sample is stored. Unsigned integers are unorm (0 .. max maps to 0 .. 1); F16 is
// IEEE half precision.
enum class SampleType { U8, U16, F16, F32 };

// Which channels a pixel holds, in memory order. Missing channels read 0, a missing alpha
// reads 1; grey is spread over red, green and blue.
enum class ChannelLayout { R, RG, RGB, RGBA, Gray, GrayAlpha };

// The formats in which pixels are rendered, read back and materialised. Each keeps exactly
// what it can hold: 8- and 16-bit formats are unorm (clamped to 0 .. 1 and rounded as
// round(v * max)), half formats keep half precision and range, R and RG formats drop blue
// and alpha (reading them back gives 0 and 1).
enum class PixelFormat {
    RGBAf,    // 4 x float32
    RGBAh,    // 4 x half
    RGBA8,    // 4 x uint8 unorm
    RGBA16,   // 4 x uint16 unorm
    R8,       // 1 x uint8 unorm
    RG8,      // 2 x uint8 unorm
    R16F,     // 1 x half
    RG16F,    // 2 x half
    RGBA16F,  // 4 x half (texture name of RGBAh)
    RGBA32F,  // 4 x float32 (texture name of RGBAf)
};

struct PixelLayout {
    SampleType sample = SampleType::F32;
    ChannelLayout channels = ChannelLayout::RGBA;
    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

PixelLayout layoutOf(PixelFormat format);
int channelCount(ChannelLayout layout);
std::size_t bytesPerSample(SampleType sample);
std::size_t bytesPerPixel(PixelLayout layout);
std::size_t bytesPerPixel(PixelFormat format);
// Unorm formats, which the bitmap destinations of exports clamp.
bool isUnorm(PixelFormat format);
std::string_view formatName(PixelFormat format);

// IEEE half precision, round to nearest even; values beyond the half range become infinity.
std::uint16_t floatToHalf(float value);
float halfToFloat(std::uint16_t value);
// Bulk forms; they use the processor's conversion instructions where it has them.
void floatToHalf(const float* in, std::uint16_t* out, std::size_t count);
void halfToFloat(const std::uint16_t* in, float* out, std::size_t count);
// Rounds values to the nearest half in place (what storing in a half format keeps).
void roundToHalf(float* values, std::size_t count);
// Pixels of one or two halves (R16F, RG16F) as RGBA floats: the halves converted as above,
// missing green and blue 0, alpha 1; `pixels` × `channels` halves in, 4 × `pixels` floats out.
void halvesToRGBA(const std::uint16_t* in, int channels, float* out, std::size_t pixels);

}  // namespace zr::imaging
