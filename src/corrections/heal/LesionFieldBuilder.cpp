#include "corrections/heal/LesionFieldBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/PhotoAnalysis.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/heal/detail/AtOnce.h"
#include "platform/SystemLog.h"

namespace zr::corrections {

using detail::blur;
using detail::clear;
using detail::fixed;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

LesionField LesionFieldBuilder::lesionField(const settings::HealSettings& settings, const Image& weights,
                                            const Image& lowpass) {
    if (fieldResult_ && fieldResult_->bodyToo == settings.bodyToo &&
        fieldResult_->sensitivity == settings.sensitivity && fieldResult_->redness == settings.redness)
        return fieldResult_->field;
    LesionField field = makeLesionField(settings, weights, lowpass);
    fieldResult_ =
        FieldResult{settings.bodyToo, settings.sensitivity, settings.redness, field, std::nullopt, std::nullopt};
    return field;
}

LesionField LesionFieldBuilder::makeLesionField(const settings::HealSettings& settings, const Image& weights,
                                                const Image& lowpass) {
    const FieldBasis B = makeFieldBasis(settings.bodyToo, weights, lowpass);
    const FieldThresholds th = fieldThresholds(settings.sensitivity, settings.redness);
    const float floor = float(th.floor);

    const ImageOps ops(engine_);
    const auto& k = engine_.kernels();
    const double fs = analysis_.faceScale, ts = analysis_.textureSigma;
    const Rect W(0, 0, analysis_.workSize.width, analysis_.workSize.height);
    const Rect S(0, 0, B.width, B.height);
    auto pack4 = [&](const Image& a, const Image& b, const Image& c, const Image& d, const Rect& e) {
        return detail::pack4(ops, a, b, c, d, e);
    };
    auto ch = [&](const Image& image, int index) { return ops.channel(image, index); };
    auto maxOf = [](const Image& image, double r) { return applyMorphology(image, Morphology::maximum, r); };
    // The masks below are one channel: their morphology runs on that channel alone, as
    // (m, m, m, 1), which is what the four-channel filter gives for ch(image, c).
    auto maxOfChannel = [](const Image& image, int c, double r) {
        return imaging::morphologyMaximumOfChannel(image, c, std::max(1.0, r));
    };
    auto minOfChannel = [](const Image& image, int c, double r) {
        return imaging::morphologyMinimumOfChannel(image, c, std::max(1.0, r));
    };
    auto solid = [&](const Image& image, const Rect& e) { return image.isEmpty() ? clear(e) : image; };
    // The dilations several pixels wide run on the grid D reduced by two, its block maximum
    // first so that thin structures stay, and are stretched back.
    const Rect D(0, 0, std::max(16.0, std::round(W.width / 2)), std::max(16.0, std::round(W.height / 2)));
    auto halved = [&](const Image& image) {
        const auto reduced = ops.applyGeneral(k.maxReduce, {solid(image, W).clampedToExtent(), 2.0f}, D);
        return reduced ? solid(reduced->cropped(D), D) : clear(D);
    };
    // Channel c dilated by r and blurred by sigma, as R16F over W (only that channel is read on).
    // storeFirst stores a kernel's channel before the block maximum, which then reads one
    // channel and not the four the kernel hands on.
    auto grownChannel = [&](const Image& image, int c, double r, double sigma, bool storeFirst) {
        if (!reducedGrids_ || r < 3)
            return fixed(engine_, blur(maxOfChannel(solid(image, W), c, r), sigma), W, PixelFormat::R16F);
        const double toD = D.width / W.width;
        const Image one = storeFirst ? fixed(engine_, ch(solid(image, W), c), W, PixelFormat::R16F) : image;
        const Image grown = blur(maxOfChannel(halved(one), storeFirst ? 0 : c, r * toD), sigma * toD);
        return fixed(engine_, ImageOps::stretchToRect(grown, W), W, PixelFormat::R16F);
    };
    const bool diagnostics = platform::diagnosticsEnabled();

    // Blob detection at five scales, each normalised by its own noise.
    Image acc = clear(W);
    for (std::size_t i = 0; i < kFieldScaleDivisors.size(); ++i) {
        const double s = std::max(1.2 * ts, fs / kFieldScaleDivisors[i]);
        // A coarse scale stays on its reduced grid G until its grown blobs are stretched back.
        const Image& H = B.hessians[i];
        const Rect G = H.extent();
        const double sg = B.hessianFactors[i] == 1 ? s : s * G.width / W.width;
        const auto [tau0, tau1] = B.taus[i];
        const double q0 = 2.0 * tau0 <= 0.000001 ? 1000000.0 : 1 / (2.0 * tau0);
        const double q1 = 2.0 * tau1 <= 0.000001 ? 1000000.0 : 1 / (2.0 * tau1);
        // The responses are read where they are stored: no packed copy of them is made.
        const Image blob = ops.applyOrEmpty(k.fieldBlob,
                                            {H, Vector(2.6f * floor, 1.6f * floor, float(q0), 4.2f * floor),
                                             Vector(6, 9, 3.5f, 6), Vector(0.015f, 0.1f, float(q1), floor)},
                                            G);
        if (diagnostics) {
            const Image skin = B.skin;
            auto atW = [&](const Image& image) { return G == W ? image : ImageOps::stretchToRect(image, W); };
            const auto m =
                engine_.averageColor(pack4(ops.multiply(ch(atW(blob), 0), skin), ops.multiply(ch(atW(blob), 1), skin),
                                           skin, ops.multiply(ch(atW(H), 0), skin), W),
                                     W);
            const float M = std::max(0.000001f, m[2]);
            char line[200];
            std::snprintf(line, sizeof line, "  heal blob sigma=%.2f tau=%.5f strong=%.5f weak=%.5f meanAmp=%.5f", s,
                          double(tau0), double(m[0] / M), double(m[1] / M), double(m[3] / M));
            platform::printDiagnosticLine(line);
        }
        Image grown;
        if (reducedGrids_ && G == W && 1.2 * sg >= 3) {
            // A dilation several pixels wide on the working grid runs on a grid reduced by two,
            // its block maximum first so that thin blobs stay, and is stretched back.
            const double sd = sg * D.width / W.width;
            const Image small = halved(blob);
            grown = ImageOps::stretchToRect(blur(maxOf(small, 1.2 * sd), 0.5 * sd), W);
        } else {
            grown = blur(maxOf(solid(blob, G), 1.2 * sg), 0.5 * sg);
            if (!(G == W)) grown = ImageOps::stretchToRect(grown, W);
        }
        acc = ops.maximum(acc, grown);
    }
    const Image blobMax = fixed(engine_, acc, W, PixelFormat::RGBA16F);

    // Crowd densities on the small grid.
    const double sc = (fs / 14) / B.factor;
    const Image A = ops.weightedBlur(ImageOps::resize(ch(blobMax, 0), B.width, B.height), B.openSkin, sc);
    const Image C = ops.weightedBlur(ImageOps::resize(ch(blobMax, 2), B.width, B.height), B.skinSmall, sc);
    const Image crowd =
        fixed(engine_, ImageOps::stretchToRect(pack4(ch(A, 0), ch(C, 0), clear(S), ImageOps::constantGray(1, S), S), W),
              W, PixelFormat::RG16F);

    const Vector crowdBand(0.02f, 0.06f, 0, 0);
    // The gate is stored alone and packed with the zones where the probability reads them: the
    // zones are stored already, so the pack reads the same values without a full-size copy.
    // A gate or pack that failed leaves the whole pack clear, as a failed stored pack did.
    const Image gate = ops.applyOrEmpty(k.fieldGate, {blobMax, crowd, crowdBand}, W);
    // A papule the under-eye band or the density gate holds back but its own surroundings tell
    // from lines, creases and texture is let through both, and through the crown's crowd test.
    const std::optional<Image> release = makeGuardedPapuleRelease(B, blobMax, gate);
    Image zg = clear(W);
    if (release) {
        zg = fixed(engine_,
                   pack4(ch(B.zoned, 0), ops.maximum(ch(B.zoned, 1), ch(*release, 0)),
                         ops.multiply(ch(B.zoned, 2), ch(*release, 1)), ops.maximum(gate, ch(*release, 0)), W),
                   W, PixelFormat::RGBA16F);
    } else if (!gate.isEmpty()) {
        zg = solid(pack4(ch(B.zoned, 0), ch(B.zoned, 1), ch(B.zoned, 2), fixed(engine_, gate, W, PixelFormat::R16F), W),
                   W);
    }
    const Image crownBlobs =
        release ? pack4(ops.maximum(ch(blobMax, 0), ch(*release, 0)), ch(blobMax, 1), ch(blobMax, 2), ch(blobMax, 3), W)
                : blobMax;

    const Vector taus(B.low.tauL, B.low.tauA, B.detail.tauL, B.detail.tauA);
    const Vector offsets(B.low.offL, B.low.offA, B.detail.offL, B.detail.offA);
    auto probability = [&](const Image& crowdImage, float crowdWeight) {
        return ops.applyOrEmpty(k.fieldProb,
                                {lowpass, B.fine, B.bg, weights, analysis_.zones, zg, crowdImage, taus, th.vector(),
                                 offsets, Vector(B.lift.offL, B.lift.tauL, crowdWeight, 0.008f)},
                                W);
    };
    const Image p1 = fixed(engine_, probability(clear(W), 0), W, PixelFormat::RGBA16F);

    // The salience and the lesion heads read nothing of each other: each alone leaves most
    // workers idle between its small passes, so they are fixed at once.
    const double rH = std::max(fs / 25, 4 * ts), rS = std::max(fs / 60, 2.5 * ts);
    const double rC = std::max(1.5, std::max(fs / 120, 2.5 * ts));
    Image sal, crown, rim;
    detail::atOnce(
        [&] {
            // The texture energy of quiet skin round each pixel, away from the candidates.
            const Image quiet =
                ops.applyOrEmpty(k.fieldQuiet, {B.skin, maxOfChannel(p1, 3, std::max(2.0, 1.5 * ts))}, W);
            const Image energy = ops.applyOrEmpty(k.energy, {lowpass, blur(lowpass, 2 * ts)}, W);
            const Image spread =
                fixed(engine_, ops.weightedBlur(solid(energy, W), solid(quiet, W), fs / 70), W, PixelFormat::R16F);
            const Image salience = ops.applyOrEmpty(
                k.fieldSalience, {lowpass, B.fine, B.bg, spread, offsets, Vector(1.2f, 1.7f, 0.002f, 1.25f)}, W);
            // Only the salience's first channel is kept, so its dilation runs on that channel alone.
            sal = grownChannel(salience, 0, rC, ts, true);
        },
        [&] {
            // The crowd of candidates reads p1's first channel, reduced: the reduction reads it
            // in place rather than from a stored copy.
            const Image pc =
                fixed(engine_,
                      ImageOps::stretchToRect(
                          ops.weightedBlur(ImageOps::resize(ch(p1, 0), B.width, B.height), B.skinSmall, sc), W),
                      W, PixelFormat::R16F);
            const Image p2 = fixed(engine_, probability(pc, 0.4f), W, PixelFormat::RGBA16F);

            // Lesion heads and the closing that joins a lesion's parts. Heads and crown read only
            // the first channel of the light tops, which is p2's own (the opened light lands in the
            // second, which nothing reads), so they read p2 and neither the wide opening nor the
            // tops is made.
            const Image& bright = p2;
            std::optional<Image> heads =
                ops.applyGeneral(k.fieldHeads, {bright.clampedToExtent(), float(rS), float(rH)}, W);
            Image headsImage = heads ? heads->cropped(W) : bright;
            if (headsImage.isEmpty()) headsImage = bright;
            crown =
                fixed(engine_, ops.applyOrEmpty(k.fieldCrown, {headsImage, bright, crownBlobs, crowd, crowdBand}, W), W,
                      PixelFormat::RG16F);
            rim = grownChannel(crown, 1, 1.5 * rC, 0, false);
        });
    const Image core = minOfChannel(maxOfChannel(crown, 0, rC), 0, rC);
    const Image closed = ops.applyOrEmpty(k.fieldClose, {ch(crown, 0), core, rim}, W);
    const Image lesionCore = maxOfChannel(solid(closed, W), 0, std::max(1.0, 0.6 * ts));

    // Firmness and the final pack.
    const Image c2 = ch(blobMax, 2);
    const Image P2 = pack4(c2, ch(blobMax, 1), clear(W), ImageOps::constantGray(1, W), c2.extent());
    const Image gate2 = ops.applyOrEmpty(k.fieldGate, {P2, ch(crowd, 1), crowdBand}, W);
    const Image rimSoft = blur(rim, ts);
    const Image firm = ops.maximum(ops.multiply(blur(ch(solid(gate2, W), 0), 0.7 * ts), sal), rimSoft);
    const Image lesionSoft = blur(lesionCore, 0.7 * ts);
    const Image packed =
        fixed(engine_, pack4(lesionSoft, rimSoft, firm, sal, lesionSoft.extent()), W, PixelFormat::RGBA16F);

    if (diagnostics) {
        char line[240];
        std::snprintf(
            line, sizeof line,
            "  heal field tauL=%.4f tauA=%.4f fineL=%.4f fineA=%.4f t0=%.2f floor=%.4f sigma=%.1f factor=%.0f",
            double(B.low.tauL), double(B.low.tauA), double(B.detail.tauL), double(B.detail.tauA), th.t0, th.floor,
            fs / 30, B.factor);
        platform::printDiagnosticLine(line);
    }
    return LesionField{packed, B.fine, crowd};
}

}  // namespace zr::corrections
