/*
 * Fits a Gaussian model of skin colour to one photograph and tells whether a frame without a face
 * is filled with skin. The fit reduces the Lab image and the packed masks to the same small grid,
 * reads both back, picks likely skin pixels and computes the statistics twice: over all
 * candidates, then over those close to the first result. Where pixels are lacking, the built-in
 * standard model is returned, recognisable by its sample count of 0. The frame test fits nothing:
 * it renders skin probabilities from the standard model and compares their means with fixed
 * thresholds.
 */
#include "analysis/SkinModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "platform/SystemLog.h"

namespace zr::analysis {
namespace {

using imaging::Image;
using imaging::Rect;
using imaging::Vector;

constexpr double kFitSide = 420;
constexpr double kFrameTestSide = 256;
constexpr double kSmallestSide = 8;
constexpr std::size_t kLeastCandidates = 40;
// Lower than the candidate minimum, so the smallest accepted set of 40 may lose up to 10 pixels in
// refinement before the first model is kept instead.
constexpr std::size_t kLeastRefined = 30;
// The refinement keeps pixels whose texture energy is below this many times the first
// model's median energy (measured on the fixture portraits: the astronaut's fringe otherwise
// pulls the mean L 0.05 below her skin's).
constexpr float kMostTexture = 2.0f;

// The reduced copy's size: max(8, nint(side × s)) with s = min(1, longest / long side).
Rect reducedRect(const Rect& extent, double longest) {
    // Never enlarges. A 4200 × 2800 extent with longest 420 gives 420 × 280; a 6000 × 60 strip
    // gives 420 × 8, as its short side would round to 4.
    const double s = std::min(1.0, longest / std::max(extent.width, extent.height));
    return Rect(0, 0, std::max(kSmallestSide, std::round(extent.width * s)),
                std::max(kSmallestSide, std::round(extent.height * s)));
}

// Four floats per pixel. A null bitmap becomes an empty vector, which fitPixels rejects by its
// size check.
std::vector<float> readFloats(const engine::DavurodEngine& engine, const Image& image, const Rect& rect) {
    auto bitmap = engine.readPixels({image, rect, imaging::PixelFormat::RGBAf, 16});
    return bitmap ? bitmap->floatValues() : std::vector<float>{};
}

Vector modelMeans(const SkinModel& m) { return Vector(m.meanA, m.meanB, m.meanL, m.sigmaL); }
// The fourth component, 2.1, matches the one PhotoAnalysis passes to the same kernel; change both
// together.
Vector modelInverse(const SkinModel& m) { return Vector(m.invAA, m.invAB, m.invBB, 2.1f); }

}  // namespace

float SkinModel::spreadAgainstLightSkin() const {
    constexpr float kLightSkinSpreadL = 0.14f, kMostAgainstLightSkin = 1.5f;
    return std::clamp(sigmaL / kLightSkinSpreadL, 1.0f, kMostAgainstLightSkin);
}

const SkinModel& SkinModel::standard() {
    // The values follow the field order of the struct. Inverting the (a, b) terms gives deviations
    // of about 0.022 in a and 0.026 in b, with a correlation near 0.31.
    static const SkinModel model{0.68f, 0.045f, 0.05f, 0.12f, 2287.5874f, -608.22113f, 1638.818f, 0.012f, 0};
    return model;
}

SkinModel SkinModel::fit(const Image& lab, const Image& faceZone, const Image& exclusion, const Image& energyMap,
                         const engine::DavurodEngine& engine, bool useSamples) {
    if (!useSamples) return standard();
    const engine::ImageOps ops(engine);
    const Rect small = reducedRect(lab.extent(), kFitSide);
    const Image labSmall = engine::ImageOps::stretchToRect(lab, small);
    // The channel order is what fitPixels indexes: 0 face zone, 1 exclusion, 2 energy. The fourth
    // channel only fills the pack and is not read.
    const Image pack =
        ops.applyOrEmpty(engine.kernels().pack4, {faceZone, exclusion, energyMap, faceZone}, faceZone.extent());
    const Image packSmall = engine::ImageOps::stretchToRect(pack, small);
    const std::vector<float> labValues = readFloats(engine, labSmall, small);
    const std::vector<float> maskValues = readFloats(engine, packSmall, small);
    return fitPixels(labValues, maskValues, std::size_t(small.width) * std::size_t(small.height));
}

SkinModel SkinModel::fitPixels(const std::vector<float>& lab, const std::vector<float>& mask, std::size_t n) {
    // Guards the indexing below, which reaches element 4 * i + 2 of both vectors.
    if (lab.size() != 4 * n || mask.size() != 4 * n) return standard();
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < n; ++i) {
        const float L = lab[4 * i];
        if (mask[4 * i] > 0.85f && mask[4 * i + 1] < 0.04f && L > 0.12f && L < 0.985f) candidates.push_back(i);
    }
    if (candidates.size() < kLeastCandidates) return standard();
    const SkinModel first = fromSamples(candidates, lab, mask);
    std::vector<std::size_t> kept;
    for (std::size_t i : candidates) {
        const float dL = lab[4 * i] - first.meanL, dA = lab[4 * i + 1] - first.meanA, dB = lab[4 * i + 2] - first.meanB;
        // Squared Mahalanobis distance in (a, b); the cross term counts twice because the matrix
        // is symmetric. For a true Gaussian about 95% of pixels fall below 6. With the standard
        // inverse, dA = 0.02 and dB = 0 give 0.9, while dA = 0.06 gives 8.2 and is dropped.
        const float m2 = dA * dA * first.invAA + 2 * dA * dB * first.invAB + dB * dB * first.invBB;
        // Texture well above the skin's median is hair or a brow that the face zone took in
        // over the forehead, not skin.
        const bool smooth = mask[4 * i + 2] < kMostTexture * first.energy;
        // Lightness is tested apart from colour. As sigmaL is at least 0.05, the window is never
        // narrower than 0.125 either side of the mean.
        if (m2 < 6 && std::abs(dL) / first.sigmaL < 2.5f && smooth) kept.push_back(i);
    }
    return kept.size() >= kLeastRefined ? fromSamples(kept, lab, mask) : first;
}

