/*
 * Builds validated colour tables, names them by their content, samples them and judges whether
 * they are grey. make is the checked way in: it tests size, count and finiteness, then hashes the
 * values and moves them into a shared constant object. The sampling and greyness functions work on
 * plain value vectors, so a parser can use them before a ColorLUT exists. The last function sorts
 * a look that did not load into an outcome to report.
 */
#include "looks/ColorLUT.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/Sha256.h"

namespace zr::looks {
namespace {

// Shifts fix the byte order whatever the host's own order, so the same table hashes to the same id
// on any machine.
void putLittleEndian(unsigned char* out, std::uint32_t v) {
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

ColorLUT::ColorLUT(int size, LUTSpace space, std::vector<float> values, bool monochrome, std::string contentID)
    : size_(size), space_(space), values_(std::move(values)), monochrome_(monochrome),
      contentID_(std::move(contentID)) {}

std::shared_ptr<const ColorLUT> ColorLUT::make(int size, LUTSpace space, std::vector<float> values, bool monochrome) {
    if (size < 2 || size > 65) return nullptr;
    // For size 33 this demands 3 · 35937 = 107811 numbers. The size check comes first, so the
    // product cannot overflow.
    if (values.size() != 3 * std::size_t(size) * std::size_t(size) * std::size_t(size)) return nullptr;
    if (!allValuesFinite(values)) return nullptr;
    // Must run before the values are moved into the new object, which leaves this vector without
    // them.
    std::string id = computeContentID(size, space, values);
    return std::make_shared<const ColorLUT>(size, space, std::move(values), monochrome, std::move(id));
}

std::string ColorLUT::computeContentID(int size, LUTSpace space, const std::vector<float>& values) {
    platform::Sha256Stream hash;
    hash.add("zrlut1", 6);
    const std::string_view raw = rawValue(space);
    hash.add(raw.data(), raw.size());
    unsigned char word[4];
    putLittleEndian(word, static_cast<std::uint32_t>(size));
    hash.add(word, 4);
    // Values in chunks, each as its little-endian bit pattern.
    std::vector<unsigned char> chunk;
    // A chunk is 16384 bytes, or 4096 values, which spares the hash a call for every number.
    chunk.reserve(4 * 4096);
    for (std::size_t i = 0; i < values.size(); ++i) {
        unsigned char bytes[4];
        putLittleEndian(bytes, std::bit_cast<std::uint32_t>(values[i]));
        chunk.insert(chunk.end(), bytes, bytes + 4);
        if (chunk.size() >= 4 * 4096) {
            hash.add(chunk.data(), chunk.size());
            chunk.clear();
        }
    }
    // Adds the remainder below a full chunk, which is empty when the value count divides evenly by
    // 4096.
    hash.add(chunk.data(), chunk.size());
    // The first 8 bytes name the table.
    return platform::hexText(hash.finish()).substr(0, 16);
}

std::array<float, 3> sampleLookTable(const std::vector<float>& values, int size, const std::array<float, 3>& colour) {
    const int n = size;
    float in[3];
    for (int c = 0; c < 3; ++c) {
        // clamp would pass NaN through, and converting NaN to int below is undefined.
        float v = std::isnan(colour[c]) ? 0.0f : colour[c];
        in[c] = std::clamp(v, 0.0f, 1.0f) * float(n - 1);
    }
    // Stopping at n - 2 keeps the upper corner inside the table. With n = 33 an input of 1 scales
    // to 32, giving cell 31 and fraction 1, which lands exactly on the last entry.
    const int i = std::min(int(in[0]), n - 2);
    const int j = std::min(int(in[1]), n - 2);
    const int k = std::min(int(in[2]), n - 2);
    const float fr = in[0] - float(i), fg = in[1] - float(j), fb = in[2] - float(k);
    auto entry = [&](int a, int b, int c) {
        return values.data() + 3 * (std::size_t(i + a) + std::size_t(j + b) * n + std::size_t(k + c) * n * n);
    };
    const float* c000 = entry(0, 0, 0);
    const float* c111 = entry(1, 1, 1);
    const float *p1, *p2;  // the tetrahedron's second and third vertices
    float w1, w2, w3;      // weights of the three steps
    // The path from c000 to c111 steps along the axis with the largest fraction first, then the
    // middle, then the smallest. Fractions 0.5, 0.3, 0.1 in r, g, b go through (1,0,0) and
    // (1,1,0), and the four vertices weigh 0.5, 0.2, 0.2 and 0.1. On ties the vertex between equal
    // steps weighs nothing, so either branch gives the same colour.
    if (fr > fg) {
        if (fg > fb) {
            p1 = entry(1, 0, 0), p2 = entry(1, 1, 0), w1 = fr, w2 = fg, w3 = fb;
        } else if (fr > fb) {
            p1 = entry(1, 0, 0), p2 = entry(1, 0, 1), w1 = fr, w2 = fb, w3 = fg;
        } else {
            p1 = entry(0, 0, 1), p2 = entry(1, 0, 1), w1 = fb, w2 = fr, w3 = fg;
        }
    } else if (fg < fb) {
        p1 = entry(0, 0, 1), p2 = entry(0, 1, 1), w1 = fb, w2 = fg, w3 = fr;
    } else if (fr < fb) {
        p1 = entry(0, 1, 0), p2 = entry(0, 1, 1), w1 = fg, w2 = fb, w3 = fr;
    } else {
        p1 = entry(0, 1, 0), p2 = entry(1, 1, 0), w1 = fg, w2 = fr, w3 = fb;
    }
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = c000[c] + w1 * (p1[c] - c000[c]) + w2 * (p2[c] - p1[c]) + w3 * (c111[c] - p2[c]);
    return out;
}

bool isNeutralTable(const std::vector<float>& values) {
    // The bound skips an incomplete triplet at the end; an empty table counts as neutral.
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
        if (std::fabs(values[i] - values[i + 1]) > 0.0001f || std::fabs(values[i + 1] - values[i + 2]) > 0.0001f)
            return false;
    }
    return true;
}

std::array<double, 3> oklabFromLinearSRGB(const std::array<double, 3>& c) {
    const double l = 0.4122214708 * c[0] + 0.5363325363 * c[1] + 0.0514459929 * c[2];
    const double m = 0.2119034982 * c[0] + 0.6806995451 * c[1] + 0.1073969566 * c[2];
    const double s = 0.0883024619 * c[0] + 0.2817188376 * c[1] + 0.6299787005 * c[2];
    // cbrt accepts negative input, which colours outside the sRGB gamut can produce here, where
    // pow would give NaN.
    const double l3 = std::cbrt(l), m3 = std::cbrt(m), s3 = std::cbrt(s);
    return {0.2104542553 * l3 + 0.7936177850 * m3 - 0.0040720468 * s3,
            1.9779984951 * l3 - 2.4285922050 * m3 + 0.4505937099 * s3,
            0.0259040371 * l3 + 0.7827717662 * m3 - 0.8086757660 * s3};
}

bool isMonochromeInSpace(const std::vector<float>& values, LUTSpace space) {
    const color::Matrix3 toSRGB = fromLinearSRGBMatrix(space).inverted();
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
        const double r = values[i], g = values[i + 1], b = values[i + 2];
        const double spread = std::max({r, g, b}) - std::min({r, g, b});
        // Entries this close to grey pass without the costlier conversion, which also keeps small
        // rounding differences from deciding the result.
        if (spread <= 1.0 / 255.0) continue;
        const auto linear = linearize(space, {r, g, b});
        std::array<double, 3> srgb{};
        for (int row = 0; row < 3; ++row)
            srgb[row] = toSRGB.m[row][0] * linear[0] + toSRGB.m[row][1] * linear[1] + toSRGB.m[row][2] * linear[2];
        const auto lab = oklabFromLinearSRGB(srgb);
        // Chroma is the length of the (a, b) pair; one entry at 0.01 or more settles the answer.
        if (std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]) >= 0.01) return false;
    }
    return true;
}

bool allValuesFinite(const std::vector<float>& values) {
    // A binary32 value with all exponent bits set is an infinity or a NaN, so one mask test
    // catches both.
    return std::all_of(values.begin(), values.end(),
                       [](float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) != 0x7f800000u; });
}

LookResolution unresolvedLookResolution(const LookSettings& look) {
    if (look.id.empty()) return LookResolution::none();
    // rfind with position 0 can match only at the start, so it works as a prefix test.
    if (look.id.rfind("builtin.", 0) == 0) return LookResolution::unknownBuiltIn(look.id);
    return LookResolution::missing(look.name.empty() ? look.id : look.name);
}

}  // namespace zr::looks
