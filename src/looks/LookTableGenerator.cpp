/*
 * Grades each point of a colour grid through a look recipe. generateLookTable walks the grid and
 * hands each point to grade, which decodes it to linear light, changes lightness and the two
 * colour axes in OKLab, and encodes the result; builtInLookCube wraps such a table as cube text.
 * The hue and skin helpers work on the undecoded input colour, so their weights do not depend on
 * what grade has changed so far.
 */
#include "looks/LookTableGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "looks/ColorLUT.h"
#include "looks/CubeFile.h"

namespace zr::looks {
namespace {

using Vec3 = std::array<double, 3>;

double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double encode(double v) {
    // Grading can push a channel below 0 or above 1; the clamp cuts it there, so table entries
    // stay in range.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

Vec3 linearFromOklab(const Vec3& lab) {
    const double l = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    const double m = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    const double s = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
    // Cubing undoes the cube root that OKLab applies to its cone responses. The result is not
    // clamped here; encode does that.
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    return {4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
            -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
            -0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3};
}

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The hue wheel of the recipes: HSV hue of the code values, in degrees, with its saturation.
std::pair<double, double> hsvHue(const Vec3& c) {
    const double high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
    const double span = high - low;
    // Greys have no hue and would divide by zero. The saturation of 0 also brings the skin and
    // band weights in grade to 0.
    if (span <= 1e-9) return {0, 0};
    double hue;
    // Adding 6 keeps the remainder positive: red 1, green 0, blue 0.5 gives -0.5 + 6 = 5.5, which
    // is 330 degrees.
    if (high == c[0])
        hue = std::fmod((c[1] - c[2]) / span + 6, 6);
    else if (high == c[1])
        hue = (c[2] - c[0]) / span + 2;
    else
        hue = (c[0] - c[1]) / span + 4;
    return {hue * 60, high > 0 ? span / high : 0};
}

// Takes the shorter way round the wheel: 350 and 10 are 20 degrees apart, not 340.
double hueDistance(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// Lightness curve of the recipe on OKLab L (0...1): contrast about the middle, gamma, the
// black lift and the white roll-off.
double toneCurve(const LookRecipe& r, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The added term is zero at 0, 0.5 and 1, so those stay fixed. With contrast 0.2, 0.75 moves
    // to 0.7875.
    t += r.contrast * (t - 0.5) * 4 * t * (1 - t);
    // Strong contrast can overshoot, and a negative base would make pow return NaN.
    t = std::pow(std::clamp(t, 0.0, 1.0), r.gamma);
    t = r.blackLift + (1 - r.blackLift) * t;
    return t * (1 - r.whiteRoll * t * t);
}

// Skin hues of the recipe wheel: reds to warm yellows with some saturation.
double skinWeight(double hue, double saturation) {
    // Full weight up to 18 degrees from hue 24, none from 32 degrees on.
    const double around = 1 - smoothstep(18.0, 32.0, hueDistance(hue, 24.0));
    return around * smoothstep(0.08, 0.2, saturation) * (1 - smoothstep(0.65, 0.85, saturation));
}

Vec3 grade(const LookRecipe& r, const Vec3& code) {
    const Vec3 linear{decode(code[0]), decode(code[1]), decode(code[2])};
    // Monochrome recipes end in this branch, so saturation, bands, tints and skin settings do not
    // affect them.
    if (r.monoMix) {
        const auto& w = *r.monoMix;
        const double grey = std::max(0.0, w[0] * linear[0] + w[1] * linear[1] + w[2] * linear[2]);
        // The OKLab lightness of a grey is the cube root of its linear value, so toneCurve gets
        // the same scale as in the colour path.
        const double lightness = toneCurve(r, std::cbrt(grey));
        const double v = encode(lightness * lightness * lightness);
        return {v, v, v};
    }
    const Vec3 lab = oklabFromLinearSRGB(linear);
    const auto [hue, saturation] = hsvHue(code);
    const double skin = skinWeight(hue, saturation);

    double lightness = toneCurve(r, lab[0]);
    // With skinKeep 1 and full skin weight, lightness goes halfway back to its value before the
    // curve.
    lightness += r.skinKeep * skin * (lab[0] - lightness) * 0.5;

    double a = lab[1] * r.saturation, b = lab[2] * r.saturation;
    const double coloured = smoothstep(0.03, 0.12, saturation);
    for (const auto& band : r.bands) {
        const double d = hueDistance(hue, band.center);
        // Past its width the cosine would rise again, so the band must stop here. A width of 0 is
        // skipped too, before the division.
        if (d >= band.width) continue;
        const double w = 0.5 * (1 + std::cos(std::numbers::pi * d / band.width)) * coloured;
        const double angle = band.hueShift * w * std::numbers::pi / 180;
        const double scale = 1 + (band.saturation - 1) * w;
        const double ra = (a * std::cos(angle) - b * std::sin(angle)) * scale;
        const double rb = (a * std::sin(angle) + b * std::cos(angle)) * scale;
        // Both results must be computed from the old pair before either is replaced.
        a = ra, b = rb;
    }
    // Lightness 0.2 gives a shadow weight of 0.64 and a highlight weight of 0.04.
    const double shadow = (1 - lightness) * (1 - lightness), highlight = lightness * lightness;
    a += r.shadowTint.amount * shadow * std::cos(r.shadowTint.hue * std::numbers::pi / 180) +
         r.highlightTint.amount * highlight * std::cos(r.highlightTint.hue * std::numbers::pi / 180);
    b += r.shadowTint.amount * shadow * std::sin(r.shadowTint.hue * std::numbers::pi / 180) +
         r.highlightTint.amount * highlight * std::sin(r.highlightTint.hue * std::numbers::pi / 180);
    // Skin keeps this share of its own colour.
    const double keep = r.skinProtect * skin;
    // Comes after saturation, bands and tints so that it pulls skin back from all three.
    a += keep * (lab[1] - a);
    b += keep * (lab[2] - b);

    const Vec3 out = linearFromOklab({lightness, a, b});
    return {encode(out[0]), encode(out[1]), encode(out[2])};
}

}  // namespace

std::vector<float> generateLookTable(const LookRecipe& recipe, int size) {
    std::vector<float> values;
    values.reserve(3 * std::size_t(size) * size * size);
    for (int k = 0; k < size; ++k) {
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                // The size must be at least 2, or this divides by zero. At 33 the step is 1/32 and
                // the last index lands on 1.
                const double step = 1.0 / (size - 1);
                const Vec3 graded = grade(recipe, {i * step, j * step, k * step});
                for (double v : graded) values.push_back(static_cast<float>(v));
            }
        }
    }
    return values;
}

std::string builtInLookCube(const BuiltInLook& look) {
    return CubeFile::write(builtInTableSize, generateLookTable(look.recipe, builtInTableSize), look.englishName, {})
        .value();
}

}  // namespace zr::looks
