// Dodge and burn: blotchy light and shade evened, the face's form kept.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "corrections/CorrectionBuilder.h"
#include "corrections/stages/SkinCaches.h"
#include "corrections/stages/SkinInterior.h"
#include "corrections/detail/FieldImages.h"
#include "corrections/stages/StageWindows.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "platform/SystemLog.h"

namespace zr::corrections {

using detail::blur;
using detail::nearest;
using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

Image CorrectionBuilder::reducedBlur(const Image& mask, double sigma) const {
    const double d = std::floor(sigma / 2.5);
    if (d <= 1) return blur(mask, sigma);
    const double factor = (d >= 4 || std::isnan(d)) ? 4 : d;
    const Rect W = workRect();
    const Image small =
        ImageOps::resize(mask, std::max(nearest(W.width / factor), 8.0), std::max(nearest(W.height / factor), 8.0));
    return ImageOps::stretchToRect(blur(small, sigma / factor), W);
}

namespace {

// The rectangle the squares are read at for the thresholds: at most 400 px on the longer side.
Rect dodgeProbeRect(const Rect& E) {
    const double q = std::min(400 / std::max(E.width, E.height), 1.0);
    return Rect(0, 0, std::max(nearest(E.width * q), 8.0), std::max(nearest(E.height * q), 8.0));
}

// The thresholds from the reduced squares' floats: 1.4826 × the median RMS of each band over
// pixels of weight above 0.8; none when fewer than 60 pixels count.
std::optional<std::array<float, 3>> dodgeTausOf(const std::vector<float>& f) {
    std::array<std::vector<float>, 3> lists;
    for (std::size_t i = 0; i + 3 < f.size(); i += 4) {
        const float a = f[i + 3];
        if (!(a > 0.8f)) continue;
        for (int c = 0; c < 3; ++c) lists[c].push_back(std::sqrt(std::max(0.0f, f[i + c] / a)));
    }
    if (lists[0].size() < 60) return std::nullopt;
    std::array<float, 3> tau{};
    for (int c = 0; c < 3; ++c) {
        auto& v = lists[c];
        auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
        std::nth_element(v.begin(), mid, v.end());
        tau[c] = std::max(*mid * 1.4826f, 0.00015f);
    }
    return tau;
}

}  // namespace

std::array<float, 3> CorrectionBuilder::dodgeTaus(const Image& squares) const {
    return dodgeTaus(squares, ImageOps::stretchToRect(squares, dodgeProbeRect(squares.extent())));
}

std::array<float, 3> CorrectionBuilder::dodgeTaus(const Image& squares, const Image& probe) const {
    const Rect E = squares.extent();
    const Rect R = dodgeProbeRect(E);
    const auto bitmap = engine_->readPixels({probe, R, PixelFormat::RGBAf, 16});
    if (auto tau = dodgeTausOf(bitmap ? bitmap->floatValues() : std::vector<float>{})) return *tau;
    std::array<float, 3> tau{};
    const auto m = engine_->averageColor(squares, E);
    const float mean = std::max(m[3], 0.000001f);
    for (int c = 0; c < 3; ++c) tau[c] = std::sqrt(std::max(m[c] / mean, 1e-10f));
    return tau;
}

Image CorrectionBuilder::dodgeLocal(const Image& squares, const std::array<float, 3>& tau, double sigma) const {
    const auto [small, R] = dodgeLocalReduced(squares, tau, sigma);
    return ImageOps::stretchToRect(detail::fixed(*engine_, small, R, PixelFormat::RGBA32F), workRect());
}

std::pair<Image, Rect> CorrectionBuilder::dodgeLocalReduced(const Image& squares, const std::array<float, 3>& tau,
                                                           double sigma) const {
    const Rect W = workRect();
    const double f = std::clamp(std::floor(sigma / 6), 1.0, 4.0);
    const double w = std::max(nearest(W.width / f), 8.0), h = std::max(nearest(W.height / f), 8.0);
    auto inverseSquare = [](float t) {
        const double sq = double(t) * double(t);
        return sq <= 1e-10 ? 1e10f : float(1 / sq);
    };
    const imaging::Vector v(inverseSquare(tau[0]), inverseSquare(tau[1]), 4, 0);
    const Image local = ops_.applyOrEmpty(engine_->kernels().dodgeLocal, {squares, v}, W);
    return {blur(ImageOps::resize(local, w, h), sigma / f), Rect(0, 0, w, h)};
}

std::optional<Image> CorrectionBuilder::buildDodgeBurn(const Image& input,
                                                       const settings::DodgeBurnSettings& settings) {
    if (!settings.enabled || !(settings.amount > 0.001) || !(analysis_.hasFaces() || analysis_.hasPerson))
        return std::nullopt;
    const auto& k = engine_->kernels();
    const Rect W = workRect();
    const double F = analysis_.faceScale, T = analysis_.textureSigma;
    const double g = analysis_.filmGrain;
    SkinCaches& caches = skinCaches();

    // The strict skin weight: features, mouth and rough texture left out.
    std::optional<Image>& strict = caches.strictSkins[settings.bodyToo ? 1 : 0];
    if (!strict) {
        Image w = ops_.channel(analysis_.maps, 0);
        if (!settings.bodyToo && analysis_.hasFaces()) w = ops_.multiply(w, ops_.channel(analysis_.maps, 1));
        strict = detail::fixed(*engine_, shapeWeight(w), W, PixelFormat::R16F);
    }
    const Image S = *strict;

    // After a spot edit every fixed image is rendered over what changed alone, set into the last
    // build's; the analysis too, unless the thresholds moved (they scale all of it).
    auto& kept = caches.dodgeImages;
    Rebuild* rebuilt = rebuild();
    const bool windowed = rebuilt && kept && kept->key == rebuilt->previousKey;
    const bool keeps = keepsStageImages();
    // Taken out of the cache, each last image is let go as soon as its successor is set: a
    // windowed build holds one of them beside the new ones, not the whole last set, and a whole
    // build none.
    std::optional<SkinCaches::DodgeImages> lastSet = windowed ? std::move(kept) : std::nullopt;
    kept.reset();
    auto lastOf = [](auto& slot) -> std::optional<Image> { return std::exchange(slot, {}); };
    auto fix = [&](const Image& recipe, const std::optional<Image>& last, const Rect& extent, PixelFormat format,
                   bool windows) {
        if (!windowed) return detail::fixed(*engine_, recipe, extent, format);
        imaging::ChangedImage c =
            refixChanged(*engine_, windows ? last : std::nullopt, recipe, rebuilt->changes, extent, format,
                         rebuildWindowShare());
        rebuilt->changes.push_back(c);
        return c.image;
    };

    const std::array<double, 4> sigma{std::max(F / 170, (1.9 * g + 1.1) * T), F / 70, F / 28, F / 11};
    std::array<Image, 4> level;
    std::optional<Image> base;
    {
        // The base is read by the levels only: gone before the analysis renders beside them.
        const Image B = fix(ops_.weightedBlur(input, S, T * (1.4 * g + 1)),
                            windowed ? lastOf(lastSet->base) : std::nullopt, W, PixelFormat::RGBA16F, true);
        for (int i = 0; i < 4; ++i)
            level[i] = fix(ops_.weightedBlur(B, S, sigma[i]),
                           windowed ? lastOf(lastSet->levels[std::size_t(i)]) : std::nullopt, W,
                           PixelFormat::RGBA16F, true);
        if (keeps) base = B;
    }

    // The analysis follows the image that reaches this stage and the body choice.
    Key key = !stages_.empty() ? stages_.back().key : (heal_ ? heal_->key : Key());
    key.push_back(settings.bodyToo ? char(1) : char(0));
    if (!caches.dodge || caches.dodge->key != key) {
        // The last analysis is read only through the images its own were stretched from.
        caches.dodge.reset();
        SkinCaches::DodgeAnalysis* last = windowed && lastSet->analysis.squares ? &lastSet->analysis : nullptr;
        if (last) {
            last->tensors = {};
            last->local = last->form = Image();
        }
        SkinCaches::DodgeAnalysis analysis;
        analysis.key = key;
        std::optional<Image> squares;
        {
            // The squares feed the thresholds and the local normalisation only: both come first,
            // so the squares are gone before the tensors' renders.
            const Image Q =
                fix(ops_.applyOrEmpty(k.dodgeSquares, {level[0], level[1], level[2], level[3], S}, W),
                    last ? lastOf(last->squares) : std::nullopt, W, PixelFormat::RGBA16F, true);
            if (keeps) {
                const Rect R = dodgeProbeRect(W);
                const Image probe = fix(ImageOps::stretchToRect(Q, R), last ? lastOf(last->probe) : std::nullopt, R,
                                        PixelFormat::RGBA32F, true);
                analysis.tau = dodgeTaus(Q, probe);
                analysis.squares = Q;
                analysis.probe = probe;
            } else {
                analysis.tau = dodgeTaus(Q);
            }
            if (smallImages_ && last &&
                std::ranges::all_of(std::array{0, 1, 2}, [&](int c) {
                    return withinThresholdDrift(last->tau[std::size_t(c)], analysis.tau[std::size_t(c)]);
                }))
                analysis.tau = last->tau;
            // Other thresholds scale every pixel of what follows: rendered whole then.
            const bool sameTaus = last && last->tau == analysis.tau;
            const auto [small, R] = dodgeLocalReduced(Q, analysis.tau, F / 14);
            const Image reduced = fix(small, sameTaus ? lastOf(last->reducedLocal) : std::nullopt, R,
                                      PixelFormat::RGBA32F, sameTaus);
            if (keeps) analysis.reducedLocal = reduced;
            analysis.local = ImageOps::stretchToRect(reduced, W);
        }
        const bool sameTaus = last && last->tau == analysis.tau;
        const std::array<double, 3> m{1.6, 1.6, 1.3};
        for (int c = 1; c <= 3; ++c) {
            const double s = sigma[c - 1], p = sigma[c] * m[c - 1];
            const double f = std::clamp(std::floor(s / 2.5), 1.0, 8.0);
            const double w = std::max(nearest(W.width / f), 8.0), h = std::max(nearest(W.height / f), 8.0);
            const Rect R(0, 0, w, h);
            const double sx = W.width / w, sy = W.height / h;
            const float t = analysis.tau[c - 1];
            std::optional<Image> tensor =
                ops_.applyGeneral(k.dodgeTensor,
                                  {level[c - 1].clampedToExtent(), level[c].clampedToExtent(), S.clampedToExtent(),
                                   Vector(float(sx), float(sy)), float(s), float(1 / std::max(t, 0.00001f))},
                                  R);
            const Image reduced = tensor ? tensor->cropped(R) : detail::clear(R);
            const Image small =
                fix(blur(reduced, p / f), sameTaus ? lastOf(last->reducedTensors[std::size_t(c - 1)]) : std::nullopt,
                    R, PixelFormat::RGBA32F, sameTaus);
            if (keeps) analysis.reducedTensors[std::size_t(c - 1)] = small;
            analysis.tensors[c - 1] = ImageOps::stretchToRect(small, W);
        }
        analysis.form = cachedFormMask();
        caches.dodge = std::move(analysis);
    }
    if (keeps && base)
        kept = SkinCaches::DodgeImages{stageKey(), *base, level, *caches.dodge};
    else
        kept.reset();
    const SkinCaches::DodgeAnalysis& A = *caches.dodge;

    // The large band is evened only where skin lies all round within its reach (hair at a
    // temple, a chain at the neck): R of the pack, which the kernel reads for nothing else.
    const Image interior = interiorOf(ops_, reducedBlur(firmSkin(ops_, S), sigma[3]), W);
    const Image P =
        detail::pack4(ops_, interior, A.form, ops_.channel(analysis_.maps, 2), reducedBlur(S, F / 90), S.extent());
    const float kGrain = float(1 - 0.55 * g);
    const auto& tau = A.tau;
    const Vector v1(float(settings.micro), float(settings.mid), float(settings.large), float(settings.amount));
    const Vector v2(std::max(0.0045f, tau[0] * float(2.2 - 0.8 * settings.micro)) * kGrain,
                    std::max(0.0065f, tau[1] * float(1.75 - 0.7 * settings.mid)) * kGrain,
                    std::max(0.009f, tau[2] * float(1.55 - 0.6 * settings.large)) * kGrain, float(settings.underEyes));
    const Vector v3(tau[0], tau[1], tau[2], 0);
    const Vector v4(1.2f, 1.5f, 2.0f, 0);
    const Vector v5(0.35f, 0.75f, 0.08f, 0.85f);
    if (platform::diagnosticsEnabled()) {
        char line[120];
        std::snprintf(line, sizeof line, "  dodge tau micro=%.4f mid=%.4f large=%.4f", double(tau[0]), double(tau[1]),
                      double(tau[2]));
        platform::printDiagnosticLine(line);
    }
    Image result = ops_.applyOrEmpty(k.dodgeBurn,
                                     {level[0], level[1], level[2], level[3], P, A.tensors[0], A.tensors[1],
                                      A.tensors[2], A.local, v1, v2, v3, v4, v5},
                                     W);
    // The result holds what it reads until it is rendered; the cache would hold it past that.
    if (dodgeAnalysisSingleUse_) caches.dodge.reset();
    if (windowed) rebuilt->windowed = true;
    return result;
}

// The stage's entry in the builder's table.
std::optional<Image> dodgeBurnStage(StageContext& context, const Image& input,
                                    const settings::DavurodSettings& settings) {
    return context.builder.buildDodgeBurn(input, settings.dodgeBurn);
}

}  // namespace zr::corrections
