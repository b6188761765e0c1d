// The colour look: a 3D table laid over the photograph in the table's own encoding, weighed by
// colour and tone, with the hue and saturation of skin held back through a protection mask.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernels/KernelFamilies.h"
#include "kernels/RegionRules.h"
#include "kernels/PixelPlanes.h"
#include "platform/imaging/SimdLevel.h"

// The eight-lane helpers are always inlined, so no wide vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using imaging::float4;
using imaging::GeneralTile;
using imaging::Sampler;

// ---- Transfer curves of the table spaces: 0 sRGB piecewise, 1 power 2.4, 2 power 563/256,
// 3 power 1.8. Tables cover 0...1; other values go through the exact formula.

constexpr int kTransferCodes = 4;

double decodeExact(int code, double a) {
    switch (code) {
        case 0:
            return a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
        case 1:
            return std::pow(a, 2.4);
        case 2:
            return std::pow(a, 2.19921875);
        default:
            return std::pow(a, 1.8);
    }
}

double encodeExact(int code, double a) {
    switch (code) {
        case 0:
            return a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
        case 1:
            return std::pow(a, 1 / 2.4);
        case 2:
            return std::pow(a, 1 / 2.19921875);
        default:
            return std::pow(a, 1 / 1.8);
    }
}

// Decode: 4096 even steps over 0...1, linearly interpolated (error below 1e-7).
constexpr int kDecodeSteps = 4096;
// Encode: the steep curves near 0 need even steps in the logarithm: 64 steps per octave from
// 2^-24 to 1, found from the float's exponent and top mantissa bits; linear below 2^-24.
constexpr int kEncodeOctaves = 24;
constexpr int kEncodeSteps = kEncodeOctaves * 64;
constexpr std::uint32_t kEncodeFirstBits = (127u - kEncodeOctaves) << 23;

struct TransferTables {
    std::array<std::array<float, kDecodeSteps + 2>, kTransferCodes> decode;
    std::array<std::array<float, kEncodeSteps + 2>, kTransferCodes> encode;
    TransferTables() {
        for (int code = 0; code < kTransferCodes; ++code) {
            for (int i = 0; i <= kDecodeSteps + 1; ++i)
                decode[code][i] = float(decodeExact(code, std::min(1.0, double(i) / kDecodeSteps)));
            for (int i = 0; i <= kEncodeSteps + 1; ++i) {
                const std::uint32_t bits = kEncodeFirstBits + (std::uint32_t(i) << 17);
                float x;
                std::memcpy(&x, &bits, sizeof x);
                encode[code][i] = float(encodeExact(code, std::min(1.0, double(x))));
            }
        }
    }
};

const TransferTables& transferTables() {
    static const TransferTables tables;
    return tables;
}

// Code value of linear light v, clamped to 0...1 (NaN gives 0).
inline float encodeClamped(const float* table, float v) {
    if (!(v > 0.0f)) return 0.0f;
    if (v >= 1.0f) return table[kEncodeSteps];
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits < kEncodeFirstBits) {
        float first;
        std::memcpy(&first, &kEncodeFirstBits, sizeof first);
        return table[0] * (v / first);
    }
    const std::uint32_t offset = bits - kEncodeFirstBits;
    const std::uint32_t index = offset >> 17;
    const float t = float(offset & 0x1FFFFu) * (1.0f / 131072.0f);
    return table[index] + (table[index + 1] - table[index]) * t;
}

// Linear light of code value v, odd-symmetric.
inline float decode(const float* table, int code, float v) {
    if (v >= 0.0f && v <= 1.0f) {
        const float p = v * float(kDecodeSteps);
        const int index = int(p);
        return table[index] + (table[index + 1] - table[index]) * (p - float(index));
    }
    if (std::isnan(v)) return 0.0f;
    const float magnitude = float(decodeExact(code, std::fabs(double(v))));
    return v < 0.0f ? -magnitude : magnitude;
}

// ---- The protection's chromaticity plane: a colour divided by its luminance Y, then
// u = 2.5·(X/Xn − Y), v = Y − Z/Zn: the directions of CIELab's a* and b* near a colour's own
// lightness (Lab's cube roots linearised), so angles here are close to Lab hue angles. The
// plane is linear in RGB, so going back from (u, v, Y = 1) is one constant matrix.

