// Skin tone: the tone field, the estimates of the surrounding skin at several scales that the
// skin-tone kernel compares each pixel with, and the shield of what it must leave alone.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/MaskCanvas.h"
#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/ToneCaches.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/detail/StepTimes.h"
#include "corrections/stages/StageWindows.h"
#include "engine/DavurodEngine.h"

namespace zr::corrections {

using detail::blur;
using detail::clear;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

namespace {

// (0, 0, max(nint(W × f), 8), max(nint(H × f), 8)).
Rect reducedRect(const analysis::PhotoAnalysis& a, double f) {
    return {0, 0, std::max(std::round(a.workSize.width * f), 8.0), std::max(std::round(a.workSize.height * f), 8.0)};
}

// The decisions drawDecisionMask draws, in order: what the shield is made of besides the
// analysis.
std::vector<ShieldMark> shieldMarks(const std::vector<HealDecision>& decisions) {
    std::vector<ShieldMark> marks;
    for (const HealDecision& d : decisions) {
        const bool protect = d.outcome == HealDecision::Outcome::protected_;
        const bool keptMark = d.outcome == HealDecision::Outcome::kept &&
                              (d.kind == HealDecision::Kind::mole || d.kind == HealDecision::Kind::freckle);
        if (protect || keptMark) marks.push_back({d.x, d.y, d.radius, protect});
    }
    return marks;
}

}  // namespace

ToneField CorrectionBuilder::makeToneField(const Image& input, bool bodyToo, const Key& key) {
    const detail::StepTimer timer("", "tone field");
    const double F = analysis_.faceScale, T = analysis_.textureSigma;
    const Rect work = workRect(), half = reducedRect(analysis_, 0.5), quarter = reducedRect(analysis_, 0.25);
    const auto& k = engine_->kernels();
    ToneCaches& caches = toneCaches();
    // After a spot edit every image of the field is rendered over what changed alone, set into
    // the last build's.
    Rebuild* rebuilt = rebuild();
    Key lastKey = rebuilt ? rebuilt->previousInputKey : Key();
    lastKey.push_back(bodyToo ? '\1' : '\0');
    const std::optional<ToneFieldImages> last =
        rebuilt && caches.rebuildImages && caches.rebuildImages->key == lastKey ? caches.rebuildImages : std::nullopt;
    caches.rebuildImages.reset();
    auto fix = [&](const Image& image, const Rect& extent, PixelFormat format = PixelFormat::RGBA16F,
                   const Image* previous = nullptr) {
        if (!last) return detail::fixed(*engine_, image, extent, format);
        imaging::ChangedImage c = refixChanged(*engine_, previous ? std::optional<Image>(*previous) : std::nullopt,
                                               image, rebuilt->changes, extent, format, rebuildWindowShare());
        rebuilt->changes.push_back(c);
        return c.image;
    };
    ToneFieldImages kept;
    auto lastOf = [&](const Image ToneField::*member) { return last ? &((*last).field.*member) : nullptr; };

    // The skin probability dips slightly below 0 beside skin edges; as a blur weight a negative
    // value turns the weighted mean into an extrapolation far outside the colours around it.
    const Image K = ops_.maximum(storedSkin(bodyToo), clear(work));
    ToneField field;
    field.key = key;
    field.fine = fix(ops_.weightedBlur(input, K, std::max(F / 300, 1.2 * T)), work, PixelFormat::RGBA16F,
                     lastOf(&ToneField::fine));
    const Image Bh =
        fix(ImageOps::stretchToRect(field.fine, half), half, PixelFormat::RGBA16F, last ? &last->halfBase : nullptr);
    kept.halfBase = Bh;

    auto found = caches.weights.find(bodyToo);
    if (found == caches.weights.end()) {
        const Image Wh = fix(ImageOps::stretchToRect(K, half), half, PixelFormat::R16F);
        const Image Wq = fix(ImageOps::stretchToRect(Wh, quarter), quarter, PixelFormat::R16F);
        found = caches.weights.emplace(bodyToo, std::pair{Wh, Wq}).first;
    }
    const auto [Wh, Wq] = found->second;

    // Robust local means: each pass blurs with weights that leave out what stands apart from the
    // last estimate.
    auto robustMean = [&](const Image& base, const Image& weight, double sigma, const Vector& scales,
                          std::array<Image, 2>& passes, const std::array<Image, 2>* lastPasses, const Image* lastMean) {
        const Rect extent = base.extent();
        Image e = fix(ops_.weightedBlur(base, weight, sigma), extent, PixelFormat::RGBA16F,
                      lastPasses ? &(*lastPasses)[0] : nullptr);
        passes[0] = e;
        for (int pass = 0; pass < 2; ++pass) {
            const Image r = ops_.applyOrEmpty(k.toneRobust, {base, e, weight, scales}, extent);
            const Image* previous = pass == 0 ? (lastPasses ? &(*lastPasses)[1] : nullptr) : lastMean;
            e = fix(ops_.weightedBlur(base, r, sigma), extent, PixelFormat::RGBA16F, previous);
            if (pass == 0) passes[1] = e;
        }
        return e;
    };
    field.target = robustMean(Bh, Wh, F / 64, Vector(0.06f, 0.02f, 0.06f, 0), kept.targetPasses,
                              last ? &last->targetPasses : nullptr, lastOf(&ToneField::target));
    const Image q0 = fix(ImageOps::stretchToRect(blur(field.target, 0.8), quarter), quarter, PixelFormat::RGBA16F,
                         last ? &last->quarterBase : nullptr);
    kept.quarterBase = q0;
    field.region = robustMean(q0, Wq, F / 48, Vector(0.042f, 0.0035f, 0.06f, 0), kept.regionPasses,
                              last ? &last->regionPasses : nullptr, lastOf(&ToneField::region));
    field.cluster = fix(ops_.weightedBlur(Bh, Wh, F / 160), half, PixelFormat::RGBA16F, lastOf(&ToneField::cluster));

    auto ring = [&](const Image& image, float r1, float r2, float thr, float r0, double sigma, const Rect& size,
                    const Image* previous) {
        const Rect extent = image.extent();
        const auto response =
            ops_.applyGeneral(k.toneRing, {image.clampedToExtent(), field.target, Wh, Vector(r1, r2, thr, r0)}, extent);
        Image out = blur(response ? response->cropped(extent) : clear(extent), sigma);
        if (!(extent == size)) out = ImageOps::stretchToRect(out, size);
        return fix(out, size, PixelFormat::RGBA16F, previous);
    };
    field.spots = ring(Bh, float(F / 140), float(F / 70), 0.02f, float(std::max(1.5, F / 220)), F / 180, half,
                       lastOf(&ToneField::spots));
    field.clusters = ring(field.cluster, float(F / 44), float(F / 32), 0.01f, float(F / 60), F / 90, quarter,
                          lastOf(&ToneField::clusters));

    field.shield = toneShield(half);
    // The shield follows the heal decisions: where it changed joins what changed.
    if (last) rebuilt->changes.push_back({field.shield, changedTiles(last->field.shield, field.shield)});

    if (caches.references && caches.references->first == bodyToo) {
        field.references = caches.references->second;
    } else {
        const Image Rw = ops_.applyOrEmpty(k.toneWeight, {Wq, ImageOps::stretchToRect(field.shield, quarter)}, quarter);
        const Image Rl = ops_.weightedBlur(ImageOps::stretchToRect(analysis_.lab, quarter), Rw, F / 48);
        field.references = toneReferences(Rl, Rw);
        caches.references = std::pair{bodyToo, field.references};
    }

    // The reference grid is kept per bodyToo; a new one would change every pixel of the stage.
    if (last && !(field.references == last->field.references))
        rebuilt->changes.push_back({field.references, {imaging::PixelRect::fromRect(field.references.extent())}});
    if (keepsStageImages()) {
        kept.key = key;
        kept.field = field;
        caches.rebuildImages = std::move(kept);
    }
    return field;
}

Image CorrectionBuilder::toneShield(const Rect& rect) {
    ToneCaches& caches = toneCaches();
    std::vector<ShieldMark> marks = heal_ ? shieldMarks(heal_->decisions) : std::vector<ShieldMark>{};
    if (caches.shield && caches.shield->first == marks && caches.shield->second.extent() == rect)
        return caches.shield->second;

    const Image G = toneRegions(rect);
    // Each maximum takes its own copy of the red channel: one channel read by two would be
    // stored whole between them, and G, a half texture, already holds the very values.
    Image A = ops_.maximum(ImageOps::stretchToRect(drawDecisionMask(true), rect), ops_.channel(G, 0));
    if (analysis_.hasFaces()) A = ops_.maximum(A, ops_.channel(G, 1));
    const Image B = ops_.maximum(ImageOps::stretchToRect(drawDecisionMask(false), rect), ops_.channel(G, 0));
    const Image shield =
        detail::fixed(*engine_, detail::pack4(ops_, A, B, ops_.channel(G, 2), ops_.channel(G, 3), A.extent()), rect,
                      PixelFormat::RGBA16F);
    caches.shield = std::pair{std::move(marks), shield};
    // The reference grid is weighted by the shield: kept past a new one, it made the stage
    // differ from a new builder's after an edit that changed the kept or protected marks.
    caches.references.reset();
    return shield;
}

Image CorrectionBuilder::toneRegions(const Rect& rect) {
    ToneCaches& caches = toneCaches();
    if (caches.regions && caches.regions->extent() == rect) return *caches.regions;
    const double F = analysis_.faceScale;
    const Rect work = workRect();
    const auto& k = engine_->kernels();

    const Image R = ops_.gainClamp(
        blur(ImageOps::stretchToRect(ops_.channel(analysis_.zones, 0), rect), rect.width * F / work.width / 60), 3);
    const Image G = analysis_.hasFaces() ? ImageOps::stretchToRect(ops_.maximum(cachedFormMask(), makeEyeMask()), rect)
                                         : clear(rect);
    const auto tensor = ops_.applyGeneral(k.toneTensor, {analysis_.lab.clampedToExtent()}, work);
    const Image t = blur(tensor ? tensor->cropped(work) : clear(work), std::max(1.5, F / 100));
    const Image B = ops_.applyOrEmpty(
        k.toneHair, {ImageOps::stretchToRect(t, rect), ImageOps::stretchToRect(analysis_.zones, rect)}, rect);
    const Image A = ImageOps::stretchToRect(ops_.channel(analysis_.maps, 2), rect);
    const Image regions =
        detail::fixed(*engine_, detail::pack4(ops_, R, G, B, A, R.extent()), rect, PixelFormat::RGBA16F);
    caches.regions = regions;
    return regions;
}

Image CorrectionBuilder::drawDecisionMask(bool includeKept) const {
    const Rect work = workRect();
    std::vector<const HealDecision*> chosen;
    if (heal_) {
        for (const HealDecision& d : heal_->decisions) {
            const bool keptMark = d.outcome == HealDecision::Outcome::kept &&
                                  (d.kind == HealDecision::Kind::mole || d.kind == HealDecision::Kind::freckle);
            if (d.outcome == HealDecision::Outcome::protected_ || (includeKept && keptMark)) chosen.push_back(&d);
        }
    }
    if (chosen.empty()) return clear(work);

    const double W = work.width, H = work.height;
    const double c = std::max(std::floor(analysis_.faceScale / 300), 1.0);
    const int cw = std::max(int(std::round(W / c)), 16), ch = std::max(int(std::round(H / c)), 16);
    auto canvas = analysis::MaskCanvas::make(cw, ch);
    if (!canvas) return clear(work);
    const double k = cw / W, m = std::max(W, H);
    for (const HealDecision* d : chosen) {
        const double j = d->outcome == HealDecision::Outcome::protected_ ? d->radius / 0.62 : d->radius * 1.6;
        const double r = std::max(j * m + 2, 2.0) * k;
        if (r > 0.2) canvas->fillEllipse({d->x * W * k, d->y * H * k}, r, r, 0, 1);
    }
    return ImageOps::stretchToRect(blur(canvas->makeImage(), std::max(2 * k, 0.8)), work);
}

}  // namespace zr::corrections
