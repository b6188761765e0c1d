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

std::size_t bytesPerPixel(PixelLayout layout) { return bytesPerSample(layout.sample) * channelCount(layout.channels); }
std::size_t bytesPerPixel(PixelFormat format) { return bytesPerPixel(layoutOf(format)); }

bool isUnorm(PixelFormat format) {
    SampleType s = layoutOf(format).sample;
    return s == SampleType::U8 || s == SampleType::U16;
}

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

__attribute__((target("avx,f16c"))) void floatToHalfF16C(const float* in, std::uint16_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_loadu_ps(in + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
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
        _mm256_storeu_ps(v + i, _mm256_cvtph_ps(_mm256_cvtps_ph(x, _MM_FROUND_TO_NEAREST_INT)));
    }
    for (; i < n; ++i) v[i] = halfToFloat(floatToHalf(v[i]));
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

}  // namespace zr::imaging