constexpr double kXn[3] = {0.4124564 / 0.95047, 0.3575761 / 0.95047, 0.1804375 / 0.95047};
constexpr double kY[3] = {0.2126729, 0.7151522, 0.0721750};
constexpr double kZn[3] = {0.0193339 / 1.08883, 0.1191920 / 1.08883, 0.9503041 / 1.08883};
constexpr float kLumR = float(kY[0]), kLumG = float(kY[1]), kLumB = float(kY[2]);
inline float luminance(float4 c) { return kLumR * c[0] + kLumG * c[1] + kLumB * c[2]; }

struct Matrix3f {
    float m[3][3];
};
constexpr double kToPlane[3][3] = {{2.5 * (kXn[0] - kY[0]), 2.5 * (kXn[1] - kY[1]), 2.5 * (kXn[2] - kY[2])},
                                   {kY[0] - kZn[0], kY[1] - kZn[1], kY[2] - kZn[2]},
                                   {kY[0], kY[1], kY[2]}};
constexpr Matrix3f kToPlaneF = [] {
    Matrix3f out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = float(kToPlane[i][j]);
    return out;
}();
constexpr Matrix3f kFromPlane = [] {
    const auto& a = kToPlane;
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1], c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2],
                 c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    const double inv[3][3] = {
        {c00 / det, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det},
        {c01 / det, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det},
        {c02 / det, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det}};
    Matrix3f out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = float(inv[i][j]);
    return out;
}();

#define ZR_TETRA_INLINE __attribute__((always_inline)) inline

// ---- The table image: entry (i, j, k) is pixel (i + j·n, n − 1 − k) of an n²-by-n image whose
// top row holds k = 0 (y is up).

class TableReader {
public:
    TableReader(const Sampler& table, int n) : sampler_(table), n_(n) {
        const imaging::PixelRect whole{0, 0, n * n, n};
        direct_ = table.holdsFloats() && table.valid().contains(whole) && table.valid().x == 0 && n <= 65;
        if (direct_) {
            for (int k = 0; k < n; ++k) rows_[k] = table.row(n - 1 - k);
        }
    }
    float4 at(int i, int j, int k) const {
        if (direct_) return imaging::load4(rows_[k] + 4 * (i + j * n_));
        return sampler_.at(i + j * n_, n_ - 1 - k);
    }
    bool direct() const { return direct_; }
    // With direct(): entry (i, j, k) lies at entry(0, 0, 0) + 4·i + 4n·j + blueStride()·k floats.
    const float* origin() const { return rows_[0]; }
    std::ptrdiff_t blueStride() const { return rows_[1] - rows_[0]; }

private:
    const Sampler& sampler_;
    int n_;
    bool direct_ = false;
    const float* rows_[65] = {};
};

__attribute__((always_inline)) inline float4 tetrahedral(const TableReader& table, int n, float r, float g, float b) {
    const float scale = float(n - 1);
    const float x = r * scale, y = g * scale, z = b * scale;
    const int i = std::min(int(x), n - 2), j = std::min(int(y), n - 2), k = std::min(int(z), n - 2);
    const float fr = x - float(i), fg = y - float(j), fb = z - float(k);
    const float4 c000 = table.at(i, j, k), c111 = table.at(i + 1, j + 1, k + 1);
    float4 p1, p2;
    float w1, w2, w3;
    if (fr > fg) {
        if (fg > fb)
            p1 = table.at(i + 1, j, k), p2 = table.at(i + 1, j + 1, k), w1 = fr, w2 = fg, w3 = fb;
        else if (fr > fb)
            p1 = table.at(i + 1, j, k), p2 = table.at(i + 1, j, k + 1), w1 = fr, w2 = fb, w3 = fg;
        else
            p1 = table.at(i, j, k + 1), p2 = table.at(i + 1, j, k + 1), w1 = fb, w2 = fr, w3 = fg;
    } else if (fg < fb) {
        p1 = table.at(i, j, k + 1), p2 = table.at(i, j + 1, k + 1), w1 = fb, w2 = fg, w3 = fr;
    } else if (fr < fb) {
        p1 = table.at(i, j + 1, k), p2 = table.at(i, j + 1, k + 1), w1 = fg, w2 = fb, w3 = fr;
    } else {
        p1 = table.at(i, j + 1, k), p2 = table.at(i + 1, j + 1, k), w1 = fg, w2 = fr, w3 = fb;
    }
    return c000 + w1 * (p1 - c000) + w2 * (p2 - p1) + w3 * (c111 - p2);
}

