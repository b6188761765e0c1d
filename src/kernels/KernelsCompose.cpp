// The compose pass: the stage deltas merged at working resolution, the powder mixed into them,
// and the one output-resolution pass where the corrections meet the source. Deltas and masks
// are data (Lab offsets with L = L*/100, a = a*/255, b = b*/255; a delta's alpha is its weight);
// the source's colour is unpremultiplied for the work and premultiplied again by its own alpha.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "kernels/KernelFamilies.h"
#include "kernels/KernelsHeal.h"
#include "kernels/RegionRules.h"
#include "kernels/LabConstants.h"
#include "kernels/LabPlanes.h"
#include "kernels/PixelPlanes.h"
#include "platform/imaging/SimdLevel.h"

// The eight-pixel helpers below are always inlined, so no wide vector ever crosses a call
// and the ABI note about passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zr::kernels {
namespace {

using imaging::ColorRow;
using imaging::float4;
using imaging::forEachPixel;
using imaging::GeneralTile;
using imaging::Sampler;
using imaging::saturate;
using imaging::smoothstep;

// ---- CIELab of the linear working space, as zr_to_lab and zr_from_lab scale it.

struct Lab {
    float L = 0, a = 0, b = 0;
};

using Matrix3 = lab::FloatMatrix;
constexpr Matrix3 kToXYZ3 = lab::narrowed(lab::kToXYZ);
constexpr Matrix3 kFromXYZ3 = lab::narrowed(lab::kFromXYZ);
using lab::kDelta;
using lab::kEpsilon;
using lab::kOffset;
using lab::kSlope;

// A first guess from the exponent bits, then two Halley steps: float precision, as zr_to_lab.
inline float cubeRoot(float t) {
    std::uint32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3u + 709921077u;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    for (int i = 0; i < 2; ++i) {
        const float y3 = y * y * y;
        y = y * (y3 + 2.0f * t) / (2.0f * y3 + t);
    }
    return y;
}
inline float labF(float t) { return t > kEpsilon ? cubeRoot(t) : t * kSlope + kOffset; }
inline float labFInverse(float u) { return u > kDelta ? u * u * u : (u - kOffset) * (1.0f / kSlope); }

inline float lightnessOfY(float y) { return 1.16f * labF(y) - 0.16f; }

// Colour not premultiplied.
inline Lab toLab(float r, float g, float b) {
    const auto& m = kToXYZ3.m;
    const float fx = labF(m[0][0] * r + m[0][1] * g + m[0][2] * b);
    const float fy = labF(m[1][0] * r + m[1][1] * g + m[1][2] * b);
    const float fz = labF(m[2][0] * r + m[2][1] * g + m[2][2] * b);
    return {1.16f * fy - 0.16f, (500.0f / 255.0f) * (fx - fy), (200.0f / 255.0f) * (fy - fz)};
}

inline void fromLab(const Lab& c, float* rgb) {
    const float fy = (c.L + 0.16f) * (1.0f / 1.16f);
    const float X = labFInverse(fy + c.a * (255.0f / 500.0f)), Y = labFInverse(fy),
                Z = labFInverse(fy - c.b * (255.0f / 200.0f));
    const auto& m = kFromXYZ3.m;
    for (int i = 0; i < 3; ++i) rgb[i] = m[i][0] * X + m[i][1] * Y + m[i][2] * Z;
}

// The colour of a premultiplied pixel, 0 where it is transparent.
inline float4 unpremultiplied(float4 p) { return p[3] > 0 ? p / p[3] : float4{0, 0, 0, 0}; }

inline float lightness(float4 premultiplied) {
    const float4 c = unpremultiplied(premultiplied);
    const auto& m = kToXYZ3.m;
    return lightnessOfY(m[1][0] * c[0] + m[1][1] * c[1] + m[1][2] * c[2]);
}

// ---- Grain: zero-mean noise of unit RMS that depends only on the pixel's position, so any
// tiling and any band render the same grain.
inline float grainNoise(int x, int y) {
    std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ (std::uint32_t(y) + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // Two 16-bit uniforms summed: a triangular distribution on (−1, 1) of variance 1/6.
    const float u0 = float(h & 0xFFFFu) * (1.0f / 65536.0f), u1 = float(h >> 16) * (1.0f / 65536.0f);
    return (u0 + u1 - 1.0f) * 2.4494897f;
}

// The film grain's RMS in L per working pixel at a grain amount of 1. The analysis's largest
// grain, 0.8, stands for a frame texture energy (mean absolute deviation) of 0.016, an RMS of
// 1.25 × 0.016 = 0.02; the grain is laid back in proportion.
constexpr float kGrainRMS = 0.02f / 0.8f;

// How far the backdrop cleanup takes a pixel toward the wall's colour at most: 5 L*, and half
// the skin's chroma on a and b.
constexpr float kWallStainL = 0.05f;
constexpr float kWallStainChroma = 0.5f;

// The most of an iris's fine detail (in L) that eye brilliance raises in full.
constexpr float kIrisDetail = 0.04f;

// A value followed as it is up to its knee, then bent smoothly toward its ceiling.
struct SoftCeiling {
    float knee, ceiling;
};
float bentToward(float v, SoftCeiling c) {
    if (!(v > c.knee)) return v;
    const float room = c.ceiling - c.knee, over = (v - c.knee) / room;
    return c.knee + room * over / (1 + over);
}

// Eye brilliance's lift (the share of the iris's gap to the skin's L) and its chroma gain: the
// preset and automatic strengths lie below the knees; a full-strength brightness lifted the iris
// by more than half its gap and doubled its chroma, a pink iris and pupil lit up to the lid.
constexpr SoftCeiling kIrisLift{0.18f, 0.27f};
constexpr SoftCeiling kIrisRicher{0.3f, 0.5f};

// The dust detector's ring: eight directions.
constexpr int kRingSamples = 8;
constexpr std::array<float, kRingSamples> kRingCos = {1, 0.7071068f, 0, -0.7071068f, -1, -0.7071068f, 0, 0.7071068f};
constexpr std::array<float, kRingSamples> kRingSin = {0, 0.7071068f, 1, 0.7071068f, 0, -0.7071068f, -1, -0.7071068f};

// How far a speck stands off the wall round it (`middle`, the ring's median), at its peak: the
// largest step of the pixel's own sign (`own`) among the pixel and the base on circles of a
// quarter and half the dust radius, so every pixel of one speck reads about the same.
float speckPeak(const Sampler& base, int x, int y, float r, float own, float middle) {
    const float sign = own < 0 ? -1.0f : 1.0f;
    float peak = sign * own;
    for (const float reach : {0.25f * r, 0.5f * r})
        for (int i = 0; i < kRingSamples; ++i) {
            const int u = x + int(std::lround(reach * kRingCos[i])), v = y + int(std::lround(reach * kRingSin[i]));
            peak = std::max(peak, sign * (lightness(base.at(u, v)) - middle));
        }
    return peak;
}

// A speck stands off the wall by more than this many times the spread of the ring round it; a
// bump no taller than the wall's own texture is texture.
constexpr float kSpeckOverTexture = 2.2f;

// The columns of one work-resolution input that the output columns of a tile read: output
// column x samples at u = (x + 0.5) W, between input columns c0 and c1 (clamped to what the
// input holds) at weight tx. The same for every row of the tile, so worked out once.
struct WorkColumns {
    std::vector<std::int32_t> c0, c1;
    std::vector<float> tx;

    WorkColumns(int lowX, int highX, int x0, int width, float W) : c0(width), c1(width), tx(width) {
        for (int i = 0; i < width; ++i) {
            const float u = (float(x0 + i) + 0.5f) * W;
            const float fx = u - 0.5f, x = std::floor(fx);
            tx[std::size_t(i)] = fx - x;
            c0[std::size_t(i)] = int(std::clamp(x, float(lowX), float(highX)));
            c1[std::size_t(i)] = int(std::clamp(x + 1, float(lowX), float(highX)));
        }
    }
};

// What one tile keeps of a work-resolution input across its output rows. The work inputs are
// coarser than the output, so two or three output rows read the same pair of input rows: each
// input row is converted from narrower storage once, and its horizontal mixes at the tile's
// columns are worked out once, rather than again for every output row that reads it.
class WorkInput {
public:
    WorkInput() = default;
    WorkInput(const Sampler& sampler, const WorkColumns* columns) : sampler_(&sampler), columns_(columns) {}

    const Sampler* sampler() const { return sampler_; }
    const WorkColumns* columns() const { return columns_; }

    // Input row y as floats from column `lowX` on (n pixels), minus 4·lowX floats: indexed by column.
    const float* row(int y, int lowX, int n) {
        if (sampler_->holdsFloats()) return sampler_->row(y) - 4 * std::ptrdiff_t(sampler_->valid().x);
        Slot& slot = slotFor(converted_, y);
        if (slot.fresh) {
            slot.pixels.resize(4 * std::size_t(n));
            sampler_->readRow(y, lowX, n, slot.pixels.data());
        }
        return slot.pixels.data() - 4 * std::ptrdiff_t(lowX);
    }

    // Input row y mixed horizontally at the tile's columns: mix4(row[c0], row[c1], tx) per output
    // column, as WorkRow::atColumn mixes it.
    const float* across(int y, int lowX, int n) {
        Slot& slot = slotFor(mixed_, y);
        if (!slot.fresh) return slot.pixels.data();
        // The row is read before the slot's pixels are written: it never lives in that slot.
        const float* r = row(y, lowX, n);
        const std::size_t width = columns_->tx.size();
        slot.pixels.resize(4 * width);
        float* o = slot.pixels.data();
        for (std::size_t i = 0; i < width; ++i)
            imaging::store4(o + 4 * i, imaging::mix4(imaging::load4(r + 4 * std::ptrdiff_t(columns_->c0[i])),
                                                     imaging::load4(r + 4 * std::ptrdiff_t(columns_->c1[i])),
                                                     columns_->tx[i]));
        return o;
    }

private:
    // The last rows asked for: rows are asked for in order, so the two a row of output reads
    // and the one it moves on to.
    struct Slot {
        int y = 0;
        bool held = false;
        bool fresh = false;
        unsigned used = 0;
        std::vector<float> pixels;
    };
    using Slots = std::array<Slot, 3>;
    Slot& slotFor(Slots& slots, int y) {
        ++clock_;
        Slot* oldest = &slots[0];
        for (Slot& s : slots) {
            if (s.held && s.y == y) {
                s.fresh = false;
                s.used = clock_;
                return s;
            }
            if (!s.held || (oldest->held && s.used < oldest->used)) oldest = &s;
        }
        oldest->y = y;
        oldest->held = true;
        oldest->fresh = true;
        oldest->used = clock_;
        return *oldest;
    }

    const Sampler* sampler_ = nullptr;
    const WorkColumns* columns_ = nullptr;
    Slots converted_, mixed_;
    unsigned clock_ = 0;
};

// Bilinear reads of one work-resolution input along one output row, as Sampler::sample reads
// them: the two input rows and the vertical weight are fixed for the row, and the columns are
// clamped to the input's extent. Inputs that are not clamped (or hold no pixels) are read
// through the sampler.
class WorkRow {
public:
    // The columns held for the tile [x0, x0 + width) of an input clamped to what it holds; empty
    // when it is read through the sampler.
    static std::optional<WorkColumns> columns(const Sampler& sampler, int x0, int width, float W) {
        const imaging::PixelRect& valid = sampler.valid();
        if (!sampler.clampsToExtent() || valid.isEmpty()) return std::nullopt;
        const imaging::PixelRect& box = sampler.clampBox();
        const int lowX = std::max(box.x, valid.x), highX = std::min(box.maxX(), valid.maxX()) - 1;
        if (lowX > highX) return std::nullopt;
        return WorkColumns(lowX, highX, x0, width, W);
    }

    // An input the row does not read.
    WorkRow() = default;

    WorkRow(WorkInput& input, float v, int columnX = 0)
        : input_(&input), v_(v), columns_(input.columns()), columnX_(columnX) {
        const Sampler& sampler = *input.sampler();
        const imaging::PixelRect& valid = sampler.valid();
        fast_ = sampler.clampsToExtent() && !valid.isEmpty();
        if (!fast_) return;
        const imaging::PixelRect& box = sampler.clampBox();
        const float fy = v - 0.5f, y0 = std::floor(fy);
        ty_ = fy - y0;
        const int lowY = std::max(box.y, valid.y), highY = std::min(box.maxY(), valid.maxY()) - 1;
        lowX_ = std::max(box.x, valid.x);
        highX_ = std::min(box.maxX(), valid.maxX()) - 1;
        fast_ = lowY <= highY && lowX_ <= highX_;
        if (!fast_) return;
        // Limited as floats first: far outside the input a coordinate may not fit an int.
        bottomY_ = int(std::clamp(y0, float(lowY), float(highY)));
        topY_ = int(std::clamp(y0 + 1, float(lowY), float(highY)));
        const int n = highX_ - lowX_ + 1;
        bottom_ = input.row(bottomY_, lowX_, n);
        top_ = input.row(topY_, lowX_, n);
    }

    // The read at output column x (u = (x + 0.5) W) from the tile's columns: the very value at(u) gives.
    float4 atColumn(int x, float W) const {
        if (!fast_ || !columns_) return at((float(x) + 0.5f) * W);
        const std::size_t i = std::size_t(x - columnX_);
        const std::ptrdiff_t c0 = columns_->c0[i], c1 = columns_->c1[i];
        const float tx = columns_->tx[i];
        const float4 bottom = imaging::mix4(imaging::load4(bottom_ + 4 * c0), imaging::load4(bottom_ + 4 * c1), tx);
        const float4 top = imaging::mix4(imaging::load4(top_ + 4 * c0), imaging::load4(top_ + 4 * c1), tx);
        return imaging::mix4(bottom, top, ty_);
    }

    // atColumn of every column of the tile, into `out` (4 floats per column). The horizontal
    // mixes come from the input's kept rows; the vertical one is the same operation on them.
    void acrossTile(float* out, int width, float W) {
        if (!fast_ || !columns_) {
            for (int i = 0; i < width; ++i) imaging::store4(out + 4 * i, atColumn(columnX_ + i, W));
            return;
        }
        const int n = highX_ - lowX_ + 1;
        const float* bottom = input_->across(bottomY_, lowX_, n);
        const float* top = input_->across(topY_, lowX_, n);
        for (int i = 0; i < width; ++i)
            imaging::store4(out + 4 * i,
                            imaging::mix4(imaging::load4(bottom + 4 * i), imaging::load4(top + 4 * i), ty_));
    }

    float4 at(float u) const {
        if (!fast_) return input_->sampler()->sample(u, v_);
        const float fx = u - 0.5f, x0 = std::floor(fx), tx = fx - x0;
        const std::ptrdiff_t c0 = int(std::clamp(x0, float(lowX_), float(highX_)));
        const std::ptrdiff_t c1 = int(std::clamp(x0 + 1, float(lowX_), float(highX_)));
        const float4 bottom = imaging::mix4(imaging::load4(bottom_ + 4 * c0), imaging::load4(bottom_ + 4 * c1), tx);
        const float4 top = imaging::mix4(imaging::load4(top_ + 4 * c0), imaging::load4(top_ + 4 * c1), tx);
        return imaging::mix4(bottom, top, ty_);
    }

private:
    WorkInput* input_ = nullptr;
    float v_ = 0;
    const WorkColumns* columns_ = nullptr;
    int columnX_ = 0;
    bool fast_ = false;
    float ty_ = 0;
    int lowX_ = 0, highX_ = 0;
    int bottomY_ = 0, topY_ = 0;
    const float* bottom_ = nullptr;
    const float* top_ = nullptr;
};

// The work inputs of one output row: merged, heal map, regions, backdrop colour.
struct WorkRows {
    WorkRow merged, healMap, regions, backdrop;
};

struct ComposeParameters {
    float W;
    float4 heal, whites, brilliance, teeth, backdrop, dust;
    float grain;
};

// Whether the sampler holds pixel (x, y) in memory (or reads it as transparent or clamped
// without a fault): a donor beyond the region asked for is no donor.
inline bool holdsPixel(const Sampler& s, int x, int y) {
    if (!s.domain().contains(x, y)) return true;
    if (s.clampsToExtent()) {
        const auto& box = s.clampBox();
        x = std::clamp(x, box.x, box.maxX() - 1);
        y = std::clamp(y, box.y, box.maxY() - 1);
    }
    return s.valid().contains(x, y);
}

inline Lab labOf(float4 premultiplied) {
    const float4 c = unpremultiplied(premultiplied);
    return toLab(c[0], c[1], c[2]);
}

// Chroma texture is clipped at this share of the lightness threshold (a* and b* against L*).
constexpr float kChromaClip = 0.4f;

// The skin's fine-texture level round (x, y): the median |L − base L| on two circles of radii
// rho and 1.4 rho, 16 directions each, or only the directions within 67.5° of (ux, uy) when
// `facing` (those stay nearer the output pixel than the donor itself, inside the region read),
// leaving out healed places (a mark there is no skin), or, `within`, reading only those. A
// median, so a pore or a mark's edge does not decide it. W: work pixels per output pixel.
float textureLevel(const GeneralTile& tile, float W, int x, int y, float rho, float ux, float uy, bool facing,
                   bool within = false) {
    const Sampler& source = tile.input(0);
    const Sampler& base = tile.input(1);
    const Sampler& healMap = tile.input(3);
    // The 16 directions, worked out once rather than at every healed pixel.
    static const std::array<std::array<float, 2>, 16> kCircle = [] {
        std::array<std::array<float, 2>, 16> d{};
        for (int k = 0; k < 16; ++k) {
            const float t = 0.39269908f * float(k);
            d[std::size_t(k)] = {std::cos(t), std::sin(t)};
        }
        return d;
    }();
    std::array<float, 32> v{};
    int n = 0;
    for (const auto& [c, s] : kCircle) {
        if (facing && c * ux + s * uy < 0.38f) continue;
        for (const float r : {rho, 1.4f * rho}) {
            const int px = x + int(std::lround(r * c)), py = y + int(std::lround(r * s));
            if (!holdsPixel(source, px, py) || !holdsPixel(base, px, py)) continue;
            const int mx = int(std::floor((float(px) + 0.5f) * W)), my = int(std::floor((float(py) + 0.5f) * W));
            if (!holdsPixel(healMap, mx, my) || (healMap.at(mx, my)[0] > 0.5f) != within) continue;
            v[std::size_t(n++)] = std::fabs(lightness(source.at(px, py)) - lightness(base.at(px, py)));
        }
    }
    if (n == 0) return -1.0f;
    std::nth_element(v.begin(), v.begin() + n / 2, v.begin() + n);
    return v[std::size_t(n / 2)];
}

// The donor's grain brought to the level of the skin round the healed place, within 0.5 … 1.6:
// a donor rougher or smoother than the place's surroundings would show as a patch. rho is 0.4 of
// the donor distance (the planner puts donors 2 to 3.5 reaches away, so the circles lie about
// the healed place's rim); the donor's circles face the place. A place whose own grain, read
// through what is being healed (circles of 0.1 of the donor distance within the healed place),
// shows yet is finer than the skin round it keeps to that: skin smoother under a mark than round
// it stays so. A mark's own detail, far above any grain, and a smooth mark that hides the pores
// (below 0.3 … 0.6 of the surroundings' grain) leave the surroundings' level. place: the level
// matched (the median |L − base L|), −1 when unknown.
struct DonorGrain {
    float gain = 1.0f;
    float place = -1.0f;
};

constexpr float kOwnGrainCircle = 0.1f;

DonorGrain donorTextureGain(const GeneralTile& tile, float W, int x, int y, int xd, int yd) {
    const float ox = float(xd - x), oy = float(yd - y), d = std::hypot(ox, oy);
    if (!(d >= 4.0f)) return {};
    const float rho = 0.4f * d;
    const float place = textureLevel(tile, W, x, y, rho, 0, 0, false);
    const float donor = textureLevel(tile, W, xd, yd, rho, -ox / d, -oy / d, true);
    if (!(place >= 0.0f) || !(donor > 1e-5f)) return {1.0f, place};
    const float own = textureLevel(tile, W, x, y, kOwnGrainCircle * d, 0, 0, false, true);
    const float shows = own >= 0.0f && place > 0.0f ? smoothstep(0.3f * place, 0.6f * place, own) : 0.0f;
    const float level = imaging::mix(place, std::min(place, own), shows);
    return {std::clamp(level / donor, 0.5f, 1.6f), level};
}

// The widest grain a donor may bring, in medians of |L − base L| of the skin round the place:
// about three standard deviations of a fine, even grain, so the skin's own pores pass and a
// freckle or dark pore at the donor, beyond the grain of the skin being healed, does not.
constexpr float kDonorGrainReach = 4.5f;

// The skin's grain round a healed place that no donor heals: circles of 3, 6 and 12 work pixels
// (and 1.4 times those), so that a small mark's ring and a larger one's both count; the healed
// place itself is left out. −1 when none of them reaches skin outside the place.
constexpr float kPlaceCircles[3] = {3.0f, 6.0f, 12.0f};
static_assert(1.4 * 12.0 <= kHealPlaceReach, "the widest circle lies within the region read");

float placeGrain(const GeneralTile& tile, float W, int x, int y) {
    for (const float circle : kPlaceCircles) {
        const float level = textureLevel(tile, W, x, y, circle / std::max(W, 1e-6f), 0, 0, false);
        if (level >= 0.0f) return level;
    }
    return -1.0f;
}

// The widest grain of its own a place healed without a donor keeps, in medians of |L − base L|
// of the skin round it: about two standard deviations of a fine, even grain. What remains of a
// mark there lies beyond it.
constexpr float kOwnGrainReach = 3.0f;

// Whether the fine detail at (x, y), f0 = L − base L, lies on a thin line (a glasses frame and its
// glint, a chain, a cord, a collar's edge) rather than on a mark: detail of the same sign, at
// least 0.2 … 0.4 of f0, on both sides along some axis at distances r and 3r, and at most 0.2 …
// 0.4 of it on either side across that axis at r. A round mark larger than r holds its detail
// across too, one smaller holds it nowhere, and a mark's rim curves away within 3r. r: one work
// pixel, at least one output pixel. 0 … 1.
float lineShare(const GeneralTile& tile, float W, int x, int y, float f0) {
    const Sampler& source = tile.input(0);
    const Sampler& base = tile.input(1);
    const float magnitude = std::fabs(f0), sign = f0 < 0.0f ? -1.0f : 1.0f;
    if (!(magnitude > 0.0f)) return 0.0f;
    const float r = std::max(1.0f, 1.0f / std::max(W, 1e-6f));
    auto detailAt = [&](float dx, float dy) {
        const int px = x + int(std::lround(dx)), py = y + int(std::lround(dy));
        if (!holdsPixel(source, px, py) || !holdsPixel(base, px, py)) return 0.0f;
        return sign * (lightness(source.at(px, py)) - lightness(base.at(px, py))) / magnitude;
    };
    // Eight axes, 22.5° apart: both sides of each.
    constexpr std::array<float, 8> cos = {1, 0.9238795f, 0.7071068f, 0.3826834f, 0, -0.3826834f, -0.7071068f, -0.9238795f};
    constexpr std::array<float, 8> sin = {0, 0.3826834f, 0.7071068f, 0.9238795f, 1, 0.9238795f, 0.7071068f, 0.3826834f};
    std::array<float, 8> near{}, beside{};
    for (int k = 0; k < 8; ++k) {
        const float ahead = detailAt(r * cos[std::size_t(k)], r * sin[std::size_t(k)]);
        const float behind = detailAt(-r * cos[std::size_t(k)], -r * sin[std::size_t(k)]);
        near[std::size_t(k)] = std::min(ahead, behind);
        beside[std::size_t(k)] = std::max(ahead, behind);
    }
    float best = 0.0f;
    for (int k = 0; k < 8; ++k) {
        const float across = 1.0f - smoothstep(0.2f, 0.4f, beside[std::size_t((k + 4) % 8)]);
        const float close = smoothstep(0.2f, 0.4f, near[std::size_t(k)]) * across;
        if (!(close > best)) continue;
        const float c = 3.0f * r * cos[std::size_t(k)], s = 3.0f * r * sin[std::size_t(k)];
        const float far = std::min(detailAt(c, s), detailAt(-c, -s));
        best = std::max(best, close * smoothstep(0.2f, 0.4f, far));
    }
    return best;
}

// The fine texture of a healed mark, to add at the heal map's weight: its own high-pass
// (source − base, the detail finer than the texture sigma) taken out at the heal strength
// (heal.y) and replaced, at the texture share (heal.x), by the donor's high-pass where a donor
// heals it (the heal map's offset in work pixels, read at the output position + offset / W, and
// only where the donor's own place is not healed), else by the mark's own high-pass; either is
// clipped at the threshold heal.z (0.4 heal.z on a and b): real pores over the donor's skin, no
// rim of the mark's edge and no freckle carried over from beside the donor. The donor's grain is
// brought to the level of the skin round the place (donorTextureGain); the mark's own keeps only
// what lies within the grain of the skin round it (placeGrain), its dark detail within one grain
// where the merged delta (delta) lifts the place (the rest taken out whole).
Lab healTexture(const GeneralTile& tile, const ComposeParameters& p, float heal, float4 map, const Lab& own,
                float4 delta, int x, int y, float u, float v) {
    const Sampler& source = tile.input(0);
    const Sampler& base = tile.input(1);
    const Lab b0 = labOf(base.at(x, y));
    const Lab fine{own.L - b0.L, own.a - b0.a, own.b - b0.b};
    float take = p.heal[0];
    const float drop = p.heal[1], t = std::max(p.heal[2], 0.0f), tc = kChromaClip * t;
    Lab texture{std::clamp(fine.L, -t, t), std::clamp(fine.a, -tc, tc), std::clamp(fine.b, -tc, tc)};
    bool fromDonor = false;
    const float dx = map[1], dy = map[2];
    if (std::fabs(dx) + std::fabs(dy) >= 0.5f && std::isfinite(dx) && std::isfinite(dy)) {
        const float W = std::max(p.W, 1e-6f);
        const float ox = std::clamp(dx / W, -1e6f, 1e6f), oy = std::clamp(dy / W, -1e6f, 1e6f);
        const int xd = x + int(std::lround(ox)), yd = y + int(std::lround(oy));
        const Sampler& healMap = tile.input(3);
        const int mx = int(std::floor(std::clamp(u + dx, -1e6f, 1e6f))),
                  my = int(std::floor(std::clamp(v + dy, -1e6f, 1e6f)));
        if (holdsPixel(source, xd, yd) && holdsPixel(base, xd, yd) && holdsPixel(healMap, mx, my) &&
            healMap.at(mx, my)[0] <= 0.5f) {
            const Lab s = labOf(source.at(xd, yd)), bd = labOf(base.at(xd, yd));
            // Clipped as the own texture is: a donor's pores come over, a freckle or a dark
            // pore beside them does not.
            texture = {std::clamp(s.L - bd.L, -t, t), std::clamp(s.a - bd.a, -tc, tc), std::clamp(s.b - bd.b, -tc, tc)};
            const DonorGrain grain = donorTextureGain(tile, W, x, y, xd, yd);
            texture = {grain.gain * texture.L, grain.gain * texture.a, grain.gain * texture.b};
            // On skin with little grain of its own the threshold above is far wider than that
            // grain: the donor's is held within what the place's skin shows.
            if (grain.place > 0.0f) {
                const float reach = std::min(t, kDonorGrainReach * grain.place), chroma = kChromaClip * reach;
                texture = {std::clamp(texture.L, -reach, reach), std::clamp(texture.a, -chroma, chroma),
                           std::clamp(texture.b, -chroma, chroma)};
            }
            // Two unrelated grains mixed linearly lose strength where they meet: the donor's is
            // raised so that what is left of the own and what comes of the donor add up to the
            // texture share, not less.
            const float k = std::clamp(heal * drop, 0.0f, 1.0f);
            if (k > 0.0f && drop > 0.0f) take *= std::sqrt(k * (2.0f - k)) / k;
            fromDonor = true;
        }
    }
    // The place's own detail, where no donor brings any: that of a mark (its peak, its edge) stands
    // far above the grain of the skin round it, so only what lies within that grain stays.
    float markLeft = 0.0f;
    float reachL = t;
    if (!fromDonor) {
        const float place = placeGrain(tile, std::max(p.W, 1e-6f), x, y);
        if (place > 0.0f) {
            const float reach = std::min(t, kOwnGrainReach * place), chroma = kChromaClip * reach;
            reachL = reach;
            texture = {std::clamp(keepWithin(fine.L, reach), -reach, reach),
                       std::clamp(keepWithin(fine.a, chroma), -chroma, chroma),
                       std::clamp(keepWithin(fine.b, chroma), -chroma, chroma)};
            // Where the merged delta lifts the place by more than that reach, it is a dark mark's
            // body: its dark detail beyond one grain of the skin round it is the mark's own, not
            // pores, and goes whole (taken at the heal strength alone, a strong mark's would still
            // show at the share left); the lighter detail and the skin's own dark grain stay.
            const float lifted = smoothstep(reach, 2.0f * reach, delta[0]);
            if (fine.L < 0.0f) {
                const float dark = imaging::mix(reach, std::min(t, place), lifted);
                texture.L = std::max(keepWithin(fine.L, dark), -dark);
                markLeft = lifted * (1.0f - drop) * std::min(fine.L + dark, 0.0f);
            }
        }
    }
    // Detail beyond the grain that lies along a thin line is no mark the field found but a line
    // the heal's area reached: taken away, a glasses frame, its glint or a chain smeared into
    // the skin beside it.
    float kept = 1.0f;
    if (!fromDonor && std::fabs(fine.L) > reachL) kept = 1.0f - lineShare(tile, std::max(p.W, 1e-6f), x, y, fine.L);
    return {kept * (take * texture.L - drop * fine.L - markLeft), kept * (take * texture.a - drop * fine.a),
            kept * (take * texture.b - drop * fine.b)};
}

// One output pixel of zr_compose; the formula is stated above its registration.
float4 composePixel(const GeneralTile& tile, const ComposeParameters& p, const WorkRows& work, int x, int y, float v) {
    const Sampler& source = tile.input(0);
    const Sampler& base = tile.input(1);
    const float4 S = source.at(x, y);
    const float u = (float(x) + 0.5f) * p.W;

    const float4 D = work.merged.atColumn(x, p.W);
    const float heal = p.heal[1] > 0 ? saturate(work.healMap.atColumn(x, p.W)[0]) : 0.0f;
    const bool regionsUsed = p.whites[0] > 0 || p.brilliance[0] > 0 || p.teeth[0] > 0 || p.backdrop[0] > 0;
    const float4 G = regionsUsed ? work.regions.atColumn(x, p.W) : float4{0, 0, 0, 0};
    const float sclera = p.whites[0] > 0 ? saturate(G[0]) : 0.0f;
    const float iris = p.brilliance[0] > 0 ? saturate(G[1]) : 0.0f;
    const float teeth = p.teeth[0] > 0 ? saturate(G[2]) : 0.0f;
    const float wall = p.backdrop[0] > 0 ? saturate(G[3]) : 0.0f;
    const float grain = p.grain > 0 ? p.grain * saturate(D[3]) : 0.0f;
    if (D[0] == 0 && D[1] == 0 && D[2] == 0 && heal == 0 && sclera == 0 && iris == 0 && teeth == 0 && wall == 0 &&
        grain == 0)
        return S;
    const float alpha = S[3];
    if (!(alpha > 0)) return S;

    const float4 colour = S / alpha;
    Lab c = toLab(colour[0], colour[1], colour[2]);
    const Lab source0 = c;
    float L0 = c.L;
    // The source's fine detail: its lightness above the base's, read only when a tool wants it.
    float baseL = -1;
    auto detail = [&] {
        if (baseL < 0) baseL = lightness(base.at(x, y));
        return L0 - baseL;
    };

    // Dust and the backdrop, on the source itself before any other correction.
    if (wall > 0) {
        const float strength = std::min(1.0f, p.backdrop[0]), keep = p.backdrop[1],
                    tau = std::max(p.backdrop[2], 1e-6f);
        float fine = detail();
        const float4 K = work.backdrop.atColumn(x, p.W);
        Lab target = toLab(K[0], K[1], K[2]);
        // Only a pixel off the wall's colour can be in a speck: the ring is read for those alone
        // (a speck's flank lies less far off than its peak, so the bar is a quarter).
        if (p.dust[0] > 0 && std::abs(L0 - target.L) > 0.25f * (p.dust[2] + tau)) {
            // The surroundings: the base on a ring at the dust radius, sorted; a plain wall
            // keeps the middle six within a threshold.
            const float r = std::min(p.dust[1], 1e6f), threshold = p.dust[2] + tau;
            std::array<float, kRingSamples> ring;
            std::array<int, kRingSamples> order;
            std::array<float4, kRingSamples> ringPixels;
            for (int i = 0; i < kRingSamples; ++i) {
                ringPixels[i] = base.at(x + int(std::lround(r * kRingCos[i])), y + int(std::lround(r * kRingSin[i])));
                ring[i] = lightness(ringPixels[i]);
                order[i] = i;
            }
            std::sort(order.begin(), order.end(), [&](int i, int j) { return ring[i] < ring[j]; });
            const int middle = order[kRingSamples / 2];
            const float spread = ring[order[kRingSamples - 2]] - ring[order[1]];
            const float own = L0 - ring[middle];
            // A speck goes whole or not at all: how far it stands off is its peak's, read on two
            // inner circles, so its flanks go with its middle instead of being left as a rim round
            // a flattened middle; and it must stand well clear of the texture the ring shows.
            const float peak = speckPeak(base, x, y, r, own, ring[middle]);
            const float speck =
                p.dust[0] * smoothstep(0.5f * threshold, threshold, peak) *
                smoothstep(kSpeckOverTexture, 2.0f * kSpeckOverTexture, peak / std::max(spread, 1e-6f)) *
                (1.0f - smoothstep(threshold, 2.0f * threshold, spread)) * wall;
            if (speck > 0) {
                const float4 around = unpremultiplied(ringPixels[middle]);
                const Lab a = toLab(around[0], around[1], around[2]);
                c = {imaging::mix(c.L, a.L, speck), imaging::mix(c.a, a.a, speck), imaging::mix(c.b, a.b, speck)};
                fine *= 1.0f - speck;
            }
        }
        // What lies off the wall's colour over the base's reach is taken only up to a soft limit:
        // a stain goes, while a thing in front of the wall that the mask let through moves at
        // most that far. Never more than its own step is taken, so no outline steepens (sparing
        // whatever lay far off and flattening the rest cut stains into patches with new rims).
        const float reachAB = kWallStainChroma * std::max(p.backdrop[3], 0.01f);
        const float flaw = fine - keep * fine * tau / std::max(tau, std::abs(fine));
        const float w = wall * strength;
        const float offset = c.L - fine - target.L;  // the base's, a speck taken out above
        c.L -= w * (kWallStainL * std::tanh(offset / kWallStainL) + flaw);
        c.a -= w * reachAB * std::tanh((c.a - target.a) / reachAB);
        c.b -= w * reachAB * std::tanh((c.b - target.b) / reachAB);
    }

    // The merged stage deltas, then the fine texture of healed marks (see healTexture).
    c.L += D[0];
    c.a += D[1];
    c.b += D[2];
    if (heal > 0) {
        const Lab t = healTexture(tile, p, heal, work.healMap.atColumn(x, p.W), source0, D, x, y, u, v);
        c = {c.L + heal * t.L, c.a + heal * t.a, c.b + heal * t.b};
    }

    if (sclera > 0) {
        const float s = sclera * std::min(1.0f, p.whites[0]);
        const float red = smoothstep(0.004f, 0.024f, c.a);
        const float vessels = sclera * std::min(1.0f, p.whites[1]) * red;
        c.L += vessels * 0.8f * std::max(0.0f, -detail());
        c.a -= vessels * std::max(0.0f, c.a);
        c.a -= s * 0.85f * c.a;
        c.b -= s * 0.85f * c.b;
        const float lift = std::min(0.6f, s * (0.25f + 0.5f * std::min(p.whites[2], 2.0f)));
        const float shading = imaging::mix(1.0f, saturate(c.L / 0.8f), saturate(p.whites[3]));
        c.L += lift * shading * std::max(0.0f, 1.0f - c.L);
    }

    if (iris > 0) {
        const float s = iris * std::min(1.0f, p.brilliance[0]);
        const float reference = 0.5f * p.brilliance[3];
        const float before = c.L;
        // The fine detail is raised only up to a soft limit: a catchlight or the pupil's rim,
        // raised whole, stood out of a small iris as a new edge.
        c.L += s * (0.6f * (c.L - reference) + 0.8f * kIrisDetail * std::tanh(detail() / kIrisDetail));
        const float lift = bentToward(0.3f * std::min(p.brilliance[1], 2.0f), kIrisLift);
        c.L += s * lift * std::max(0.0f, p.brilliance[3] - c.L);
        c.L = std::min(c.L, std::max(before, 0.98f));
        const float richer = std::max(0.0f, 1.0f + bentToward(s * std::min(p.brilliance[2], 2.0f), kIrisRicher));
        c.a *= richer;
        c.b *= richer;
    }

    if (teeth > 0) {
        const float mouthL = p.teeth[3];
        const float likeness =
            smoothstep(0.7f * mouthL, 0.95f * mouthL + 0.03f, L0) * (1.0f - smoothstep(0.03f, 0.07f, c.a));
        const float s = teeth * imaging::mix(1.0f, likeness, saturate(p.teeth[2])) * std::min(1.0f, p.teeth[0]);
        c.b -= s * std::max(0.0f, c.b);
        c.L += s * (0.1f + 0.3f * std::min(p.teeth[1], 2.0f)) * std::max(0.0f, 1.0f - c.L);
    }

    if (grain > 0) c.L += grain * kGrainRMS / std::sqrt(std::max(0.05f, p.W)) * grainNoise(x, y);

    float rgb[3];
    fromLab(c, rgb);
    return float4{rgb[0] * alpha, rgb[1] * alpha, rgb[2] * alpha, alpha};
}

// ---- Eight pixels at a time. Most output pixels take only the merged delta and the grain:
// on those the Lab round trip (three cube roots a pixel) is done in planes of eight, with the
// very operations of composePixel in the same order, so the result is the same to the bit.
// Pixels that take any other step go through composePixel.

using planes::float8;
using planes::Planes;

// grainNoise of columns x .. x + 7 of row y, the same integer steps on eight lanes.
ZR_INLINE float8 grainNoise8(int x, int y) {
    const planes::uint8v lane{0, 1, 2, 3, 4, 5, 6, 7};
    planes::uint8v h = (lane + std::uint32_t(x)) * 0x9E3779B1u ^ (std::uint32_t(y) + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    const float8 u0 = __builtin_convertvector(planes::int8v(h & 0xFFFFu), float8) * (1.0f / 65536.0f);
    const float8 u1 = __builtin_convertvector(planes::int8v(h >> 16), float8) * (1.0f / 65536.0f);
    return (u0 + u1 - 1.0f) * 2.4494897f;
}

// Eight pixels of the common case, output columns x .. x + 7 of row y: source S, merged delta D
// (its rgb, and its alpha the grain weight). The grain step (as composePixel adds it: grain ·
// RMS / √max(0.05, W) · noise, nothing without grain; `root` is that square root) and the lanes
// given back as they are (no delta and no grain, or transparent) are worked out on all eight.
ZR_INLINE void composeDeltaBody(const float* sourcePixels, const float* deltaPixels, int x, int y, float grainAmount,
                                float root, float* out) {
    const Planes S = planes::loadPlanes(sourcePixels);
    const Planes D = planes::loadPlanes(deltaPixels);
    const float8 zero{}, one = zero + 1.0f;
    const float8 weight = D.a < 0.0f ? zero : (D.a > 1.0f ? one : D.a);
    const float8 grain = grainAmount > 0 ? grainAmount * weight : zero;
    const float8 g = grain > 0.0f ? grain * kGrainRMS / root * grainNoise8(x, y) : zero;
    const auto kept = ((D.r == 0.0f) & (D.g == 0.0f) & (D.b == 0.0f) & (grain == 0.0f)) | ~(S.a > 0.0f);
    const float8 alpha = S.a > 0.0f ? S.a : one;
    const float8 r = S.r / alpha, gr = S.g / alpha, b = S.b / alpha;
    const auto& m = kToXYZ3.m;
    const float8 fx = planes::labF(m[0][0] * r + m[0][1] * gr + m[0][2] * b);
    const float8 fy = planes::labF(m[1][0] * r + m[1][1] * gr + m[1][2] * b);
    const float8 fz = planes::labF(m[2][0] * r + m[2][1] * gr + m[2][2] * b);
    float8 L = 1.16f * fy - 0.16f, A = (500.0f / 255.0f) * (fx - fy), B = (200.0f / 255.0f) * (fy - fz);
    L += D.r;
    A += D.g;
    B += D.b;
    L += g;
    const float8 gy = (L + 0.16f) * (1.0f / 1.16f);
    const float8 X = planes::labFInverse(gy + A * (255.0f / 500.0f)), Y = planes::labFInverse(gy),
                 Z = planes::labFInverse(gy - B * (255.0f / 200.0f));
    const auto& n = kFromXYZ3.m;
    const float8 outR = (n[0][0] * X + n[0][1] * Y + n[0][2] * Z) * S.a;
    const float8 outG = (n[1][0] * X + n[1][1] * Y + n[1][2] * Z) * S.a;
    const float8 outB = (n[2][0] * X + n[2][1] * Y + n[2][2] * Z) * S.a;
    planes::storePlanes(out, Planes{kept ? S.r : outR, kept ? S.g : outG, kept ? S.b : outB, S.a});
}

[[gnu::target("avx2")]] void composeDeltaAvx2(const float* sourcePixels, const float* deltaPixels, int x, int y,
                                              float grainAmount, float root, float* out) {
    composeDeltaBody(sourcePixels, deltaPixels, x, y, grainAmount, root, out);
}

// Whether a mask value read at a pixel switches its step on: saturate(m) != 0.
inline bool acts(float m) { return !(m <= 0.0f); }

// One output row of zr_compose. With AVX2, eight pixels at a time where every one of them
// takes only the merged delta and the grain (the others, and every pixel on processors
// without it, through composePixel). The work inputs the test and the delta read come from
// the tile's kept rows, whole rows at a time.
void composeRow(const GeneralTile& tile, const ComposeParameters& p, WorkRows& work, int y, float v, float* out,
                std::vector<float>& room) {
    const int x0 = tile.rect.x, x1 = tile.rect.maxX(), width = tile.rect.width;
    if (imaging::simdLevel() < imaging::SimdLevel::avx2) {
        for (int x = x0; x < x1; ++x, out += 4) imaging::store4(out, composePixel(tile, p, work, x, y, v));
        return;
    }
    const Sampler& source = tile.input(0);
    const bool healUsed = p.heal[1] > 0;
    const bool regionsUsed = p.whites[0] > 0 || p.brilliance[0] > 0 || p.teeth[0] > 0 || p.backdrop[0] > 0;
    const std::size_t rowFloats = 4 * std::size_t(width);
    room.resize(3 * rowFloats);
    float* merged = room.data();
    float* heals = merged + rowFloats;
    float* regions = heals + rowFloats;
    work.merged.acrossTile(merged, width, p.W);
    if (healUsed) work.healMap.acrossTile(heals, width, p.W);
    if (regionsUsed) work.regions.acrossTile(regions, width, p.W);
    // The source read straight from its float row where the row holds the tile's columns.
    const bool sourceDirect = source.direct().contains(imaging::PixelRect{x0, y, width, 1});
    const float* sourceRow = sourceDirect ? source.pixel(x0, y) : nullptr;
    alignas(32) float sourcePixels[32], deltaPixels[32], block[32];
    const float root = std::sqrt(std::max(0.05f, p.W));
    for (int x = x0; x < x1; x += 8) {
        const int n = std::min(8, x1 - x);
        const std::size_t at = 4 * std::size_t(x - x0);
        bool simple = true;
        for (int i = 0; i < n && simple; ++i) {
            const std::size_t k = at + 4 * std::size_t(i);
            if (healUsed && acts(heals[k])) simple = false;
            if (regionsUsed && ((p.whites[0] > 0 && acts(regions[k])) || (p.brilliance[0] > 0 && acts(regions[k + 1])) ||
                                (p.teeth[0] > 0 && acts(regions[k + 2])) || (p.backdrop[0] > 0 && acts(regions[k + 3]))))
                simple = false;
        }
        if (!simple) {
            for (int i = 0; i < n; ++i) imaging::store4(out + 4 * i, composePixel(tile, p, work, x + i, y, v));
        } else if (n == 8) {
            const float* S = sourceRow ? sourceRow + at : sourcePixels;
            if (!sourceRow)
                for (int i = 0; i < 8; ++i) imaging::store4(sourcePixels + 4 * i, source.at(x + i, y));
            composeDeltaAvx2(S, merged + at, x, y, p.grain, root, out);
        } else {
            // Past the row's end: transparent pixels, given back as they are and not stored.
            std::fill_n(sourcePixels, 32, 0.0f);
            std::fill_n(deltaPixels, 32, 0.0f);
            for (int i = 0; i < n; ++i) imaging::store4(sourcePixels + 4 * i, source.at(x + i, y));
            std::copy_n(merged + at, 4 * n, deltaPixels);
            composeDeltaAvx2(sourcePixels, deltaPixels, x, y, p.grain, root, block);
            std::copy_n(block, 4 * n, out);
        }
        out += 4 * n;
    }
}

}  // namespace

void addComposeKernels(KernelRegistry& r) {
    // v1 = (R, Q, P, O), v2 = (N, M, R, 0): out.rgb = H·heal + Q·matte + P·dodgeBurn +
    // O·skinTone + N·volume + M·fabric (the deltas' own weights are already in their offsets),
    // H = R + (1 − R)·sat(heal.a) while R > 0: under the heal spots (the delta's alpha) the heal
    // is whole at any strength; out.a = sat(skin.r), the skin weight the compose pass lays film
    // grain on.
    addColorKernel(r, {"zr_combine", "iiiiiii44"}, [](const ColorRow& row) {
        const float4 v1 = row.param(0), v2 = row.param(1);
        forEachPixel<7>(row, [v1, v2](float4 heal, float4 matte, float4 dodgeBurn, float4 skinTone, float4 volume,
                                      float4 fabric, float4 skin) {
            const float spot = saturate(heal[3]);
            const float h = v1[0] > 0 && spot > 0 ? v1[0] + (1 - v1[0]) * spot : v1[0];
            const float4 d =
                heal * h + matte * v1[1] + dodgeBurn * v1[2] + skinTone * v1[3] + volume * v2[0] + fabric * v2[1];
            return float4{d[0], d[1], d[2], saturate(skin[0])};
        });
    });

    // out = (merged.rgb + p·powder.rgb, merged.a): the powder delta at strength p.
    addColorKernel(r, {"zr_powder_mix", "ii1", "powder"}, [](const ColorRow& row) {
        const float p = row.scalar(0);
        forEachPixel<2>(row, [p](float4 merged, float4 powder) {
            return float4{merged[0] + p * powder[0], merged[1] + p * powder[1], merged[2] + p * powder[2], merged[3]};
        });
    });

    // Inputs source, base, merged, healMap, regions (sclera, iris, teeth, backdrop), backdrop
    // colour, work Lab; the work inputs sampled at the output position × W. On the source's
    // Lab (unpremultiplied; its alpha kept), with fine = L − base.L, each step only where its
    // mask and strength are above 0 (elsewhere the source pixel passes untouched):
    // wall w = regions.a·min(1, bd.x): dust first, when dust.x > 0: with thr = dust.z + bd.z,
    // a pixel off the wall colour by thr/4 reads the base on a ring of radius dust.y; where its
    // speck's peak (on circles of dust.y/4 and dust.y/2) lies off the ring's median L by thr
    // (smoothstep from thr/2) and by 2.2 to 4.4 times the spread of the ring's middle six, and
    // that spread lies within thr (smoothstep to 2 thr), it takes the median's colour, dust.x
    // of the way; then, w of the
    // way, the fine detail beyond bd.y · fine soft-clipped at bd.z goes, and the base's offset
    // from the backdrop colour soft-clipped (tanh) at 5 L* (at half the skin's chroma bd.w on a
    // and b). Then Lab += merged.rgb; inside healed marks (h = healMap.r)
    // Lab += h·(heal.x·g − heal.y·f), f = Lab − base Lab (the high-pass), g the donor's high-pass
    // at the offset healMap.gb / W (when the donor's place is not healed), else f; either clipped
    // at heal.z (0.4 heal.z on a, b), the donor's then scaled by the median |f| on circles round
    // the place over that round the donor, healed places left out (0.5 … 1.6); the own f where the
    // skin round the place shows a grain m (median |f| on circles of 3, 6 or 12 work pixels) kept
    // within c = min(heal.z, 3m) and gone by 2c; own detail beyond that along a thin line (a
    // frame, a chain) is left as it is. Sclera s = regions.r ·
    // min(1, whites.x): a, b × (1 − 0.85 s), red vessels cleared and lifted by whites.y, L
    // lifted by s·(0.25 + 0.5 whites.z)·(1 − L), less in shade by whites.w. Iris s: L stretched
    // 0.6 s about half the skin's L (brilliance.w) with fine detail × 0.8 s (up to a soft limit),
    // lifted toward the skin's L by 0.3 brilliance.y, chroma × (1 + s·brilliance.z), the lift's
    // share and the chroma gain each bent toward a ceiling past its knee. Teeth s = regions.b ·
    // mix(1, toothlike, teeth.z) · min(1, teeth.x), toothlike = light against the mouth
    // (teeth.w) and not red: b lowered by s·max(b, 0), L lifted by s·(0.1 + 0.3 teeth.y)·(1 − L).
    // Film grain: L += grain·merged.a·0.025 / √max(0.05, W)·noise(x, y), unit-RMS noise.
    addGeneralKernel(r, {"zr_compose", "iiiiiii14444441"}, regionGivenByCaller(), [](const GeneralTile& tile) {
        const ComposeParameters p{tile.scalar(0), tile.param(1), tile.param(2), tile.param(3),
                                  tile.param(4),  tile.param(5), tile.param(6), tile.scalar(7)};
        // The work columns each output column reads, for the inputs this compose reads.
        const bool regionsUsed = p.whites[0] > 0 || p.brilliance[0] > 0 || p.teeth[0] > 0 || p.backdrop[0] > 0;
        const bool used[4] = {true, p.heal[1] > 0, regionsUsed, p.backdrop[0] > 0};
        std::optional<WorkColumns> columns[4];
        std::array<WorkInput, 4> inputs;
        for (int k = 0; k < 4; ++k) {
            if (!used[k]) continue;
            const Sampler& sampler = tile.input(2 + k);
            columns[k] = WorkRow::columns(sampler, tile.rect.x, tile.rect.width, p.W);
            inputs[std::size_t(k)] = WorkInput(sampler, columns[k] ? &*columns[k] : nullptr);
        }
        auto rowOf = [&](int k, float v) {
            return used[k] ? WorkRow(inputs[std::size_t(k)], v, tile.rect.x) : WorkRow();
        };
        std::vector<float> room;
        for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
            const float v = (float(y) + 0.5f) * p.W;
            WorkRows work{rowOf(0, v), rowOf(1, v), rowOf(2, v), rowOf(3, v)};
            composeRow(tile, p, work, y, v, tile.out(y), room);
        }
    });
}

}  // namespace zr::kernels
