// Skin tone: reference colours per face, measured on a small grid of the smoothed Lab image
// and spread over the grid so that each face's skin is judged against its own hue and red.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/ToneReferences.h"
#include "corrections/detail/FieldImages.h"
#include "engine/DavurodEngine.h"
#include "platform/SystemLog.h"

namespace zr::corrections {

using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

namespace {

// Fewer qualifying cells than this give no value.
constexpr std::size_t kMinimumCells = 24;
// Cells count from this reference weight on.
constexpr float kCellWeight = 0.7f;
// ln 0.03: the log lightness of every cell at or below L 0.03.
constexpr float kDarkLog = -3.506558f;

// The element of rank floor(n / 2), found in place.
float middle(std::vector<float>& values) {
    // An even count gives the upper of the two middle values: 24 values give rank 12, counted from
    // 0. The vector must not be empty and comes back reordered, so callers hand in a scratch copy.
    const auto at = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

}  // namespace

// Scores the cells that `accepts` lets through: medians of a and b give the hue, and each cell's
// signed distance from that hue's line, fitted against log lightness, gives red and shading.
// Returns {hue a, hue b, red, shading}, or nothing when too few cells qualify.
std::optional<std::array<float, 4>> CorrectionBuilder::scoreToneReference(const std::function<bool(int, int)>& accepts,
                                                                          int gh, int gw,
                                                                          const std::vector<float>& cells) {
    std::vector<float> logL, a, b;
    // A read-back of another size than the grid (none at all when its memory could not be had)
    // holds no cells.
    if (gw > 0 && gh > 0 && cells.size() == std::size_t(gw) * std::size_t(gh) * 4) {
        for (int y = 0; y < gh; ++y) {
            for (int x = 0; x < gw; ++x) {
                if (!accepts(x, y)) continue;
                // Stored rows run from the top while y counts from the bottom: with gh = 8, y = 0
                // reads stored row 7. spreadToneReferences writes with the same flip.
                const float* c = &cells[(std::size_t(gh - 1 - y) * std::size_t(gw) + std::size_t(x)) * 4];
                // Written as a negated test so that a NaN weight is rejected too.
                if (!(c[3] > kCellWeight)) continue;
                // The floor keeps zero and negative lightness away from the logarithm.
                logL.push_back(c[0] <= 0.03f ? kDarkLog : std::log(c[0]));
                a.push_back(c[1]);
                b.push_back(c[2]);
            }
        }
    }
    const std::size_t n = logL.size();
    // Past this point the vectors are not empty, which middle() and the ranks below rely on.
    if (n < kMinimumCells) return std::nullopt;

    std::vector<float> scratch = logL;
    const float mL = middle(scratch);
    scratch = a;
    const float mA = middle(scratch);
    scratch = b;
    const float mB = middle(scratch);

    const float ua = mA + 0.003f, ub = mB + 0.003f;
    const float h = std::max(0.000001f, std::hypot(ua, ub));
    std::vector<float> across(n);
    for (std::size_t i = 0; i < n; ++i) across[i] = (a[i] * ub - b[i] * ua) / h;

    const float s = robustShadingSlope(logL, across, mL);
    std::vector<float> residuals(n);
    for (std::size_t i = 0; i < n; ++i) residuals[i] = across[i] - (logL[i] - mL) * s;
    std::sort(residuals.begin(), residuals.end());
    // The rank is truncated: 24 residuals give index 9 (23 × 0.4 = 9.2), slightly below the
    // median.
    const float q = residuals[std::size_t(double(n - 1) * 0.4)];
    // Red is moved from the median lightness to log lightness 0, so red + shading × logL is the
    // expected distance. With q 0.01, mL -0.5 and s -0.04 it is -0.01, and at logL -0.5 it is 0.01
    // again.
    return std::array<float, 4>{mA, mB, q - mL * s, s};
}

Image CorrectionBuilder::toneReferences(const Image& lab, const Image& weight) {
    const Rect labExtent = lab.extent();
    const ToneGrid grid = toneGridFor(labExtent.width, labExtent.height);
    const int gw = grid.width, gh = grid.height;
    const Rect gridRect(0, 0, gw, gh);

    Image w = weight;
    if (analysis_.hasFaces())
        w = ops_.multiply(w, ImageOps::stretchToRect(ops_.channel(analysis_.maps, 1), weight.extent()));

    const Image small = ImageOps::stretchToRect(lab, gridRect);
    const Image l0 = ops_.channel(small, 0);
    // Lab and weight travel in one four-channel image, so a single read-back serves the global
    // score and all faces.
    const Image packed = detail::pack4(ops_, l0, ops_.channel(small, 1), ops_.channel(small, 2),
                                       ImageOps::stretchToRect(w, gridRect), l0.extent());
    const auto bitmap = engine_->readPixels({packed, gridRect, PixelFormat::RGBAf, 16});
    const std::vector<float> cells = bitmap ? bitmap->floatValues() : std::vector<float>{};

    const auto everyCell = [](int, int) { return true; };
    // Used by the spreading only when no face yields a source. If the read-back failed, cells is
    // empty, no score succeeds, and the analysis' mean skin colour stands in with no red or
    // shading.
    const std::array<float, 4> global =
        scoreToneReference(everyCell, gh, gw, cells)
            .value_or(std::array<float, 4>{analysis_.skin.meanA, analysis_.skin.meanB, 0.0f, 0.0f});

    const double sx = gw / analysis_.workSize.width, sy = gh / analysis_.workSize.height;
    std::vector<ToneSource> sources;
    for (const auto& face : analysis_.workFaces) {
        const Rect& bounds = face.bounds;
        // Radii are 0.6 of the full sides, a fifth beyond the half sides: a face 50 cells wide
        // gets rx 30 instead of 25.
        const ToneEllipse ellipse{bounds.midX() * sx, bounds.midY() * sy, 0.6 * bounds.width * sx,
                                  0.6 * bounds.height * sy};
        if (!(ellipse.rx > 1 && ellipse.ry > 1)) continue;
        const auto value = scoreToneReference([&](int x, int y) { return ellipse.contains(x, y); }, gh, gw, cells);
        // A face with too few cells adds no source; its cells then take the other faces' values.
        if (!value) continue;
        sources.push_back({ellipse.cx, ellipse.cy, sx * std::max(bounds.width, bounds.height), *value});
    }

    if (platform::diagnosticsEnabled()) {
        for (const ToneSource& s : sources) {
            char line[200];
            std::snprintf(line, sizeof line, "  tone reference at %.0f,%.0f hue=(%.4f %.4f) red=%.4f shading=%.4f",
                          s.centerX / sx, s.centerY / sy, double(s.value[0]), double(s.value[1]), double(s.value[2]),
                          double(s.value[3]));
            platform::printDiagnosticLine(line);
        }
    }

    Image image = engine_->makeBitmapImage(spreadToneReferences(gw, gh, sources, global), gw, gh);
    return engine_->materialize(image, PixelFormat::RGBA16F, true);
}

}  // namespace zr::corrections
