// Measuring a photograph for automatic settings.
#include "auto/AutoMeasurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "platform/SystemLog.h"
#include "platform/imaging/Filters.h"

namespace zr::analysis {
namespace {

using imaging::Image;
using imaging::Rect;
using imaging::Vector;

// Tone read-backs stay this small on the longer side.
constexpr double kToneReadSide = 360;
// Weights above this count as skin for the tone percentiles, and this many pixels must count.
constexpr float kToneWeight = 0.6f;
constexpr std::size_t kToneMinPixels = 40;

Image blurred(const Image& image, double sigma) {
    if (sigma <= 0.35) return image;
    return imaging::gaussianBlur(image, sigma, imaging::Border::replicate);
}

// The means of the images over rect: each 1 × 1 average set in its own column of one row,
// read back in one render, so the inputs they share (the blurred Lab, the eye-white score) are
// evaluated once. Zeros where no mean can be formed.
std::vector<std::array<float, 4>> meansOver(const std::vector<Image>& images, const Rect& rect,
                                            const engine::DavurodEngine& engine) {
    std::optional<Image> row;
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto [average, at] = engine.areaAverageImage(images[i], rect);
        if (!average) continue;
        // Pixels apart: over adds nothing to a column from the others.
        const Image placed = average->cropped(at).translated(double(i) - at.x, -at.y);
        row = row ? placed.compositedOver(*row) : placed;
    }
    std::vector<std::array<float, 4>> means(images.size(), {0, 0, 0, 0});
    if (!row) return means;
    const auto n = double(images.size());
    auto bitmap = engine.readPixels({*row, Rect(0, 0, n, 1), imaging::PixelFormat::RGBAf, 16});
    const std::vector<float> values = bitmap ? bitmap->floatValues() : std::vector<float>{};
    for (std::size_t i = 0; i < images.size() && 4 * i + 3 < values.size(); ++i)
        std::memcpy(means[i].data(), values.data() + 4 * i, sizeof(float) * 4);
    return means;
}

}  // namespace

float faceFractionOf(const PhotoAnalysis& analysis) {
    if (analysis.faces.empty()) return 0;
    const double shorter = std::max(1.0, std::min(analysis.fullSize.width, analysis.fullSize.height));
    return float(analysis.faces.front().bounds.width / shorter);
}

ToneMeasure tonePercentiles(const std::vector<float>& rgba) {
    std::vector<float> lift, red;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const float w = rgba[i + 3];
        if (!(w > kToneWeight)) continue;
        // A pixel the layer left undefined says nothing, and would break the sort's order.
        const float l = rgba[i] / w, r = rgba[i + 1] / w;
        if (!std::isfinite(l) || !std::isfinite(r)) continue;
        lift.push_back(l);
        red.push_back(r);
    }
    if (lift.size() < kToneMinPixels) return {};
    std::sort(lift.begin(), lift.end());
    std::sort(red.begin(), red.end());
    const auto at = std::size_t(float(lift.size() - 1) * 0.9f);
    return {lift[at], red[at]};
}

void applyFeatureMeans(const FeatureMeans& m, double workArea, AutoMetrics& metrics) {
    constexpr float kTiny = 0.000001f;
    const float scleraL = m.sclera > kTiny ? m.scleraL / m.sclera : 0.0f;
    const float irisL = m.iris > kTiny ? m.irisL / m.iris : 0.0f;
    metrics.teethVisible = m.mouth > kTiny && m.teeth / m.mouth > 0.1f && workArea * m.teeth > 120;
    metrics.eyesVisible = scleraL - irisL > 0.08f && workArea * m.scleraScore > 40;
    metrics.teethYellow = m.teeth > kTiny ? m.teethB / m.teeth : 0.0f;
    metrics.scleraRed = m.sclera > kTiny ? m.scleraA / m.sclera : 0.0f;
}

ToneMeasure measureTone(const Image& layer, const Image& weight, const PhotoAnalysis& analysis,
                        const engine::DavurodEngine& engine) {
    const double W = analysis.workSize.width, H = analysis.workSize.height;
    const double s = std::min(1.0, kToneReadSide / std::max(W, H));
    const double w = std::max(8.0, std::round(W * s)), h = std::max(8.0, std::round(H * s));
    const engine::ImageOps ops(engine);
    Image t = ops.applyOrEmpty(engine.kernels().toneMeasure, {layer, weight}, Rect(0, 0, W, H));
    t = blurred(t, 0.5 / s);
    const Rect read(0, 0, w, h);
    auto bitmap = engine.readPixels({engine::ImageOps::stretchToRect(t, read), read, imaging::PixelFormat::RGBAf, 16});
    return bitmap ? tonePercentiles(bitmap->floatValues()) : ToneMeasure{};
}

