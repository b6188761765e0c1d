/*
 * Describes each pixel format as a sample type plus a channel layout, from which sizes and the
 * unorm test are derived, and converts between float and half precision. Single values go through
 * the compiler's half type. The bulk functions ask for the processor level once per call, then
 * hand the array to a vector loop or convert value by value. Vector loops handle whole groups
 * only; the remainder goes through the single-value functions, either in the loop's own function
 * or, for the RGBA expansion, in its caller.
 */
#include "platform/imaging/PixelFormat.h"

#include <immintrin.h>

#include <cstring>

#include "platform/imaging/SimdLevel.h"

namespace zr::imaging {

PixelLayout layoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::RGBAf:
        case PixelFormat::RGBA32F:
            return {SampleType::F32, ChannelLayout::RGBA};
        case PixelFormat::RGBAh:
        case PixelFormat::RGBA16F:
            return {SampleType::F16, ChannelLayout::RGBA};
        case PixelFormat::RGBA8:
            return {SampleType::U8, ChannelLayout::RGBA};
        case PixelFormat::RGBA16:
            return {SampleType::U16, ChannelLayout::RGBA};
        case PixelFormat::R8:
            return {SampleType::U8, ChannelLayout::R};
        case PixelFormat::RG8:
            return {SampleType::U8, ChannelLayout::RG};
        case PixelFormat::R16F:
            return {SampleType::F16, ChannelLayout::R};
        case PixelFormat::RG16F:
            return {SampleType::F16, ChannelLayout::RG};
    }
    // Reached only by a value outside the enumerators. The default layout is four float32
    // channels, 16 bytes per pixel, the largest size any format has here.
    return {};
}

int channelCount(ChannelLayout layout) {
    switch (layout) {
        case ChannelLayout::R:
        case ChannelLayout::Gray:
            return 1;
        case ChannelLayout::RG:
        case ChannelLayout::GrayAlpha:
            return 2;
        case ChannelLayout::RGB:
            return 3;
        case ChannelLayout::RGBA:
            return 4;
    }
    return 4;
}

std::size_t bytesPerSample(SampleType sample) {
    switch (sample) {
        case SampleType::U8:
            return 1;
        case SampleType::U16:
        case SampleType::F16:
            return 2;
        case SampleType::F32:
            return 4;
    }
    return 4;
}

// RG16F, for example, has 2 bytes per sample and 2 channels, so 4 bytes per pixel; RGBAf has 4 × 4
// = 16.
std::size_t bytesPerPixel(PixelLayout layout) { return bytesPerSample(layout.sample) * channelCount(layout.channels); }
std::size_t bytesPerPixel(PixelFormat format) { return bytesPerPixel(layoutOf(format)); }

// Decided by sample type, not size: U16 and F16 both take 2 bytes, but only U16 is unorm.
bool isUnorm(PixelFormat format) {
    SampleType s = layoutOf(format).sample;
    return s == SampleType::U8 || s == SampleType::U16;
}

// The views point at string literals, so they stay valid for the whole run. Formats that share a
// layout, such as RGBAh and RGBA16F, still keep separate names.
std::string_view formatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::RGBAf:
            return "RGBAf";
        case PixelFormat::RGBAh:
            return "RGBAh";
        case PixelFormat::RGBA8:
            return "RGBA8";
        case PixelFormat::RGBA16:
            return "RGBA16";
        case PixelFormat::R8:
            return "R8";
        case PixelFormat::RG8:
            return "RG8";
        case PixelFormat::R16F:
            return "R16F";
        case PixelFormat::RG16F:
            return "RG16F";
        case PixelFormat::RGBA16F:
            return "RGBA16F";
        case PixelFormat::RGBA32F:
            return "RGBA32F";
    }
    return "?";
}

std::uint16_t floatToHalf(float value) {
    _Float16 h = static_cast<_Float16>(value);
    std::uint16_t bits;
    // Copying the bytes gives the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &h, 2);
    return bits;
}

float halfToFloat(std::uint16_t value) {
    _Float16 h;
    std::memcpy(&h, &value, 2);
    return static_cast<float>(h);
}

namespace {

bool hasF16C() {
    // F16C comes with every processor of the avx2 level.
    return simdLevel() >= SimdLevel::avx2;
}

// The target attribute lets the compiler emit AVX and F16C instructions here whatever the rest of
// the file is built for. Call it only after hasF16C() has returned true; a processor without them
// would stop on an illegal instruction.
__attribute__((target("avx,f16c"))) void floatToHalfF16C(const float* in, std::uint16_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_loadu_ps(in + i);
        // The rounding is fixed in the instruction, so the thread's current rounding mode has no
        // effect. Ties go to even: 1 + 2^-11, halfway between two halves, becomes 1.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    // With n = 20 the vector loop stops at i = 16 and the last four values are converted here, so
    // nothing is read or written past the arrays.
    for (; i < n; ++i) out[i] = floatToHalf(in[i]);
}

__attribute__((target("avx,f16c"))) void halfToFloatF16C(const std::uint16_t* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(v));
    }
    for (; i < n; ++i) out[i] = halfToFloat(in[i]);
}

