#include "analysis/FaceDetection.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>

#include "engine/DavurodEngine.h"
#include "engine/EngineLog.h"
#include "engine/ImageOps.h"
#include "platform/imaging/Context.h"
#include "platform/vision/FaceDetector.h"
#include "platform/vision/FaceModels.h"
#include "platform/vision/VisionError.h"

namespace zr::analysis {

namespace {

using imaging::Affine;
using imaging::Image;
using imaging::Rect;

struct Buffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // sRGB-encoded, row 0 at the top
    vision::RgbBitmap view() const { return {rgb.data(), width, height, std::size_t(width) * 3, 3}; }
};

void routeVisionLog() {
    static std::once_flag once;
    std::call_once(once, [] { vision::setVisionLogSink(&engine::logLine); });
}

// Linear working values to the sRGB curve in 8 bits, through a table fine enough that no
// code is skipped.
std::uint8_t encodeSrgb(float linear) {
    static const std::array<std::uint8_t, 4097> table = [] {
        std::array<std::uint8_t, 4097> t{};
        for (int i = 0; i <= 4096; ++i) {
            const double v = i / 4096.0;
            const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            t[std::size_t(i)] = std::uint8_t(std::lround(std::clamp(e, 0.0, 1.0) * 255));
        }
        return t;
    }();
    if (!(linear > 0)) return 0;
    if (linear >= 1) return 255;
    // Interpolating in the table keeps the dark end (where the curve is steep) exact enough.
    const float x = linear * 4096;
    const int i = int(x);
    const float f = x - float(i);
    return std::uint8_t(std::lround(table[std::size_t(i)] * (1 - f) + table[std::size_t(i) + 1] * f));
}

// The image rendered at W × H through the engine's current route, sRGB-encoded; none when it
// cannot be rendered.
std::optional<Buffer> renderDetectionBuffer(const Image& image, const engine::DavurodEngine& engine, int W, int H) {
    if (W < 1 || H < 1) return std::nullopt;
    try {
        const Image sized = engine::ImageOps::resize(image, W, H);
        const auto context = engine.routeContext();
        std::vector<float> pixels(std::size_t(W) * H * 4);
        context->render(sized, Rect(0, 0, W, H), imaging::PixelFormat::RGBAf, std::size_t(W) * 16, pixels.data());
        Buffer out;
        out.width = W;
        out.height = H;
        out.rgb.resize(std::size_t(W) * H * 3);
        tbb::parallel_for(0, H, [&](int y) {
            const float* in = pixels.data() + std::size_t(y) * W * 4;
            std::uint8_t* o = out.rgb.data() + std::size_t(y) * W * 3;
            // Premultiplied colour is the photograph over black where it is not opaque.
            for (int x = 0; x < W; ++x, in += 4, o += 3)
                for (int c = 0; c < 3; ++c) o[c] = encodeSrgb(in[c]);
        });
        return out;
    } catch (const std::bad_alloc&) {
        engine::logLine("faces: no memory for the detection buffer");
    } catch (const std::exception& e) {
        engine::logLine(std::string("faces: detection buffer not rendered: ") + e.what());
    }
    return std::nullopt;
}

std::vector<FaceGeometry> runPass(vision::FaceDetector& detector, const Buffer& buffer, vision::DetectionPass pass) {
    try {
        std::vector<FaceGeometry> out;
        for (const auto& o : detector.detectFaces(buffer.view(), pass)) out.push_back(FaceGeometry::fromObservation(o));
        return out;
    } catch (const vision::VisionError& e) {
        engine::logLine(std::string("faces: detection failed: ") + e.what());
    } catch (const std::bad_alloc&) {
        engine::logLine("faces: detection ran out of memory");
    }
    return {};
}

std::vector<FaceGeometry> detectPadded(const Image& image, const engine::DavurodEngine& engine,
                                       vision::FaceDetector& detector, const DetectionSize& size) {
    const int W = size.width, H = size.height;
    const int e = int(std::lround(std::max(W, H) * 0.25));
    const Image padded = engine::ImageOps::resize(image, W, H)
                             .translated(e, e)
                             .compositedOver(Image::constant(0.5f, 0.5f, 0.5f, 1).cropped(Rect(0, 0, W + 2 * e, H + 2 * e)));
    const auto buffer = renderDetectionBuffer(padded, engine, W + 2 * e, H + 2 * e);
    if (!buffer) return {};
    const Affine back = Affine::translation(-e, -e).concatenated(Affine::scale(1 / size.scale, 1 / size.scale));
    return facesInPhoto(runPass(detector, *buffer, vision::DetectionPass::Padded), back);
}

std::vector<FaceGeometry> detectTurned(const Image& image, const engine::DavurodEngine& engine,
                                       vision::FaceDetector& detector, const DetectionSize& size) {
    const double W = size.width, H = size.height;
    const Image sized = engine::ImageOps::resize(image, W, H);
    const std::array<std::pair<Affine, Affine>, 2> tries = {
        std::pair{Affine{0, 1, -1, 0, H, 0}, Affine{0, -1, 1, 0, 0, H}},
        std::pair{Affine{0, -1, 1, 0, 0, W}, Affine{0, 1, -1, 0, W, 0}},
    };
    for (const auto& [turn, back] : tries) {
        const auto buffer = renderDetectionBuffer(sized.transformed(turn), engine, int(H), int(W));
        if (!buffer) continue;
        auto faces = facesInPhoto(runPass(detector, *buffer, vision::DetectionPass::Turned),
                                  back.concatenated(Affine::scale(1 / size.scale, 1 / size.scale)));
        if (!faces.empty()) return faces;
    }
    return {};
}

vision::FaceObservation toObservation(const FaceGeometry& f) {
    vision::FaceObservation o;
    o.bounds = {f.bounds.x, f.bounds.y, f.bounds.width, f.bounds.height};
    o.confidence = f.confidence;
    auto pts = [](const std::vector<Point>& in) {
        std::vector<vision::Point> out;
        for (const auto& p : in) out.push_back({p.x, p.y});
        return out;
    };
    vision::FaceRegions r;
    r.contour = pts(f.contour);
    r.leftBrow = pts(f.leftBrow);
    r.rightBrow = pts(f.rightBrow);
    o.landmarks = std::move(r);
    return o;
}

} // namespace