AutoMetrics measureCorrections(const corrections::WorkCorrections& corrections, const PhotoAnalysis& A,
                               const engine::DavurodEngine& engine, double countingArea) {
    const engine::ImageOps ops(engine);
    const auto& k = engine.kernels();
    const double W = A.workSize.width, H = A.workSize.height;
    const Rect rect(0, 0, W, H);
    const Image clear = engine::ImageOps::transparentImage(rect);

    AutoMetrics m;
    m.faceCount = int(A.faces.size());
    m.faceFraction = faceFractionOf(A);
    m.textureRMS = A.textureRMS;
    m.shineCoverage = corrections.stats.shineCoverage;
    m.skinFrame = A.skinFrame;

    const Image skin = ops.channel(A.maps, 0);
    const Image face = ops.channel(A.maps, 1);

    const Image weight = m.faceCount > 0 ? ops.multiply(skin, face) : skin;
    // The skin coverage is read with the other means below; the tone measure does not need it.
    const ToneMeasure tone = measureTone(corrections.skinTone, weight, A, engine);
    m.toneLift = tone.lift;
    m.toneRed = tone.red;
    if (platform::diagnosticsEnabled()) {
        char line[96];
        std::snprintf(line, sizeof line, "  tone metrics red=%.4f lift=%.4f", double(m.toneRed), double(m.toneLift));
        platform::printDiagnosticLine(line);
    }

    // Eye whites: light, grey (chroma below half the skin's and below 0.06) inside the sclera mask.
    const Image teeth = ops.channel(A.eyes, 2);
    const Image mouth = ops.channel(A.zones, 1);
    const Image a = ops.channel(A.lab, 1);
    const Image b = ops.channel(A.lab, 2);
    const float chromaRef = std::max(0.03f, std::hypot(A.skin.meanA, A.skin.meanB));
    const Image labBlur = blurred(A.lab, 1.5 * A.textureSigma);
    const Image Lb = ops.channel(labBlur, 0);
    const float meanL = A.skin.meanL;
    const Image shape = ops.applyOrEmpty(
        k.maskShape, {labBlur, Vector(std::max(0.12f, meanL - 0.42f), std::max(0.24f, meanL - 0.22f), 0, 0)}, rect);
    const Image edgeA = ops.applyOrEmpty(k.edges, {labBlur, clear, Vector(-1 / chromaRef, 0, -0.85f, -0.5f)}, rect);
    const Image edgeB = ops.applyOrEmpty(k.edges, {labBlur, clear, Vector(-1, 0, -0.1f, -0.06f)}, rect);
    const Image sclera = ops.multiply(ops.multiply(ops.multiply(ops.channel(A.eyes, 0), shape), edgeA), edgeB);
    const Image iris = ops.channel(A.eyes, 1);
    const Image scleraA = ops.multiply(sclera, a);
    const Image irisL = ops.multiply(iris, Lb);

    const auto means =
        meansOver({ops.applyOrEmpty(k.pack4, {teeth, mouth, ops.multiply(teeth, b), sclera}, teeth.extent()),
                   ops.applyOrEmpty(k.pack4, {scleraA, sclera, ops.multiply(sclera, Lb), clear}, scleraA.extent()),
                   ops.applyOrEmpty(k.pack4, {irisL, iris, clear, clear}, irisL.extent()),
                   ops.applyOrEmpty(k.pack4, {skin, clear, clear, clear}, skin.extent())},
                  rect, engine);
    m.skinCoverage = means[3][0];
    m.blemishDensity = m.skinCoverage > 0.0001f ? corrections.stats.blemishCoverage / m.skinCoverage : 0.0f;
    FeatureMeans f;
    f.teeth = means[0][0];
    f.mouth = means[0][1];
    f.teethB = means[0][2];
    f.scleraScore = means[0][3];
    f.scleraA = means[1][0];
    f.sclera = means[1][1];
    f.scleraL = means[1][2];
    f.irisL = means[2][0];
    f.iris = means[2][1];
    applyFeatureMeans(f, countingArea > 0 ? countingArea : W * H, m);
    return m;
}

AutoMetrics measureAuto(MeasurementSource& source) {
    const std::shared_ptr<const PhotoAnalysis> snapshot = source.analysis();
    if (!snapshot || (snapshot->faces.empty() && !snapshot->hasPerson && !snapshot->skinFrame)) return {};

    settings::DavurodSettings settings = settings::DavurodSettings::defaults();
    settings.heal.keepFreckles = true;
    MeasurementSource::Build built = source.buildForMeasurement(settings);
    // The layers are at the size of the analysis they were built from; a re-analysis during
    // the build replaced the snapshot's, so the snapshot's masks would no longer line up.
    const PhotoAnalysis& used = built.analysis ? *built.analysis : *snapshot;
    return measureCorrections(built.corrections, used, source.engine(), source.countingArea(used));
}

}  // namespace zr::analysis
