// The lesion field's basis: everything that depends only on the analysis and the heal stage's
// weight and low-pass images, made once per value of "body too".
#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/PhotoAnalysis.h"
#include "corrections/heal/LesionFieldBuilder.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/detail/AtOnce.h"
#include "platform/imaging/Filters.h"

namespace zr::corrections {

using detail::blur;
using detail::clear;
using detail::fixed;
using detail::nearest;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;

LesionFieldBuilder::LesionFieldBuilder(const engine::DavurodEngine& engine, const analysis::PhotoAnalysis& analysis,
                                       GuardSource guard, bool reducedGrids)
    : engine_(engine), analysis_(analysis), guard_(std::move(guard)), reducedGrids_(reducedGrids) {}

FieldBasis LesionFieldBuilder::makeFieldBasis(bool bodyToo, const Image& weights, const Image& lowpass) {
    if (auto it = bases_.find(bodyToo); it != bases_.end()) return it->second;

    const ImageOps ops(engine_);
    const auto& k = engine_.kernels();
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;
    const Rect W(0, 0, analysis_.workSize.width, analysis_.workSize.height);
    auto pack4 = [&](const Image& a, const Image& b, const Image& c, const Image& d, const Rect& e) {
        return detail::pack4(ops, a, b, c, d, e);
    };
    auto ch = [&](const Image& image, int index) { return ops.channel(image, index); };
    auto maxOf = [](const Image& image, double r) { return applyMorphology(image, Morphology::maximum, r); };
    auto minOf = [](const Image& image, double r) { return applyMorphology(image, Morphology::minimum, r); };

    FieldBasis b;
    b.skin = fixed(engine_, ch(weights, 0), W, PixelFormat::R16F);
    b.fine = fixed(engine_, blur(analysis_.lab, std::max(0.6, 0.3 * ts)), W, PixelFormat::RGBA16F);

    // The small grid: about one pixel per five thirtieths of the face.
    b.factor = std::clamp(std::floor((fs / 30) / 5), 1.0, 8.0);
    b.width = std::max(16.0, nearest(W.width / b.factor));
    b.height = std::max(16.0, nearest(W.height / b.factor));
    const Rect S(0, 0, b.width, b.height);
    const Image ySmall =
        fixed(engine_, ImageOps::resizeForHalfWork(lowpass, b.width, b.height), S, PixelFormat::RGBA16F);
    b.skinSmall = fixed(engine_, ImageOps::resizeForHalfWork(b.skin, b.width, b.height), S, PixelFormat::R16F);
    const double sb = (fs / 30) / b.factor;
    const Image yBlur = fixed(engine_, ops.weightedBlur(ySmall, b.skinSmall, sb), S, PixelFormat::RGBA16F);
    const Image base =
        fixed(engine_, ops.applyOrEmpty(k.fieldBase, {ySmall, yBlur, b.skinSmall}, S), S, PixelFormat::RGBA16F);

    // Background: the base opened and closed at about a forty-fifth of the face, so spots of
    // either sign smaller than that drop out.
    const double rb = (fs / 45) / b.factor;
    const Image opened = maxOf(minOf(base, rb), rb);
    const Image closed = minOf(maxOf(base, rb), rb);
    const Image bgSmall = fixed(engine_, blur(ops.applyOrEmpty(k.fieldBackground, {opened, closed}, S), 0.6 * rb), S,
                                PixelFormat::RGBA16F);
    b.bg = fixed(engine_, ImageOps::stretchToRect(bgSmall, W), W, PixelFormat::RGBA16F);

    // The skin's own offsets and spreads come first: the dark and red tests below read how much
    // the skin's lightness varies for each unit its redness does.
    std::vector<std::pair<Image, Rect>> reads;
    // Each read samples its inputs at its own small size: the difference is linear in them and
    // the probes only route channels, so nothing at working size is rendered for them.
    const double sd = std::min(1.0, 420 / std::max(W.width, W.height));
    const Rect D(0, 0, std::max(8.0, nearest(W.width * sd)), std::max(8.0, nearest(W.height * sd)));
    auto addDifference = [&](const Image& x, float mode) {
        auto atD = [&](const Image& image) { return ImageOps::stretchToRect(image, D); };
        const Image d = ops.applyOrEmpty(k.fieldDiff, {atD(x), atD(b.bg), atD(b.skin), mode}, D);
        reads.emplace_back(d.isEmpty() ? clear(D) : d, D);
    };
    addDifference(lowpass, 0);
    addDifference(b.fine, 0);
    addDifference(b.fine, 1);
    {
        const auto differences = engine_.readFloatRegions(reads);
        b.low = robustOffsets(differences.at(0));
        b.detail = robustOffsets(differences.at(1));
        b.lift = robustOffsets(differences.at(2));
        reads.clear();
    }
    const float redSpread = b.detail.tauA, lightPerRed = b.detail.tauL / std::max(redSpread, 0.0006f);

    // Zone pack: dark spots grown (moles and nostrils keep their surroundings out), the skin
    // closed over small holes, and a soft skin.
    // Skin whose lightness varies more than light skin's takes the dark step in proportion.
    const float darkSpread = analysis_.skin.spreadAgainstLightSkin();
    const Image dark = ops.applyOrEmpty(k.fieldDark, {ySmall, yBlur, lightPerRed, redSpread, darkSpread}, S);
    const double dGrow = analysis_.workFaces.empty() ? 20 : 40;
    const Image darkGrown = maxOf(dark.isEmpty() ? clear(S) : dark, fs / dGrow / b.factor);
    const Image skinClosed = minOf(maxOf(b.skinSmall, sb), sb);
    const Image skinSoft = blur(b.skinSmall, (fs / 25) / b.factor);
    const Image zp = ImageOps::stretchToRect(pack4(darkGrown, skinClosed, skinSoft, clear(S), S), W);

    // The scales' responses and the zone pack read nothing of each other: each alone leaves
    // most workers idle between its passes, so they are fixed at once.
    auto scales = [&] {
        const Image red =
            fixed(engine_,
                  ops.applyOrEmpty(
                      k.fieldRedness,
                      {blur(analysis_.lab, ts), ImageOps::stretchToRect(yBlur, W), zp, lightPerRed, redSpread}, W),
                  W, PixelFormat::RG16F);

        // The coarse scales run on a reduced grid (the redness reduced once per factor): their
        // responses are smooth over the scale, and a reduced grid of the same sigma in its own
        // pixels gives the same response.
        std::map<double, Image> reducedRed;
        const double sp = std::min(1.0, 300 / std::max(W.width, W.height));
        const Rect R(0, 0, std::max(nearest(W.width * sp), 8.0), std::max(nearest(W.height * sp), 8.0));
        const Image skinR = ImageOps::stretchToRect(b.skin, R);
        for (std::size_t i = 0; i < kFieldScaleDivisors.size(); ++i) {
            const double s = std::max(1.2 * ts, fs / kFieldScaleDivisors[i]);
            const double g = reducedGrids_ ? fieldScaleFactor(s) : 1;
            const Rect G =
                g == 1 ? W : Rect(0, 0, std::max(16.0, nearest(W.width / g)), std::max(16.0, nearest(W.height / g)));
            const double sg = s * G.width / W.width;
            const double r = std::max(1.0, nearest(0.5 * sg));
            double pre = std::sqrt(std::max(0.25, s * s - ts * ts));
            Image redG = red;
            if (g > 1) {
                auto [found, made] = reducedRed.try_emplace(g);
                if (made)
                    found->second =
                        fixed(engine_, ImageOps::resizeForHalfWork(red, G.width, G.height), G, PixelFormat::RG16F);
                redG = found->second;
                // The reduction's own smoothing, about half a reduced pixel, is part of the blur.
                pre = std::sqrt(std::max(0.25, (pre / g) * (pre / g) - 0.25));
            }
            const Image src = blur(redG, pre).clampedToExtent();
            const std::optional<Image> applied = ops.applyGeneral(k.fieldHessian, {src, float(r), float(sg)}, G);
            Image H = applied ? applied->cropped(G) : clear(G);
            if (H.isEmpty()) H = clear(G);
            H = fixed(engine_, H, G, PixelFormat::RGBA16F);
            const Image HR = ImageOps::stretchToRect(H, R);
            for (int c : {1, 3}) {
                // The probe: (value, weight, weight, weight), at most 300 pixels on the long side.
                const Image p = pack4(ch(HR, c), skinR, skinR, skinR, R);
                reads.emplace_back(p.isEmpty() ? clear(R) : p, R);
            }
            b.hessians[i] = fixed(engine_, pack4(ch(H, 0), ch(H, 2), clear(G), clear(G), G), G, PixelFormat::RG16F);
            b.hessianFactors[i] = g;
        }
    };
    auto zones = [&] {
        // Packed on the small grid and stretched in one pass: the stretch works channel by channel.
        const Image zonedIn =
            fixed(engine_, ImageOps::stretchToRect(pack4(darkGrown, skinClosed, clear(S), skinSoft, S), W), W,
                  PixelFormat::RGBA16F);
        const Image guard = guard_ ? guard_() : clear(W);
        const double ffs = fs;
        Image strict =
            ops.applyOrEmpty(k.fieldStrict,
                             {guard, analysis_.maps, analysis_.zones, analysis_.eyes, zonedIn,
                              imaging::Vector(1.2f, 0.5f, 0.3f, 300.0f), imaging::Vector(0.7f, 1.2f, 0.5f, float(ffs))},
                             W);
        if (analysis_.workFaces.empty()) {
            if (const auto m = makeOffHueMask())
                strict = pack4(ch(strict, 0), ops.multiply(ch(strict, 1), *m), ch(strict, 2), ch(strict, 3), W);
        }
        b.zoned = fixed(engine_, strict, W, PixelFormat::RGBA16F);
        b.openSkin =
            fixed(engine_, ImageOps::resizeForHalfWork(ops.multiply(b.skin, ch(b.zoned, 1)), b.width, b.height), S,
                  PixelFormat::R16F);
    };
    detail::atOnce(scales, zones);

    const auto values = engine_.readFloatRegions(reads);
    for (std::size_t i = 0; i < b.taus.size(); ++i)
        b.taus[i] = {robustScale(values.at(2 * i)), robustScale(values.at(1 + 2 * i))};

    bases_.emplace(bodyToo, b);
    return b;
}

}  // namespace zr::corrections