// The same interpolation without branches, on a table held in memory: the tetrahedron runs
// from C000 along the axis of the largest fraction, then the middle one, to C111.
ZR_TETRA_INLINE float4 tetrahedralDirect(const float* origin, std::ptrdiff_t blue, int n, float r, float g, float b) {
    const float scale = float(n - 1);
    const float x = r * scale, y = g * scale, z = b * scale;
    const int i = std::min(int(x), n - 2), j = std::min(int(y), n - 2), k = std::min(int(z), n - 2);
    const float fr = x - float(i), fg = y - float(j), fb = z - float(k);
    const std::ptrdiff_t dr = 4, dg = 4 * std::ptrdiff_t(n);
    const float* c000 = origin + 4 * i + dg * j + blue * k;
    const float* c111 = c000 + dr + dg + blue;
    const float high = std::max(fr, std::max(fg, fb)), low = std::min(fr, std::min(fg, fb));
    const float mid = fr + fg + fb - high - low;
    const std::ptrdiff_t first = (fr >= fg && fr >= fb) ? dr : (fg >= fb ? dg : blue);
    const std::ptrdiff_t last = (fb <= fg && fb <= fr && first != blue) ? blue : ((fg <= fr && first != dg) ? dg : dr);
    const float4 v000 = imaging::load4(c000), v1 = imaging::load4(c000 + first), v2 = imaging::load4(c111 - last),
                 v111 = imaging::load4(c111);
    return v000 + high * (v1 - v000) + mid * (v2 - v1) + low * (v111 - v2);
}

inline float4 rows3(const float4* m, float4 c) {
    return float4{imaging::dot3(m[0], c), imaging::dot3(m[1], c), imaging::dot3(m[2], c), 0.0f};
}

struct LookParams {
    int n;
    int code;
    bool monochrome, protects, filters;
    float workPerTarget;
    float4 toSpace[3], fromSpace[3];
    float strength, color, tone, protectWeight;
    float cosTheta, sinTheta, chromaBound, neutralBound;
    float4 filter;
    float frameDeep;
    bool identitySpace;

    explicit LookParams(const GeneralTile& t) {
        const float4 head = t.param(0);
        // Clamped as floats first: a float beyond int's range must never be converted.
        auto whole = [](float v, float low, float high) { return int(std::isnan(v) ? low : std::clamp(v, low, high)); };
        n = whole(head[0], 2, 65);
        code = whole(head[1], 0, kTransferCodes - 1);
        const int flags = whole(head[2], 0, 7);
        monochrome = (flags & 1) != 0;
        protects = (flags & 2) != 0;
        filters = (flags & 4) != 0;
        workPerTarget = head[3] > 0.0f ? head[3] : 1.0f;
        identitySpace = true;
        for (int r = 0; r < 3; ++r) {
            toSpace[r] = t.param(1 + r);
            fromSpace[r] = t.param(4 + r);
            for (int c = 0; c < 3; ++c) {
                const float expected = r == c ? 1.0f : 0.0f;
                identitySpace = identitySpace && toSpace[r][c] == expected && fromSpace[r][c] == expected;
            }
        }
        const float4 weights = t.param(7), angle = t.param(8), filterVec = t.param(9);
        strength = weights[0], color = weights[1], tone = weights[2], protectWeight = weights[3];
        cosTheta = angle[0], sinTheta = angle[1], chromaBound = angle[2], neutralBound = angle[3];
        filter = float4{filterVec[0], filterVec[1], filterVec[2], 0.0f};
        frameDeep = imaging::saturate(filterVec[3]);
    }
};