__attribute__((target("avx,f16c"))) void roundToHalfF16C(float* v, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 x = _mm256_loadu_ps(v + i);
        // Working in place is fine because all eight values are loaded before any is stored. 0.1
        // comes back as 0.0999755859375, and 70000 as infinity.
        _mm256_storeu_ps(v + i, _mm256_cvtph_ps(_mm256_cvtps_ph(x, _MM_FROUND_TO_NEAREST_INT)));
    }
    for (; i < n; ++i) v[i] = halfToFloat(floatToHalf(v[i]));
}

// Eight pixels of one half each, or four of two, converted together and spread to RGBA with
// 0 and 1 filled in by unpacking against constant pairs: no floats stored between.
__attribute__((target("avx,f16c"))) std::size_t halvesToRGBAF16C(const std::uint16_t* in, int channels, float* out,
                                                                 std::size_t pixels) {
    // Seen as doubles, each 0, 1 pair is a single element, so one unpack appends blue and alpha
    // together.
    const __m256d zeroOne = _mm256_castps_pd(_mm256_setr_ps(0, 1, 0, 1, 0, 1, 0, 1));
    std::size_t i = 0;
    if (channels == 1) {
        for (; i + 8 <= pixels; i += 8, out += 32) {
            const __m256 v = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
            // Unpacking works within each 128-bit half of the register, so pixels come out of
            // order: low holds v0 0 v1 0 | v4 0 v5 0, and high holds v2 0 v3 0 | v6 0 v7 0.
            const __m256d low = _mm256_castps_pd(_mm256_unpacklo_ps(v, _mm256_setzero_ps()));
            const __m256d high = _mm256_castps_pd(_mm256_unpackhi_ps(v, _mm256_setzero_ps()));
            // The digits name the pixels held: p04 is v0 0 0 1 | v4 0 0 1.
            const __m256 p04 = _mm256_castpd_ps(_mm256_unpacklo_pd(low, zeroOne));
            const __m256 p15 = _mm256_castpd_ps(_mm256_unpackhi_pd(low, zeroOne));
            const __m256 p26 = _mm256_castpd_ps(_mm256_unpacklo_pd(high, zeroOne));
            const __m256 p37 = _mm256_castpd_ps(_mm256_unpackhi_pd(high, zeroOne));
            // Restores pixel order: 0x20 joins the lower halves of both inputs (pixels 0 and 1),
            // 0x31 the upper ones (pixels 4 and 5).
            _mm256_storeu_ps(out, _mm256_permute2f128_ps(p04, p15, 0x20));
            _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(p26, p37, 0x20));
            _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(p04, p15, 0x31));
            _mm256_storeu_ps(out + 24, _mm256_permute2f128_ps(p26, p37, 0x31));
        }
    } else {
        for (; i + 4 <= pixels; i += 4, out += 16) {
            // Eight halves are four red-green pairs, and each pair moves as one double: p02
            // becomes r0 g0 0 1 | r2 g2 0 1.
            const __m256d v =
                _mm256_castps_pd(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i))));
            const __m256 p02 = _mm256_castpd_ps(_mm256_unpacklo_pd(v, zeroOne));
            const __m256 p13 = _mm256_castpd_ps(_mm256_unpackhi_pd(v, zeroOne));
            _mm256_storeu_ps(out, _mm256_permute2f128_ps(p02, p13, 0x20));
            _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(p02, p13, 0x31));
        }
    }
    // Pixels finished, a multiple of 8 or 4. The caller must carry on from here, as out was
    // advanced only in this function's copy.
    return i;
}

}  // namespace

void floatToHalf(const float* in, std::uint16_t* out, std::size_t count) {
    if (hasF16C()) return floatToHalfF16C(in, out, count);
    for (std::size_t i = 0; i < count; ++i) out[i] = floatToHalf(in[i]);
}

void halfToFloat(const std::uint16_t* in, float* out, std::size_t count) {
    if (hasF16C()) return halfToFloatF16C(in, out, count);
    for (std::size_t i = 0; i < count; ++i) out[i] = halfToFloat(in[i]);
}

void roundToHalf(float* values, std::size_t count) {
    if (hasF16C()) return roundToHalfF16C(values, count);
    for (std::size_t i = 0; i < count; ++i) values[i] = halfToFloat(floatToHalf(values[i]));
}

void halvesToRGBA(const std::uint16_t* in, int channels, float* out, std::size_t pixels) {
    // Without F16C nothing is done yet and the loop below takes every pixel. With it, 10
    // one-channel pixels give done = 8, so out moves on 32 floats and pixels 8 and 9 remain.
    const std::size_t done = hasF16C() ? halvesToRGBAF16C(in, channels, out, pixels) : 0;
    out += 4 * done;
    for (std::size_t i = done; i < pixels; ++i, out += 4) {
        out[0] = halfToFloat(in[std::size_t(channels) * i]);
        out[1] = channels == 2 ? halfToFloat(in[2 * i + 1]) : 0.0f;
        out[2] = 0.0f;
        out[3] = 1.0f;
    }
}

}  // namespace zr::imaging
