// Photos without faces: strongly coloured patches of a hue well below the skin's (red lips of a
// close-up, a red garment against a shoulder) that are mostly not skin are taken out of the
// field's open skin, so they never read as a rash.
#include <algorithm>
#include <cmath>

#include "analysis/PhotoAnalysis.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "corrections/detail/FieldImages.h"

namespace zr::corrections {

using detail::blur;
using detail::nearest;
using engine::ImageOps;
using imaging::Image;
using imaging::Rect;

// Measures the skin's mean colour on a copy of at most 320 pixels a side, flood-fills the pixels
// that are stronger and of a lower hue, and zeroes the patches that pass the size and skin tests.
// No value means nothing to take out, and the caller then leaves its open skin unmultiplied.
std::optional<Image> LesionFieldBuilder::makeOffHueMask() const {
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;
    const double workW = analysis_.workSize.width, workH = analysis_.workSize.height;
    const double s = std::min(1.0, 320 / std::max(workW, workH));
    int w = int(nearest(workW * s)), h = int(nearest(workH * s));
    if (w < 9) w = 8;
    if (h < 9) h = 8;
    const Rect R(0, 0, w, h);
    const auto read = engine_.readFloatRegions(
        {{ImageOps::resize(analysis_.lab, w, h), R}, {ImageOps::resize(analysis_.maps, w, h), R}});
    const std::size_t n = std::size_t(w) * std::size_t(h);
    if (read.size() != 2 || read[0].size() != 4 * n || read[1].size() != 4 * n) return std::nullopt;
    const auto& lab = read[0];
    const auto& maps = read[1];

    float S = 0, Ca = 0, Cb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float F = maps[4 * i];
        if (F > 0.5f) {
            S += F;
            Ca += F * lab[4 * i + 1];
            Cb += F * lab[4 * i + 2];
        }
    }
    // The mean needs enough skin behind it. Written as a negation, the test also turns away a NaN
    // sum.
    if (!(S > 20)) return std::nullopt;
    const float meanA = Ca / S, meanB = Cb / S;
    const float m = std::sqrt(meanA * meanA + meanB * meanB);
    if (!(m > 0.01f)) return std::nullopt;
    // A mean of (0.03, 0.04) gives m = 0.05 and a limit of 0.07.
    const float h0 = std::atan2(meanB, meanA), limit = 1.4f * m;

    std::vector<unsigned char> strong(n), stronger(n), visited(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float a = lab[4 * i + 1], bb = lab[4 * i + 2];
        const float d = h0 - std::atan2(bb, a);
        // 0.2618 radians is 15 degrees. With that mean (hue 0.93), a pixel at (0.10, 0.05) has
        // strength 0.11 and hue 0.46, so d = 0.46 and it is both strong and stronger.
        strong[i] = a > 0 && std::sqrt(a * a + bb * bb) > limit && d > 0.2618f;
        stronger[i] = strong[i] && d > 0.38f;
    }
    const float side = float(s * fs / 25);
    // The least area follows the face at this reduced size: s = 0.25 and a face scale of 1000 give
    // a side of 10, so 100 pixels.
    const std::size_t minCount = std::max<std::size_t>(4, std::size_t(side * side));

    std::vector<float> out(4 * n, 1.0f);
    bool excluded = false;
    std::vector<std::size_t> component, stack;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (!strong[seed] || visited[seed]) continue;
        component.clear();
        stack.assign(1, seed);
        visited[seed] = 1;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            component.push_back(i);
            const std::size_t x = i % std::size_t(w), y = i / std::size_t(w);
            auto visit = [&](std::size_t j) {
                if (strong[j] && !visited[j]) {
                    // Marked when pushed, not when popped, so no pixel enters the stack twice.
                    visited[j] = 1;
                    stack.push_back(j);
                }
            };
            // The column tests keep a patch from running on into the neighbouring row's far end.
            if (x > 0) visit(i - 1);
            if (x + 1 < std::size_t(w)) visit(i + 1);
            if (y > 0) visit(i - std::size_t(w));
            if (y + 1 < std::size_t(h)) visit(i + std::size_t(w));
        }
        std::size_t count = 0;
        float sum = 0;
        for (std::size_t i : component) {
            count += stronger[i];
            sum += maps[4 * i];
        }
        // Of 200 pixels, with 100 the least count, 120 stronger ones and a skin sum of 40 (below
        // 50) take the whole patch out, its merely strong pixels included.
        if (count >= minCount && sum < 0.25f * float(component.size())) {
            for (std::size_t i : component) out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = 0;
            excluded = true;
        }
    }
    if (!excluded) return std::nullopt;

    const Image image = engine_.makeTextureImage(out, w, h);
    // The minimum widens the zeroed patches to cover their rims before the blur softens the edge.
    const Image eroded = imaging::morphologyMinimum(image.clampedToExtent(), 1.5).cropped(R);
    const Rect W(0, 0, workW, workH);
    return ImageOps(engine_).channel(blur(ImageOps::stretchToRect(eroded, W), std::max(2 * ts, fs / 80)), 0);
}

}  // namespace zr::corrections
