#include "analysis/PhotoAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <optional>

#include "analysis/FaceDetection.h"
#include "analysis/FaceMasks.h"
#include "engine/DavurodEngine.h"
#include "engine/ImageOps.h"
#include "engine/WorkPixelBudget.h"
#include "platform/SystemLog.h"

namespace zr::analysis {
namespace {

using engine::ImageOps;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rect;
using imaging::Vector;

constexpr double kFaceTarget = 900;  // working pixels across the widest face
constexpr double kFramelessLongSide = 2600;
constexpr double kSkinFrameSpan = 1.1;
constexpr double kFloorLongSide = 640;
constexpr double kSmallestWorkSide = 16;
constexpr float kLeastWeight = 0.00001f;

double workBudgetOf(const engine::DavurodEngine& engine) {
    const auto& device = engine.device();
    return engine::workPixelBudget(engine.physicalMemory(), device.recommendedMaxWorkingSetSize,
                                   device.hasUnifiedMemory)
        .budget;
}

// The mask images of the analysis: the face masks, or the stand-ins of a photograph without.
struct MaskSet {
    Image exclusion, faceZone, underEye, mouth, headZone, sclera, iris, faceShrink, hairline;
    Image packed;  // (exclusion, faceZone, headZone, hairline)
};

MaskSet masksFor(const std::optional<FaceMasks>& masks, bool skinFrame, const Rect& rect) {
    if (masks) {
        return {masks->exclusion, masks->faceZone, masks->underEye,   masks->mouth,    masks->headZone,
                masks->sclera,    masks->iris,     masks->faceShrink, masks->hairline, Image()};
    }
    const Image clear = ImageOps::transparentImage(rect);
    return {
        clear,  skinFrame ? ImageOps::constantGray(1, rect) : clear, clear, clear, clear, clear, clear, clear, clear,
        Image()};
}

// Fixes the image into a texture over the working rectangle. A kernel that failed left the
// empty image, which has no extent to render: the transparent image stands in for it, so the
// analysis goes on.
Image fixed(const engine::DavurodEngine& engine, const Image& image, const Rect& rect, PixelFormat format) {
    return engine.materialize(image.isEmpty() ? ImageOps::transparentImage(rect) : image, format, true);
}

// The face masks are blurred images that several renders read; each is blurred once here, into
// two packed textures (and one for the shrink layer) that later steps read by channel.
MaskSet fixedMasks(MaskSet m, bool drawn, const ImageOps& ops, const Rect& rect) {
    const engine::DavurodEngine& engine = ops.engine();
    const auto& k = engine.kernels();
    m.packed = ops.applyOrEmpty(k.pack4, {m.exclusion, m.faceZone, m.headZone, m.hairline}, rect);
    if (!drawn) return m;
    m.packed = fixed(engine, m.packed, rect, PixelFormat::RGBA16F);
    const Image others = fixed(engine, ops.applyOrEmpty(k.pack4, {m.underEye, m.mouth, m.sclera, m.iris}, rect), rect,
                               PixelFormat::RGBA16F);
    m.exclusion = ops.channel(m.packed, 0);
    m.faceZone = ops.channel(m.packed, 1);
    m.headZone = ops.channel(m.packed, 2);
    m.hairline = ops.channel(m.packed, 3);
    m.underEye = ops.channel(others, 0);
    m.mouth = ops.channel(others, 1);
    m.sclera = ops.channel(others, 2);
    m.iris = ops.channel(others, 3);
    m.faceShrink = fixed(engine, m.faceShrink, rect, PixelFormat::R16F);
    return m;
}

PhotoAnalysis analyse(const engine::LoadedImage& loaded, const engine::DavurodEngine& engine, double factor,
                      vision::FaceDetector& detector) {
    const ImageOps ops(engine);
    const auto& k = engine.kernels();
    PhotoAnalysis a;

    // The working resolution.
    FacesFound found = findFaces(loaded.image, engine, detector);
    a.faces = found.faces;
    a.fullSize = loaded.pixelSize;
    const double W = a.fullSize.width, H = a.fullSize.height;
    const double longSide = std::max(W, H);
    SkinFrameVerdict verdict = SkinFrameVerdict::none;
    const double widest = a.faces.empty() ? 0 : a.faces.front().bounds.width;
    // With a face the working size follows from the faces alone, and the matte (a single-threaded
    // segmentation of the small bitmap) is made while the photograph is reduced to that size and
    // the masks, the texture energy and the skin model are made, none of which reads it; without,
    // the skin-frame test needs the matte first.
    std::optional<Image> personMask;
    std::future<std::optional<Image>> matte;
    if (widest > 0) {
        matte = std::async(std::launch::async, [&found, &detector] { return segmentPerson(found, detector); });
    } else {
        personMask = segmentPerson(found, detector);
        verdict = detectSkinFrame(loaded.image, personMask, engine);
    }
    a.skinFrame = verdict != SkinFrameVerdict::none;
    const double target = analysisScaleTarget(widest, a.skinFrame, longSide);
    const WorkResolution work = workResolution(W, H, target, workBudgetOf(engine), factor);
    a.workSize = {work.width, work.height};
    const Rect rect(0, 0, work.width, work.height);
    a.lab =
        fixed(engine, ops.toLab(ImageOps::resize(loaded.image, work.width, work.height)), rect, PixelFormat::RGBA16F);
    a.workScale = work.width / W;
    for (const auto& face : a.faces)
        a.workFaces.push_back(face.applyTransform(imaging::Affine::scale(a.workScale, a.workScale)));
    a.faceScale = analysisFaceScale(a.workFaces, a.skinFrame, longSide, a.workScale, work.width, work.height);
    const bool hasFaces = a.hasFaces();

    // Masks and texture.
    a.textureSigma = textureSigmaFor(a.faceScale);
    std::optional<FaceMasks> faceMasks;
    if (hasFaces) faceMasks = FaceMasks::build(a.workFaces, work.width, work.height);
    const MaskSet m = fixedMasks(masksFor(faceMasks, a.skinFrame, rect), faceMasks.has_value(), ops, rect);
    const Image blurredLab = softenMask(a.lab, a.textureSigma);
    // The energy is fixed once: the map blurs it, and the two measures read it as it is.
    const Image energy = fixed(engine, ops.applyOrEmpty(k.energy, {a.lab, blurredLab}, rect), rect, PixelFormat::R16F);
    const Image energyMap = fixed(engine, softenMask(energy, 3 * a.textureSigma), rect, PixelFormat::R16F);

    // The skin model and the skin probability.
    a.skin = SkinModel::fit(a.lab, m.faceZone, m.exclusion, energyMap, engine, hasFaces || a.skinFrame);
    const SkinModel& s = a.skin;
    const Image clear = ImageOps::transparentImage(rect);

    // What reads neither the matte nor the skin probability comes first, while the matte is made.
    // The mouth's lightness and the look measures read only the photograph, the energy and the
    // masks: one pass over the working size averages all four.
    {
        const Image mL = ops.multiply(ops.channel(a.lab, 0), m.mouth);
        const Image ca = ops.channel(a.lab, 1), cb = ops.channel(a.lab, 2);
        const Image chroma2 = ops.add(ops.multiply(ca, ca), ops.multiply(cb, cb));
        const auto mean = engine.averageColor(ops.applyOrEmpty(k.pack4, {mL, m.mouth, energy, chroma2}, rect), rect);
        a.mouthLightness = mouthLightnessFrom(mean[0], mean[1]);
        const LookMeasures look = lookMeasuresFrom(mean[2], mean[3]);
        a.monochrome = look.monochrome;
        a.filmGrain = look.filmGrain;
        if (platform::diagnosticsEnabled()) {
            char line[128];
            std::snprintf(line, sizeof line, "  look chroma=%.4f outside=%.5f mono=%s grain=%.3f", double(look.chroma),
                          double(look.outside), look.monochrome ? "yes" : "no", double(look.filmGrain));
            platform::printDiagnosticLine(line);
        }
    }

    // The packed images. Each is packed over the working rectangle, not over its first layer's
    // extent: a layer whose kernel failed is the empty image, whose extent is empty too, and the
    // pack must still hold the other three.
    const Image energyNorm = ops.gainClamp(energyMap, 1.0f / (4 * s.energy));
    a.zones = fixed(engine, ops.applyOrEmpty(k.pack4, {m.exclusion, m.mouth, m.headZone, energyNorm}, rect), rect,
                    PixelFormat::RGBA16F);

    // The person guide, once the matte is there.
    const Image white = ImageOps::constantGray(1, rect);
    if (matte.valid()) personMask = matte.get();
    a.hasPerson = personMask.has_value();
    Image personGuide = white;
    if (personMask && verdict != SkinFrameVerdict::colourOnly) {
        const Image p = ImageOps::stretchToRect(*personMask, rect);
        // Fixed once: the skin probability and the teeth both read it, and the matte behind it is
        // stretched over the whole photograph, which every reading would evaluate again.
        personGuide = fixed(engine, ops.guidedFilter(a.lab, p, std::max(a.faceScale / 70, 2.0), 0.0015f), rect,
                            PixelFormat::R16F);
    }
    const Image zonesPre = m.packed;
    const Image skinProb =
        ops.applyOrEmpty(k.skinProbability,
                         {a.lab, personGuide, zonesPre, energyMap, Vector(s.meanA, s.meanB, s.meanL, s.sigmaL),
                          Vector(s.invAA, s.invAB, s.invBB, 2.1f),
                          Vector(s.energy, 0.85f, a.hasPerson ? 1.0f : 0.0f, hasFaces || a.skinFrame ? 1.0f : 0.0f)},
                         rect);
    const Image skinGuided = ops.guidedFilter(a.lab, skinProb, std::max(3 * a.textureSigma, 1.5), 0.004f);

    // The teeth, and the packed images that read the matte.
    Image teeth = ops.applyOrEmpty(k.teethProbability, {a.lab, m.mouth, Vector(a.mouthLightness, s.meanL, 0, 0)}, rect);
    if (a.hasPerson) teeth = ops.multiply(teeth, personGuide);

    a.maps = fixed(engine, ops.applyOrEmpty(k.pack4, {skinGuided, m.faceZone, m.underEye, personGuide}, rect), rect,
                   PixelFormat::RGBA16F);
    a.eyes = fixed(engine, ops.applyOrEmpty(k.pack4, {m.sclera, m.iris, teeth, faceMasks ? m.faceShrink : clear}, rect),
                   rect, PixelFormat::RGBA16F);

    // The skin texture, over the skin weight of the maps: the weight is their first channel,
    // the one the pack keeps.
    {
        const Image we = ops.multiply(energy, a.maps);
        const auto mean = engine.averageColor(ops.applyOrEmpty(k.pack4, {we, a.maps, clear, clear}, rect), rect);
        a.textureRMS = textureRMSFrom(mean[0], mean[1]);
    }
    return a;
}

}  // namespace

PhotoAnalysis PhotoAnalysis::init(const engine::LoadedImage& loaded, const engine::DavurodEngine& engine,
                                  double factor) {
    return analyse(loaded, engine, factor, processFaceDetector());
}

PhotoAnalysis PhotoAnalysis::init(const engine::LoadedImage& loaded, const engine::DavurodEngine& engine, double factor,
                                  vision::FaceDetector& detector) {
    return analyse(loaded, engine, factor, detector);
}

double analysisScaleTarget(double widestFaceWidth, bool skinFrame, double longSide) {
    double g = 0;
    if (widestFaceWidth > 0) {
        g = kFaceTarget / widestFaceWidth;
    } else if (skinFrame) {
        g = kFaceTarget / (kSkinFrameSpan * longSide);
    } else {
        g = kFramelessLongSide / longSide;
    }
    return std::min(g, 1.0);
}

WorkResolution workResolution(double width, double height, double target, double budgetPixels, double factor) {
    const double longSide = std::max(width, height);
    double s = std::min(std::sqrt(budgetPixels / (width * height)), target);
    if (factor < 1) s *= std::sqrt(factor);
    s = std::max(s, std::min(kFloorLongSide / longSide, 1.0));
    return {std::max(kSmallestWorkSide, std::round(width * s)), std::max(kSmallestWorkSide, std::round(height * s)), s};
}

WorkResolution photographWorkResolution(const PhotoAnalysis& reduced, PhotoAnalysis::Size photograph,
                                        const engine::DavurodEngine& engine) {
    const double W = photograph.width, H = photograph.height;
    const double enlarge = reduced.fullSize.width > 0 ? W / reduced.fullSize.width : 1;
    const double widest = reduced.faces.empty() ? 0 : reduced.faces.front().bounds.width * enlarge;
    const double target = analysisScaleTarget(widest, reduced.skinFrame, std::max(W, H));
    return workResolution(W, H, target, workBudgetOf(engine), 1);
}

double analysisFaceScale(const std::vector<FaceGeometry>& workFaces, bool skinFrame, double longSide, double workScale,
                         double workWidth, double workHeight) {
    if (!workFaces.empty()) return workFaces.front().bounds.width;
    if (skinFrame) return kSkinFrameSpan * longSide * workScale;
    return 0.3 * std::min(workWidth, workHeight);
}

double textureSigmaFor(double faceScale) { return std::max(faceScale / 430, 0.8); }

float mouthLightnessFrom(float weightedL, float weight) { return weight > kLeastWeight ? weightedL / weight : 0.6f; }

float textureRMSFrom(float weightedEnergy, float weight) {
    const float t = weight > kLeastWeight ? 1.25f * weightedEnergy / weight : 0.01f;
    return std::max(t, 0.002f);
}

LookMeasures lookMeasuresFrom(float meanEnergy, float meanChromaSquared) {
    LookMeasures m;
    m.chroma = std::sqrt(std::max(meanChromaSquared, 0.0f));
    m.outside = meanEnergy;
    m.monochrome = m.chroma < 0.012f;
    const float u = (m.outside - 0.004f) / 0.012f;
    m.filmGrain = m.monochrome ? 0.8f * std::min(1.0f, std::max(0.0f, u)) : 0.0f;
    return m;
}

}  // namespace zr::analysis
