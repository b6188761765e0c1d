// Papules under the eyes and among crowded detections, tried on their own surroundings on the
// processor over the faces' windows, and the release mask that lets them through the gates.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/FaceFrame.h"
#include "analysis/PhotoAnalysis.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/GuardedPapules.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "platform/SystemLog.h"

namespace zr::corrections {

using detail::clear;
using detail::fixed;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

namespace {

// The band under an eye, in the eye's face frame: across, as wide as the guard's (1.6 times the
// eye); down, from just below the lid to the guard's reach. The lid and lashes themselves stay
// out.
struct UnderEyeBand {
    analysis::FaceFrame frame;
    // Offsets are from the eye's centre with v running up, so top and bottom are both negative and
    // bottom is the lower.
    double cu = 0, cv = 0, halfWidth = 0, top = 0, bottom = 0;
    bool holds(analysis::Point p) const {
        const double u = frame.u(p) - cu, v = frame.v(p) - cv;
        return std::abs(u) <= halfWidth && v <= top && v >= bottom;
    }
};

std::vector<UnderEyeBand> underEyeBands(const std::vector<analysis::FaceGeometry>& faces) {
    std::vector<UnderEyeBand> bands;
    for (const auto& face : faces) {
        const analysis::FaceFrame frame = face.computeFrame();
        for (const auto* eye : {&face.leftEye, &face.rightEye}) {
            // An eye with too few points, no centroid or no height gets no band, and its
            // surroundings are then not tried as under-eye skin.
            if (eye->size() < 4) continue;
            const auto [eu, ev] = analysis::polygonExtentsInFrame(*eye, frame);
            const auto c = analysis::centroid(*eye);
            if (!c || !(ev > 0)) continue;
            // An eye 40 wide and 10 high gives a band reaching 32 to either side and from 7.5 to
            // 34 below its centre.
            bands.push_back({frame, frame.u(*c), frame.v(*c), 0.8 * eu, -0.75 * ev, -3.4 * ev});
        }
    }
    return bands;
}

}  // namespace

// Reads the looks and gates back over one window round the faces, labels each pixel with the gate
// that holds it, has the papules there judged, and sets their release mask into a working-size
// image. Channel 0 is the release and channel 1 its complement. No value means there is nothing to
// release.
std::optional<Image> LesionFieldBuilder::makeGuardedPapuleRelease(const FieldBasis& B, const Image& blobMax,
                                                                  const Image& gate) const {
    if (analysis_.workFaces.empty()) return std::nullopt;
    const Rect W(0, 0, analysis_.workSize.width, analysis_.workSize.height);
    // The bounds start inside out so the first face sets them. One window spans all the faces,
    // including the space between them.
    double x0 = W.maxX(), y0 = W.maxY(), x1 = 0, y1 = 0;
    for (const auto& face : analysis_.workFaces) {
        const Rect& b = face.bounds;
        const double gx = 0.15 * b.width, gy = 0.15 * b.height;
        // A face from 100 to 300 across is widened to 70 to 330.
        x0 = std::min(x0, b.x - gx), y0 = std::min(y0, b.y - gy);
        x1 = std::max(x1, b.maxX() + gx), y1 = std::max(y1, b.maxY() + gy);
    }
    // Whole-pixel edges make the integer plane sizes below match the read-back exactly.
    x0 = std::max(0.0, std::floor(x0)), y0 = std::max(0.0, std::floor(y0));
    x1 = std::min(W.maxX(), std::ceil(x1)), y1 = std::min(W.maxY(), std::ceil(y1));
    // Also turns away faces wholly outside the image, whose clipped width or height comes out
    // negative.
    if (!(x1 - x0 >= 8 && y1 - y0 >= 8)) return std::nullopt;
    const Rect R(x0, y0, x1 - x0, y1 - y0);

    const ImageOps ops(engine_);
    auto ch = [&](const Image& image, int index) { return ops.channel(image, index); };
    // The two packs fix the channel order the loop below unpacks; change them together.
    const Image looks = detail::pack4(ops, ch(B.fine, 0), ch(B.fine, 1), ch(blobMax, 1), B.skin, W);
    const Image gates = detail::pack4(ops, ch(B.zoned, 1), ch(B.zoned, 2), ch(gate, 0), ch(blobMax, 0), W);
    auto read = engine_.readFloatRegions({{looks, R}, {gates, R}});

    PapuleWindow w;
    w.width = int(R.width), w.height = int(R.height);
    const std::size_t n = std::size_t(w.width) * std::size_t(w.height);
    if (read.size() != 2 || read[0].size() != 4 * n || read[1].size() != 4 * n) return std::nullopt;
    w.L.resize(n), w.a.resize(n), w.blob.resize(n), w.strong.resize(n), w.skin.resize(n), w.gate.resize(n);
    const auto bands = underEyeBands(analysis_.workFaces);
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const std::size_t i = w.at(x, y);
            const float* look = &read[0][4 * i];
            const float* held = &read[1][4 * i];
            w.L[i] = look[0], w.a[i] = look[1], w.blob[i] = look[2], w.skin[i] = look[3];
            const float open = held[0], near = held[1], density = held[2];
            // With the window at y = 100 and 50 high, row 0 lies at 149.5 and row 49 at 100.5.
            w.strong[i] = held[3];
            // Rows from the top: the working image's y runs up.
            const analysis::Point p{R.x + x + 0.5, R.maxY() - y - 0.5};
            // The feature test comes first: a pixel near a feature or off open skin but outside
            // the bands stays at none, even where the density is low. Near 0.5 with density 0.2 is
            // therefore never a crowd pixel.
            PapuleGate g = PapuleGate::none;
            if (near > 0.3f || open < 0.5f) {
                if (std::any_of(bands.begin(), bands.end(), [&](const UnderEyeBand& b) { return b.holds(p); }))
                    g = PapuleGate::underEye;
            } else if (density < 0.45f) {
                g = PapuleGate::crowd;
            }
            w.gate[i] = g;
        }
    // The read-back is in the planes now; a large face's window is tens of megabytes.
    std::vector<std::vector<float>>().swap(read);
    PapuleRules rules;
    // A face scale of 900 gives a reach of 20 pixels; below 135 the least reach of 3 holds.
    rules.reach = std::max(3.0, analysis_.faceScale / 45);
    // The spreads come from this photo's fine Lab, so the rules are given its own skin's variation
    // rather than fixed numbers.
    rules.lightSpread = B.detail.tauL;
    rules.redSpread = B.detail.tauA;
    const auto papules = findGuardedPapules(w, rules);
    if (platform::diagnosticsEnabled()) {
        int underEye = 0, crowd = 0;
        for (const auto& p : papules)
            if (p.papule) (p.gate == PapuleGate::underEye ? underEye : crowd) += 1;
        char line[160];
        std::snprintf(line, sizeof line, "  heal field papules tried=%zu let through under the eyes=%d in crowds=%d",
                      papules.size(), underEye, crowd);
        platform::printDiagnosticLine(line);
    }
    if (std::none_of(papules.begin(), papules.end(), [](const GuardedPapule& p) { return p.papule; }))
        return std::nullopt;
    const auto release = papuleRelease(papules, w.width, w.height);
    std::vector<float> rgba(4 * n);
    // The two channels sum to 1 at each pixel, and alpha 1 makes the window replace what lies
    // under it.
    for (std::size_t i = 0; i < n; ++i)
        rgba[4 * i] = release[i], rgba[4 * i + 1] = 1 - release[i], rgba[4 * i + 2] = 0, rgba[4 * i + 3] = 1;
    // The mask is made at the origin, so it must be moved back to the window's corner before
    // compositing.
    const Image placed = Image::fromRGBAf(std::move(rgba), w.width, w.height).translated(R.x, R.y);
    // Outside the window the answer is release 0 and complement 1, which leaves the gates there as
    // they were.
    const Image kept = ImageOps::constantGray(1, W);
    const Image nothing = detail::pack4(ops, clear(W), kept, clear(W), kept, W);
    return fixed(engine_, placed.compositedOver(nothing).cropped(W), W, PixelFormat::RG16F);
}

}  // namespace zr::corrections