DetectionSize detectionSize(double width, double height) {
    DetectionSize d;
    d.scale = std::min(kDetectionSide / std::max(width, height), 1.0);
    d.width = int(std::lround(width * d.scale));
    d.height = int(std::lround(height * d.scale));
    return d;
}

std::vector<FaceGeometry> facesInPhoto(const std::vector<FaceGeometry>& found, const Affine& toPhoto) {
    std::vector<FaceGeometry> out;
    for (const auto& f : found) {
        FaceGeometry mapped = f.applyTransform(toPhoto);
        if (mapped.bounds.width >= kMinFaceWidth) out.push_back(std::move(mapped));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const FaceGeometry& a, const FaceGeometry& b) { return a.bounds.width > b.bounds.width; });
    return out;
}

FaceDetection detectFaces(const Image& image, const engine::DavurodEngine& engine, vision::FaceDetector& detector) {
    routeVisionLog();
    FaceDetection result;
    const Rect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite()) return result;
    const double w = extent.width, h = extent.height;
    const DetectionSize size = detectionSize(w, h);
    const auto buffer = renderDetectionBuffer(image, engine, size.width, size.height);
    if (!buffer) return result;
    result.faces = facesInPhoto(runPass(detector, *buffer, vision::DetectionPass::Main),
                                Affine::scale(1 / size.scale, 1 / size.scale));
    if (result.faces.empty()) result.faces = detectPadded(image, engine, detector, size);
    if (result.faces.empty()) result.faces = detectTurned(image, engine, detector, size);

    // The matte comes from the main buffer, seeded with the faces however they were found.
    std::vector<vision::FaceObservation> seeds;
    for (const auto& f : result.faces) seeds.push_back(toObservation(f.applyTransform(Affine::scale(size.scale, size.scale))));
    std::optional<vision::PersonMatte> matte;
    try {
        matte = detector.segmentPerson(buffer->view(), seeds);
    } catch (const vision::VisionError& e) {
        engine::logLine(std::string("person: segmentation failed: ") + e.what());
    } catch (const std::bad_alloc&) {
        engine::logLine("person: segmentation ran out of memory");
    }
    if (matte && matte->width > 0 && matte->height > 0 &&
        matte->values.size() == std::size_t(matte->width) * std::size_t(matte->height)) {
        auto values = std::make_shared<std::vector<std::uint8_t>>(std::move(matte->values));
        const Image m = Image::fromMemory(values->data(), matte->width, matte->height, std::size_t(matte->width),
                                          {imaging::SampleType::U8, imaging::ChannelLayout::Gray}, values);
        result.personMask = m.transformed(Affine::scale(w / matte->width, h / matte->height)).cropped(Rect(0, 0, w, h));
    }
    return result;
}

FaceDetection detectFaces(const Image& image, const engine::DavurodEngine& engine) {
    static const std::shared_ptr<vision::FaceDetector> detector = vision::makeFaceDetector();
    return detectFaces(image, engine, *detector);
}

void prepareFaceDetection() { vision::preloadFaceModels(); }

} // namespace zr::analysis