SkinModel SkinModel::fromSamples(const std::vector<std::size_t>& indices, const std::vector<float>& lab,
                                 const std::vector<float>& mask) {
    SkinModel m;
    const std::size_t count = indices.size();
    if (count == 0) return standard();
    const float n = float(count);
    float sumL = 0, sumA = 0, sumB = 0;
    for (std::size_t i : indices) {
        sumL += lab[4 * i];
        sumA += lab[4 * i + 1];
        sumB += lab[4 * i + 2];
    }
    m.meanL = sumL / n;
    m.meanA = sumA / n;
    m.meanB = sumB / n;
    std::vector<float> energies;
    energies.reserve(count);
    float sAA = 0, sBB = 0, sAB = 0, sLL = 0;
    for (std::size_t i : indices) {
        energies.push_back(mask[4 * i + 2]);
        const float dL = lab[4 * i] - m.meanL, dA = lab[4 * i + 1] - m.meanA, dB = lab[4 * i + 2] - m.meanB;
        sAA += dA * dA;
        sBB += dB * dB;
        sAB += dA * dB;
        sLL += dL * dL;
    }
    std::sort(energies.begin(), energies.end());
    // The floor keeps the energy above zero: PhotoAnalysis divides by it, and the smoothness test
    // scales it.
    m.energy = std::max(energies[count / 2], 0.002f);
    const float varA = sAA / n, varB = sBB / n, covAB = sAB / n, varL = sLL / n;
    // Both variances get a floor so that a flat patch still has an invertible covariance: with
    // zero variance caa and cbb are 0.000037, and invAA and invBB come to about 27027.
    const float caa = varA > 0.000036f ? varA + 0.000001f : 0.000037f;
    const float cbb = std::max(varB, 0.000036f) + 0.000001f;
    // Holds the correlation within ±0.92, so det stays at least about 0.15 × caa × cbb and the
    // divisions below never meet zero.
    const float limit = 0.92f * std::sqrt(caa * cbb);
    const float cab = std::clamp(covAB, -limit, limit);
    const float det = caa * cbb - cab * cab;
    m.invAA = cbb / det;
    m.invAB = -cab / det;
    m.invBB = caa / det;
    m.sigmaL = std::max(std::sqrt(varL), 0.05f);
    m.samples = std::int64_t(count);
    return m;
}

// The order matters: means of 0.65, 0.75 and 0.9 meet both tests and must come out as confirmed,
// because PhotoAnalysis skips the person guide for colourOnly.
SkinFrameVerdict skinFrameVerdict(const SkinFrameMeans& means) {
    if (means.skin >= 0.6f && means.person >= 0.7f) return SkinFrameVerdict::confirmed;
    if (means.person >= 0.2f && means.colour >= 0.85f) return SkinFrameVerdict::colourOnly;
    return SkinFrameVerdict::none;
}

SkinFrameVerdict detectSkinFrame(const Image& image, const std::optional<Image>& personMask,
                                 const engine::DavurodEngine& engine) {
    if (!personMask) return SkinFrameVerdict::none;
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const Rect rect = reducedRect(image.extent(), kFrameTestSide);
    const Image lab = ops.toLab(engine::ImageOps::resize(image, rect.width, rect.height));
    const Image person = engine::ImageOps::stretchToRect(*personMask, rect);
    const Image clear = engine::ImageOps::transparentImage(rect);
    const SkinModel& m = SkinModel::standard();
    // No energy map exists yet at this stage, so the model's own median stands in for it, and the
    // clear image for the face masks.
    const Image energy = engine::ImageOps::constantGray(m.energy, rect);
    // The two calls differ only in the person flag: skin with the matte, then colour alone.
    const Image skinA = ops.applyOrEmpty(
        k.skinProbability, {lab, person, clear, energy, modelMeans(m), modelInverse(m), Vector(m.energy, 0.85f, 1, 0)},
        rect);
    const Image skinB = ops.applyOrEmpty(
        k.skinProbability, {lab, person, clear, energy, modelMeans(m), modelInverse(m), Vector(m.energy, 0.85f, 0, 0)},
        rect);
    const Image packed = ops.applyOrEmpty(k.pack4, {skinA, person, skinB, clear}, rect);
    const auto mean = engine.averageColor(packed, rect);
    // Channels 0, 1 and 2 of the pack must stay in the field order of SkinFrameMeans.
    const SkinFrameMeans means{mean[0], mean[1], mean[2]};
    if (platform::diagnosticsEnabled()) {
        char line[128];
        std::snprintf(line, sizeof line, "  skin frame skin=%.3f person=%.3f colour=%.3f", double(means.skin),
                      double(means.person), double(means.colour));
        platform::printDiagnosticLine(line);
    }
    return skinFrameVerdict(means);
}

}  // namespace zr::analysis