// Holds the chromaticity of `result` to that of `original` (same luminance as result): the hue
// within ±θ, the chroma within ±chromaBound of its own; a near-neutral original (chroma below
// neutralBound) lets the result's chroma reach neutralBound at most.
inline float4 heldChromaticity(const LookParams& p, float4 original, float y0, float4 result) {
    const float yr = luminance(result);
    if (!(y0 > 1e-6f) || !(yr > 1e-6f)) return result;
    const float4 q0 = original * (1.0f / y0), qr = result * (1.0f / yr);
    const auto& t = kToPlaneF.m;
    const float u0 = t[0][0] * q0[0] + t[0][1] * q0[1] + t[0][2] * q0[2],
                v0 = t[1][0] * q0[0] + t[1][1] * q0[1] + t[1][2] * q0[2];
    const float ur = t[0][0] * qr[0] + t[0][1] * qr[1] + t[0][2] * qr[2],
                vr = t[1][0] * qr[0] + t[1][1] * qr[1] + t[1][2] * qr[2];
    const float c0 = std::sqrt(u0 * u0 + v0 * v0), cr = std::sqrt(ur * ur + vr * vr);
    float up, vp;
    if (c0 < p.neutralBound) {
        const float k = cr > p.neutralBound ? p.neutralBound / cr : 1.0f;
        up = ur * k, vp = vr * k;
    } else {
        float du, dv;
        const float dot = u0 * ur + v0 * vr, cross = u0 * vr - v0 * ur;
        if (cr <= 0.0f || dot < p.cosTheta * c0 * cr) {
            const float side = cross >= 0.0f ? p.sinTheta : -p.sinTheta;
            du = (u0 * p.cosTheta - v0 * side) / c0;
            dv = (v0 * p.cosTheta + u0 * side) / c0;
        } else {
            du = ur / cr, dv = vr / cr;
        }
        const float chroma = std::clamp(cr, c0 * (1.0f - p.chromaBound), c0 * (1.0f + p.chromaBound));
        up = du * chroma, vp = dv * chroma;
    }
    const float4 q{kFromPlane.m[0][0] * up + kFromPlane.m[0][1] * vp + kFromPlane.m[0][2],
                   kFromPlane.m[1][0] * up + kFromPlane.m[1][1] * vp + kFromPlane.m[1][2],
                   kFromPlane.m[2][0] * up + kFromPlane.m[2][1] * vp + kFromPlane.m[2][2], 0.0f};
    return q * yr;
}

// ---- Eight pixels at a time: the arithmetic on planes of eight lanes, the table reads lane by
// lane. Compiled twice (plain and avx2), chosen by the SIMD level.

using planes::float8;
using planes::int8v;
using planes::loadPlanes;
using planes::Planes;
using planes::splat8;
using planes::storePlanes;
using planes::uint8v;

ZR_INLINE float8 select8(int8v mask, float8 a, float8 b) { return mask ? a : b; }

// encodeClamped on eight lanes.
ZR_INLINE float8 encode8(const float* table, float8 v) {
    v = select8(v > 0.0f, v, splat8(0.0f));  // NaN and negatives to 0
    v = select8(v < 1.0f, v, splat8(1.0f));
    uint8v bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int8v low = bits < kEncodeFirstBits;
    const uint8v offsetBits = low ? uint8v{} : bits - kEncodeFirstBits;
    const uint8v index = offsetBits >> 17;
    const float8 t = __builtin_convertvector(offsetBits & 0x1FFFFu, float8) * (1.0f / 131072.0f);
    float8 lo, hi;
    for (int l = 0; l < 8; ++l) lo[l] = table[index[l]], hi[l] = table[index[l] + 1];
    float first;
    std::memcpy(&first, &kEncodeFirstBits, sizeof first);
    return select8(low, table[0] * (v * (1.0f / first)), lo + (hi - lo) * t);
}

