#pragma once
// Skin marks planted on a real photograph, so that detection and healing are measured where the
// truth is known: pimples, flat red marks, pigment spots, moles, freckle clusters and papules,
// sized as fractions of the analysis's face scale, placed at seeded random positions on open
// skin of the analysis (by hand only where a test is about the place), with the clean original
// kept for comparison.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/PhotoAnalysis.h"
#include "platform/imaging/Image.h"
#include "support/SkinRegions.h"

namespace zr::engine {
class DavurodEngine;
}

namespace zr::testing_support {

// strongPimple: an inflamed spot whose colour lies outside the skin model; faintPigment: a pale
// brown mark that healing removes; flatNevus: a brown spot that is kept as a mole; thinLine: a
// two-pixel dark cord across the skin (its radius is half its length), never a mark.
// The marks made relative to the skin under them, whatever its tone (per-channel factors of its
// linear RGB): skinPapule, an inflamed papule darker and redder-brown than its skin with a soft
// edge and a faint highlight where it is raised; whitehead, such a papule with a small pale
// centre; duskyMark, a flat patch darker and less red than its skin; darkMole, a near-black disc
// with a sharp edge, kept as a mole.
enum class MarkKind {
    pimple,
    flatRed,
    pigmentSpot,
    mole,
    freckleCluster,
    papule,
    strongPimple,
    faintPigment,
    flatNevus,
    thinLine,
    skinPapule,
    whitehead,
    duskyMark,
    darkMole
};
std::string markKindName(MarkKind kind);
// The mark's radius as a fraction of the face scale (the cluster's for a freckle cluster).
double markRadiusFraction(MarkKind kind);

struct PlantedDot {
    double x = 0, y = 0, radius = 0;
};

struct PlantedMark {
    MarkKind kind = MarkKind::pimple;
    double x = 0;  // photograph pixels, origin at the lower left, y up (pixel centres at +0.5)
    double y = 0;
    double radius = 0;                  // photograph pixels
    double halo = 0;                    // Δa* of the red ring from one to two radii out
    std::vector<PlantedDot> dots = {};  // a freckle cluster's freckles
    std::size_t request = 0;            // the index of the request that planted it
};
// Marks that healing should remove at default settings (the others are kept or left alone).
bool isBlemish(MarkKind kind);

struct MarkRequest {
    MarkKind kind;
    int count = 1;
    double halo = 0;  // Δa* of a red ring from one to two radii out (inflamed skin round a pimple)
    // How far the mark moves its skin: 1 as the kind says, less for a faint one.
    double strength = 1;
    // On skin in shade: where the working L lies half the skin model's spread below its mean
    // (anywhere on open skin when the face has no such place).
    bool inShade = false;
    // Planted once at this place (full pixels, x and rows from the top) rather than drawn with
    // the seed: for a test about one kind of place in the picture, such as a fold.
    std::optional<std::array<double, 2>> fromTop = std::nullopt;
    // The radius as a multiple of the kind's: a large mark of the kind above 1.
    double size = 1;
};

// Linear RGBA floats, rows from the top, as the photograph and its planted copy.
struct PlantedPhoto {
    int width = 0;
    int height = 0;
    std::vector<float> clean;
    std::vector<float> planted;
    std::vector<PlantedMark> marks;