// decode on eight lanes; lanes outside 0...1 take the exact formula.
ZR_INLINE float8 decode8(const float* table, int code, float8 v) {
    const int8v inside = (v >= 0.0f) & (v <= 1.0f);
    const float8 c = select8(inside, v, float8{});
    const float8 p = c * float(kDecodeSteps);
    const int8v index = __builtin_convertvector(p, int8v);
    const float8 t = p - __builtin_convertvector(index, float8);
    float8 lo, hi;
    for (int l = 0; l < 8; ++l) lo[l] = table[index[l]], hi[l] = table[index[l] + 1];
    float8 out = lo + (hi - lo) * t;
    for (int l = 0; l < 8; ++l) {
        if (!inside[l]) out[l] = decode(table, code, v[l]);
    }
    return out;
}

ZR_INLINE float8 luminance8(const Planes& c) { return kLumR * c.r + kLumG * c.g + kLumB * c.b; }

ZR_INLINE Planes rows8(const float4* m, const Planes& c) {
    return {m[0][0] * c.r + m[0][1] * c.g + m[0][2] * c.b, m[1][0] * c.r + m[1][1] * c.g + m[1][2] * c.b,
            m[2][0] * c.r + m[2][1] * c.g + m[2][2] * c.b, c.a};
}

// One channel weighed by colour (chromaticity o/y0 toward g/y1) and tone (luminance yt); dark
// pixels take the tone weight alone.
ZR_INLINE float8 weigh8(int8v lit, float8 i0, float8 i1, float8 yt, float color, float tone, float8 o, float8 g) {
    const float8 q0 = o * i0;
    return select8(lit, (q0 + color * (g * i1 - q0)) * yt, o + tone * (g - o));
}

struct RowInputs {
    const LookParams* p;
    const TableReader* table;
    const float* encodeTable;
    const float* decodeTable;
    const float* maskRow;  // aligned mask row, or null to sample
    const Sampler* mask;
    int x0;
    int y;
};

// Eight pixels from `in` to `out`; lanes of alpha 0 pass through unchanged.
// maskAt: the aligned mask pixels of these eight, or null to sample the mask.
template <bool Identity, bool Filters, bool Plain, bool Protects>
ZR_INLINE void lookBlock(const RowInputs& r, const float* in, float* out, int firstColumn, const float* maskAt) {
    const LookParams& p = *r.p;
    const Planes pixel = loadPlanes(in);
    const int8v opaque = pixel.a > 0.0f;
    const float8 inverse = select8(opaque, 1.0f / select8(opaque, pixel.a, splat8(1.0f)), float8{});
    const Planes original{pixel.r * inverse, pixel.g * inverse, pixel.b * inverse, pixel.a};

    Planes lookup = original;
    if constexpr (Filters) lookup = {lookup.r * p.filter[0], lookup.g * p.filter[1], lookup.b * p.filter[2], lookup.a};
    if constexpr (!Identity) lookup = rows8(p.toSpace, lookup);
    const float8 er = encode8(r.encodeTable, lookup.r), eg = encode8(r.encodeTable, lookup.g),
                 eb = encode8(r.encodeTable, lookup.b);
    Planes looked{};
    if (r.table->direct()) {
        const float* origin = r.table->origin();
        const std::ptrdiff_t blue = r.table->blueStride();
        for (int l = 0; l < 8; ++l) {
            const float4 v = tetrahedralDirect(origin, blue, p.n, er[l], eg[l], eb[l]);
            looked.r[l] = v[0], looked.g[l] = v[1], looked.b[l] = v[2];
        }
    } else {
        for (int l = 0; l < 8; ++l) {
            const float4 v = tetrahedral(*r.table, p.n, er[l], eg[l], eb[l]);
            looked.r[l] = v[0], looked.g[l] = v[1], looked.b[l] = v[2];
        }
    }
    Planes graded{decode8(r.decodeTable, p.code, looked.r), decode8(r.decodeTable, p.code, looked.g),
                  decode8(r.decodeTable, p.code, looked.b), pixel.a};
    if constexpr (!Identity) graded = rows8(p.fromSpace, graded);

    if constexpr (!Plain) {
        const float8 y0 = luminance8(original), y1 = luminance8(graded);
        const int8v lit = (y0 > 1e-6f) & (y1 > 1e-6f);
        const float8 i0 = 1.0f / select8(lit, y0, splat8(1.0f)), i1 = 1.0f / select8(lit, y1, splat8(1.0f));
        const float8 yt = y0 + p.tone * (y1 - y0);
        graded = {weigh8(lit, i0, i1, yt, p.color, p.tone, original.r, graded.r),
                  weigh8(lit, i0, i1, yt, p.color, p.tone, original.g, graded.g),
                  weigh8(lit, i0, i1, yt, p.color, p.tone, original.b, graded.b), pixel.a};
    }
    Planes result{original.r + p.strength * (graded.r - original.r), original.g + p.strength * (graded.g - original.g),
                  original.b + p.strength * (graded.b - original.b), pixel.a};

    if constexpr (Protects) {
        for (int l = 0; l < 8; ++l) {
            if (!opaque[l]) continue;
            float m;
            if (maskAt) {
                m = maskAt[4 * l];
            } else {
                const float mx = (float(r.x0 + firstColumn + l) + 0.5f) * p.workPerTarget;
                m = r.mask->sample(mx, (float(r.y) + 0.5f) * p.workPerTarget)[0];
            }
            m = imaging::saturate(m);
            m += p.frameDeep * (std::sqrt(m) - m);
            const float w = p.protectWeight * m;
            if (!(w > 0.0f)) continue;
            const float4 o{original.r[l], original.g[l], original.b[l], 0.0f};
            const float4 now{result.r[l], result.g[l], result.b[l], 0.0f};
            const float4 held = now + w * (heldChromaticity(p, o, luminance(o), now) - now);
            result.r[l] = held[0], result.g[l] = held[1], result.b[l] = held[2];
        }
    }
    storePlanes(out, {select8(opaque, result.r * pixel.a, pixel.r), select8(opaque, result.g * pixel.a, pixel.g),
                      select8(opaque, result.b * pixel.a, pixel.b), pixel.a});
}

template <bool Identity, bool Filters, bool Plain, bool Protects>
ZR_INLINE void lookRowBody(const RowInputs& r, const float* in, float* out, int width) {
    int i = 0;
    for (; i + 8 <= width; i += 8)
        lookBlock<Identity, Filters, Plain, Protects>(r, in + 4 * i, out + 4 * i, i,
                                                      r.maskRow ? r.maskRow + 4 * i : nullptr);
    if (i < width) {
        // The last few through padded blocks: padding has alpha 0 and passes through.
        float block[32] = {}, result[32], mask[32] = {};
        const std::size_t bytes = sizeof(float) * 4 * std::size_t(width - i);
        std::memcpy(block, in + 4 * i, bytes);
        if (r.maskRow) std::memcpy(mask, r.maskRow + 4 * i, bytes);
        lookBlock<Identity, Filters, Plain, Protects>(r, block, result, i, r.maskRow ? mask : nullptr);
        std::memcpy(out + 4 * i, result, bytes);
    }
}

template <bool Identity, bool Filters, bool Plain, bool Protects>
[[gnu::target("avx2")]] void lookRowAvx2(const RowInputs& r, const float* in, float* out, int width) {
    lookRowBody<Identity, Filters, Plain, Protects>(r, in, out, width);
}
template <bool Identity, bool Filters, bool Plain, bool Protects>
void lookRowPlain(const RowInputs& r, const float* in, float* out, int width) {
    lookRowBody<Identity, Filters, Plain, Protects>(r, in, out, width);
}

using RowFunction = void (*)(const RowInputs&, const float*, float*, int);

template <bool Identity, bool Filters, bool Plain, bool Protects>
RowFunction pickLevel() {
    if (imaging::simdLevel() >= imaging::SimdLevel::avx2) return lookRowAvx2<Identity, Filters, Plain, Protects>;
    return lookRowPlain<Identity, Filters, Plain, Protects>;
}
template <bool Identity, bool Filters, bool Plain>
RowFunction pickProtects(bool protects) {
    return protects ? pickLevel<Identity, Filters, Plain, true>() : pickLevel<Identity, Filters, Plain, false>();
}
template <bool Identity, bool Filters>
RowFunction pickPlain(bool plain, bool protects) {
    return plain ? pickProtects<Identity, Filters, true>(protects) : pickProtects<Identity, Filters, false>(protects);
}
template <bool Identity>
RowFunction pickFilters(bool filters, bool plain, bool protects) {
    return filters ? pickPlain<Identity, true>(plain, protects) : pickPlain<Identity, false>(plain, protects);
}