    imaging::Image cleanImage() const;
    imaging::Image plantedImage() const;
};

// CIELab (D65, L* 0 … 100) of a linear sRGB pixel, and back.
std::array<double, 3> labOfLinear(const float* rgb);
void linearOfLab(const std::array<double, 3>& lab, float* rgb);

// The image's pixels over (0, 0, width, height) as linear RGBA floats, rows from the top.
std::vector<float> readPixels(const engine::DavurodEngine& engine, const imaging::Image& image, int width, int height);

// Plants the requested marks on `clean` (the analysed photograph's pixels at full size). Each
// position is drawn with the seed among working pixels of open skin: skin probability above
// 0.7, clear of the exclusion and the mouth, inside a face zone when there are faces, with skin
// all round its measuring ring, three radii from the border and out of every other mark's ring.
// Fewer marks than asked come back when the skin runs out. A request with a place is planted
// there as it stands, drawing nothing.
PlantedPhoto plantMarks(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& analysis,
                        std::vector<float> clean, int width, int height, const std::vector<MarkRequest>& requests,
                        std::uint32_t seed);

// A raised papule of the lesion field's kind: at the top of a dome of radius r (full pixels, y
// up) the skin is 3 L* darker and 6 a* redder, the shift shrinking with the dome's height.
constexpr double kPapuleDarkening = 3, kPapuleRedness = 6;
void paintPapule(std::vector<float>& rgba, int width, int height, double cx, double cy, double r);

// The lesion field's scene: three moles and two freckle clusters at seeded places of open skin
// (the first seed from 11 on that keeps them off the patch), then fifteen papules (radii 0.3 to
// 0.6 % of the face scale, 3 % of it apart) within 0.12 face scales of the middle of `cheek`
// and inside it, on skin (probability above 0.3, clear of the exclusion and the mouth) and out
// of every other mark's ring. `cheek` is drawn y down on a picture `regionScale` times smaller.
struct PapuleScene {
    PlantedPhoto photo;                // its marks: the moles and freckle clusters
    std::vector<PlantedMark> papules;  // planted on photo.planted too
    double x = 0, y = 0;               // the patch's middle, full pixels, y up
};
PapuleScene plantPapuleScene(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& analysis,
                             const std::vector<float>& clean, int width, int height, const RegionPolygon& cheek,
                             double regionScale);

// How much of one mark is left in an output (linear RGBA, rows from the top, the photograph's
// size): the mean ΔE*ab over the mark's disc between the output and the clean original, after
// the output's mean Lab shift over the ring from 2 to 3 radii is taken off, against the mean
// ΔE*ab of the planted disc to the clean original.
struct HealMeasure {
    double residual = 0;  // ring-corrected ΔE*ab of the output
    double planted = 0;   // ΔE*ab of the planted mark
    // residual / planted: 0 healed and removed, 1 untouched.
    double ratio() const { return planted > 0 ? residual / planted : 0; }
};
HealMeasure measureHeal(const std::vector<float>& output, const PlantedPhoto& photo, const PlantedMark& mark);

// The measures every heal test and the quality bench print for a mark, from the output and
// the clean and planted photographs (CIELab; d is the distance from the mark's centre in radii):
// - share: how much of the planted change is still there, Σ(Δo·Δp) / Σ|Δp|² over d ≤ 1.3, with
//   Δp = planted − clean and Δo = output − clean − s, s the mean change over 2 ≤ d ≤ 3 (0
//   removed, 1 untouched);
// - texture: the high-pass RMS of L* (Gaussian at textureSigma, full pixels) inside d ≤ 0.8 over
//   that in 2 ≤ d ≤ 3, of the output over the same of the clean photograph (1: the skin's own);
//   each RMS is taken together with kLeastTexture (in quadrature), the grain below which an
//   8-bit picture shows nothing (half a step of L* at skin tones);
// - rim: the lowest ring-corrected ΔL* of the annuli one pixel wide over 0.8 ≤ d ≤ 1.15 (a
//   dark seam round the healed place shows as a large negative figure);
// - halo: the mean Δa* (output − clean) over 1.15 ≤ d ≤ 1.85.
// The texture's levels (each high-pass RMS with kLeastTexture in quadrature) are kept too: the
// clean photograph's inside, its band 1.15 ≤ d ≤ 1.85 and its ring, and the output's inside and
// ring, so a ratio out of bounds can be told from a clean inside smoother than its ring.
struct MarkMeasure {
    double share = 0;
    double texture = 1;
    double rim = 0;
    double halo = 0;
    struct Levels {
        double cleanInside = 0, cleanBand = 0, cleanRing = 0, outputInside = 0, outputRing = 0;
    } levels;
};
MarkMeasure measureMark(const std::vector<float>& output, const PlantedPhoto& photo, const PlantedMark& mark,
                        double textureSigma);
// The ring-corrected ΔL* (output − clean, less the mean change over 2 ≤ d ≤ 3) averaged over
// annuli `step` radii wide from the centre out to `reach` radii: a pale or dark ring round a
// healed mark shows as a bump at about one radius.
std::vector<double> lightnessProfile(const std::vector<float>& output, const PlantedPhoto& photo,
                                     const PlantedMark& mark, double step = 0.1, double reach = 2);
// The share of one freckle of a cluster still in the output.
double measureDotShare(const std::vector<float>& output, const PlantedPhoto& photo, const PlantedDot& dot);

// The least fine texture an 8-bit picture renders, as an RMS of L*.
constexpr double kLeastTexture = 0.2;

// A healed mark: share at most this; a kept mark: share at least kKept.
constexpr double kHealedShare = 0.30, kKeptShare = 0.85;
// Healed texture within these bounds; the rim no lower than kRimBound; the halo at most kHaloBound.
constexpr double kTextureLow = 0.75, kTextureHigh = 1.25, kRimBound = -4, kHaloBound = 1.0;

}  // namespace zr::testing_support