void lookTile(const GeneralTile& tile) {
    const LookParams p(tile);
    const TransferTables& tables = transferTables();
    const float* encodeTable = tables.encode[p.code].data();
    const float* decodeTable = tables.decode[p.code].data();
    const TableReader table(tile.input(1), p.n);
    const Sampler& source = tile.input(0);
    const Sampler& mask = tile.input(2);
    const bool plain = p.color == 1.0f && p.tone == 1.0f;
    const RowFunction row = p.identitySpace ? pickFilters<true>(p.filters, plain, p.protects)
                                            : pickFilters<false>(p.filters, plain, p.protects);
    // At one mask pixel per output pixel the bilinear sample at a pixel's centre is that pixel.
    const bool maskAligned = p.protects && p.workPerTarget == 1.0f;

    std::vector<float> scratch, maskScratch;
    for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
        const imaging::PixelRect span{tile.rect.x, y, tile.rect.width, 1};
        const float* in;
        if (source.holdsFloats() && source.valid().contains(span)) {
            in = source.row(y) + 4 * (tile.rect.x - source.valid().x);
        } else if (source.valid().contains(span)) {
            scratch.resize(4 * std::size_t(tile.rect.width));
            source.readRow(y, tile.rect.x, tile.rect.width, scratch.data());
            in = scratch.data();
        } else {
            scratch.resize(4 * std::size_t(tile.rect.width));
            for (int x = tile.rect.x; x < tile.rect.maxX(); ++x)
                imaging::store4(&scratch[4 * (x - tile.rect.x)], source.at(x, y));
            in = scratch.data();
        }
        const float* maskRow = nullptr;
        if (maskAligned && mask.valid().contains(span)) {
            if (mask.holdsFloats()) {
                maskRow = mask.row(y) + 4 * (tile.rect.x - mask.valid().x);
            } else {
                maskScratch.resize(4 * std::size_t(tile.rect.width));
                mask.readRow(y, tile.rect.x, tile.rect.width, maskScratch.data());
                maskRow = maskScratch.data();
            }
        }
        const RowInputs inputs{&p, &table, encodeTable, decodeTable, maskRow, &mask, tile.rect.x, y};
        row(inputs, in, tile.out(y), tile.rect.width);
    }
}

}  // namespace

void addLookKernels(KernelRegistry& r) {
    // c = rgb/a; e = encode(toSpace·(c·filter)); l = fromSpace·decode(tetrahedral(table, e));
    // g = chromaticity mix(c/Y(c), l/Y(l), color) · luminance mix(Y(c), Y(l), tone); o = c + strength·(g − c);
    // skin: o = mix(o, o held to c's hue ±θ and chroma ±chromaBound, protectWeight·m), m = mask.r deepened
    // toward √m by frameDeep; out = (o·a, a)
    addGeneralKernel(r, {"zr_look", "iii4444444444", "look"}, regionGivenByCaller(), lookTile);

    // s = smoothstep(v.x, v.y, maps.skin) · (faces ? 1 − max(zones.exclusion, zones.mouth) : maps.person); out (s, s,
    // s, 1)
    addColorKernel(r, {"zr_look_protect", "ii4", "look"}, [](const imaging::ColorRow& row) {
        const float4 v = row.param(0);
        const bool faces = v[2] >= 0.5f;
        imaging::forEachPixel<2>(row, [&](float4 maps, float4 zones) {
            float s = imaging::smoothstep(v[0], v[1], maps[0]);
            s *= faces ? 1.0f - imaging::saturate(std::max(zones[0], zones[1])) : imaging::saturate(maps[3]);
            return float4{s, s, s, 1.0f};
        });
    });
}

}  // namespace zr::kernels
