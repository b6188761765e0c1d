#include "analysis/FaceDetection.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

using Buffer = DetectionBitmap;

vision::RgbBitmap view(const Buffer& b) { return {b.rgb.data(), b.width, b.height, std::size_t(b.width) * 3, 3}; }

// The two quarter turns of the turned pass: the turn of the image, and the mapping of what
// is found back to the upright bitmap.
std::pair<Affine, Affine> quarterTurn(double W, double H, int turn) {
    if (turn > 0) return {Affine{0, 1, -1, 0, H, 0}, Affine{0, -1, 1, 0, 0, H}};
    return {Affine{0, -1, 1, 0, 0, W}, Affine{0, 1, -1, 0, W, 0}};
}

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

std::optional<Buffer> renderDetectionBuffer(const Image& image, const engine::DavurodEngine& engine, int W, int H) {
    return renderDetectionBitmap(image, engine, W, H);
}

}  // namespace

std::optional<DetectionBitmap> renderDetectionBitmap(const Image& image, const engine::DavurodEngine& engine, int W,
                                                     int H) {
    const Rect extent = image.extent();
    if (W < 1 || H < 1 || extent.isEmpty() || extent.isInfinite()) return std::nullopt;
    try {
        const auto context = engine.routeContext();
        DetectionBitmap out;
        out.width = W;
        out.height = H;
        out.rgb.resize(std::size_t(W) * H * 3);
        // The photograph is read in bands of whole source rows and every detection pixel takes
        // the mean of the source area it covers (in linear light): a box filter, a third of
        // the cost of a Lanczos reduction of a 24-megapixel photograph, and as good for the
        // detector. Rows run from the top.
        const double fx = extent.width / W, fy = extent.height / H;
        const int srcW = int(std::ceil(extent.width - 1e-9)), srcH = int(std::ceil(extent.height - 1e-9));
        constexpr int kBand = 16;  // output rows per band
        // Which source columns each detection column covers, and by how much: the same for
        // every row, so worked out once.
        std::vector<int> firstColumn(static_cast<std::size_t>(W)), weightStart(static_cast<std::size_t>(W) + 1);
        std::vector<double> columnWeights;
        for (int i = 0; i < W; ++i) {
            const double xa = i * fx, xb = (i + 1) * fx;
            firstColumn[std::size_t(i)] = int(xa);
            weightStart[std::size_t(i)] = int(columnWeights.size());
            for (int x = int(xa); x < srcW && x < xb; ++x)
                columnWeights.push_back(std::min<double>(x + 1, xb) - std::max<double>(x, xa));
        }
        weightStart[std::size_t(W)] = int(columnWeights.size());
        // Each band renders its source rows a few at a time into a window that stays in cache
        // (the rows of one detection row, and the row it shares with the next), rather than all
        // of them at once: 48 rows of 6000 float pixels went out to memory and back.
        const int windowRows = int(std::ceil(fy)) + 2;
        const int top = int(std::floor(extent.minY())) + srcH;  // source rows are counted from the top
        tbb::parallel_for(0, (H + kBand - 1) / kBand, [&](int band) {
            const int j0 = band * kBand, j1 = std::min(H, j0 + kBand);
            const int r0 = std::clamp(int(std::floor(j0 * fy)), 0, srcH - 1);
            const int r1 = std::clamp(int(std::ceil(j1 * fy - 1e-9)), r0 + 1, srcH);
            const std::size_t rowFloats = std::size_t(srcW) * 4;
            std::vector<float> window(rowFloats * std::size_t(windowRows));
            int heldFirst = r0, heldEnd = r0;  // source rows heldFirst … heldEnd − 1 are in the window
            // Source rows first … end − 1 in the window, keeping those already there.
            auto hold = [&](int first, int end) {
                if (first > heldFirst) {
                    if (first < heldEnd)
                        std::memmove(window.data(), window.data() + std::size_t(first - heldFirst) * rowFloats,
                                     std::size_t(heldEnd - first) * rowFloats * sizeof(float));
                    heldEnd = std::max(heldEnd, first);
                    heldFirst = first;
                }
                if (end <= heldEnd) return;
                imaging::Destination d;
                d.data = window.data() + std::size_t(heldEnd - heldFirst) * rowFloats;
                d.rowBytes = rowFloats * sizeof(float);
                d.width = srcW;
                d.height = end - heldEnd;
                d.format = imaging::PixelFormat::RGBAf;
                context->render(image, imaging::PixelRect{int(std::floor(extent.minX())), top - end, srcW, end - heldEnd},
                                d);
                heldEnd = end;
            };
            std::vector<double> acc(std::size_t(W) * 3);
            for (int j = j0; j < j1; ++j) {
                std::fill(acc.begin(), acc.end(), 0.0);
                const double ya = j * fy, yb = (j + 1) * fy;
                const int first = std::max(r0, int(ya));
                const int end = std::min(r1, int(std::ceil(yb)));
                if (first < end) hold(first, end);
                double wsum = 0;
                for (int r = first; r < r1 && r < yb; ++r) {
                    const double wy = std::min<double>(r + 1, yb) - std::max<double>(r, ya);
                    if (wy <= 0) continue;
                    wsum += wy;
                    const float* row = window.data() + std::size_t(r - heldFirst) * rowFloats;
                    for (int i = 0; i < W; ++i) {
                        double c[3] = {0, 0, 0};
                        const float* px = row + std::size_t(firstColumn[std::size_t(i)]) * 4;
                        for (int k = weightStart[std::size_t(i)]; k < weightStart[std::size_t(i) + 1]; ++k, px += 4) {
                            const double wx = columnWeights[std::size_t(k)];
                            c[0] += wx * px[0];
                            c[1] += wx * px[1];
                            c[2] += wx * px[2];
                        }
                        double* a = acc.data() + std::size_t(i) * 3;
                        a[0] += wy * c[0];
                        a[1] += wy * c[1];
                        a[2] += wy * c[2];
                    }
                }
                // Premultiplied colour is the photograph over black where it is not opaque.
                std::uint8_t* o = out.rgb.data() + std::size_t(j) * W * 3;
                const double norm = wsum > 0 ? 1 / (wsum * fx) : 0;
                for (int i = 0; i < W * 3; ++i) o[i] = encodeSrgb(float(acc[std::size_t(i)] * norm));
            }
        });
        return out;
    } catch (const std::bad_alloc&) {
        engine::logLine("faces: no memory for the detection buffer");
    } catch (const std::exception& e) {
        engine::logLine(std::string("faces: detection buffer not rendered: ") + e.what());
    }
    return std::nullopt;
}

DetectionBitmap paddedBitmap(const DetectionBitmap& main) {
    const int e = int(std::lround(std::max(main.width, main.height) * 0.25));
    DetectionBitmap out;
    out.width = main.width + 2 * e;
    out.height = main.height + 2 * e;
    // Mid grey of the working space (linear 0.5), sRGB-encoded.
    out.rgb.assign(std::size_t(out.width) * out.height * 3, encodeSrgb(0.5f));
    for (int y = 0; y < main.height; ++y)
        std::copy_n(main.rgb.data() + std::size_t(y) * main.width * 3, std::size_t(main.width) * 3,
                    out.rgb.data() + (std::size_t(y + e) * out.width + e) * 3);
    return out;
}

DetectionBitmap turnedBitmap(const DetectionBitmap& main, int turn) {
    DetectionBitmap out;
    out.width = main.height;
    out.height = main.width;
    out.rgb.resize(main.rgb.size());
    for (int r = 0; r < out.height; ++r)
        for (int c = 0; c < out.width; ++c) {
            // Anticlockwise: out(r, c) = in(c, W − 1 − r); clockwise: out(r, c) = in(H − 1 − c, r).
            const int sr = turn > 0 ? c : main.height - 1 - c;
            const int sc = turn > 0 ? main.width - 1 - r : r;
            std::copy_n(main.rgb.data() + (std::size_t(sr) * main.width + sc) * 3, 3,
                        out.rgb.data() + (std::size_t(r) * out.width + c) * 3);
        }
    return out;
}

namespace {

std::vector<FaceGeometry> runPass(vision::FaceDetector& detector, const Buffer& buffer, vision::DetectionPass pass) {
    try {
        std::vector<FaceGeometry> out;
        for (const auto& o : detector.detectFaces(view(buffer), pass)) out.push_back(FaceGeometry::fromObservation(o));
        return out;
    } catch (const vision::VisionError& e) {
        engine::logLine(std::string("faces: detection failed: ") + e.what());
    } catch (const std::bad_alloc&) {
        engine::logLine("faces: detection ran out of memory");
    }
    return {};
}

// The passes after the main one work on the main bitmap itself, set on a grey margin or
// turned: the same pixels as rendering the photograph so again, without reading it again.
std::vector<FaceGeometry> detectPadded(const Buffer& main, vision::FaceDetector& detector, const DetectionSize& size) {
    const int e = int(std::lround(std::max(size.width, size.height) * 0.25));
    const Affine back = Affine::translation(-e, -e).concatenated(Affine::scale(1 / size.scale, 1 / size.scale));
    return facesInPhoto(runPass(detector, paddedBitmap(main), vision::DetectionPass::Padded), back);
}

std::vector<FaceGeometry> detectTurned(const Buffer& main, vision::FaceDetector& detector, const DetectionSize& size) {
    for (int turn : {1, -1}) {
        const Affine back = quarterTurn(size.width, size.height, turn).second;
        auto faces = facesInPhoto(runPass(detector, turnedBitmap(main, turn), vision::DetectionPass::Turned),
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

}  // namespace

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

FacesFound findFaces(const Image& image, const engine::DavurodEngine& engine, vision::FaceDetector& detector) {
    routeVisionLog();
    FacesFound found;
    found.extent = image.extent();
    if (found.extent.isEmpty() || found.extent.isInfinite()) return found;
    const DetectionSize size = detectionSize(found.extent.width, found.extent.height);
    found.scale = size.scale;
    auto buffer = renderDetectionBuffer(image, engine, size.width, size.height);
    if (!buffer) return found;
    found.faces = facesInPhoto(runPass(detector, *buffer, vision::DetectionPass::Main),
                               Affine::scale(1 / size.scale, 1 / size.scale));
    if (found.faces.empty()) found.faces = detectPadded(*buffer, detector, size);
    if (found.faces.empty()) found.faces = detectTurned(*buffer, detector, size);
    found.bitmap = std::make_shared<const DetectionBitmap>(std::move(*buffer));
    return found;
}

std::optional<Image> segmentPerson(const FacesFound& found, vision::FaceDetector& detector) {
    if (!found.bitmap) return std::nullopt;
    // The matte comes from the main buffer, seeded with the faces however they were found.
    std::vector<vision::FaceObservation> seeds;
    for (const auto& f : found.faces)
        seeds.push_back(toObservation(f.applyTransform(Affine::scale(found.scale, found.scale))));
    std::optional<vision::PersonMatte> matte;
    try {
        matte = detector.segmentPerson(view(*found.bitmap), seeds);
    } catch (const vision::VisionError& e) {
        engine::logLine(std::string("person: segmentation failed: ") + e.what());
    } catch (const std::bad_alloc&) {
        engine::logLine("person: segmentation ran out of memory");
    }
    if (!matte || matte->width <= 0 || matte->height <= 0 ||
        matte->values.size() != std::size_t(matte->width) * std::size_t(matte->height))
        return std::nullopt;
    const double w = found.extent.width, h = found.extent.height;
    auto values = std::make_shared<std::vector<std::uint8_t>>(std::move(matte->values));
    const Image m = Image::fromMemory(values->data(), matte->width, matte->height, std::size_t(matte->width),
                                      {imaging::SampleType::U8, imaging::ChannelLayout::Gray}, values);
    return m.transformed(Affine::scale(w / matte->width, h / matte->height)).cropped(Rect(0, 0, w, h));
}

FaceDetection detectFaces(const Image& image, const engine::DavurodEngine& engine, vision::FaceDetector& detector) {
    FacesFound found = findFaces(image, engine, detector);
    FaceDetection result;
    result.personMask = segmentPerson(found, detector);
    result.faces = std::move(found.faces);
    return result;
}

std::shared_ptr<vision::FaceDetector> makeProgramFaceDetector(std::shared_ptr<vision::FaceModelLoader> loader) {
    routeVisionLog();  // the loading thread's lines go to the engine log too
    vision::FaceDetectorOptions options;
    options.loader = std::move(loader);
    return vision::makeFaceDetector(std::move(options));
}

vision::FaceDetector& processFaceDetector() {
    static const std::shared_ptr<vision::FaceDetector> detector = makeProgramFaceDetector(nullptr);
    return *detector;
}

FaceDetection detectFaces(const Image& image, const engine::DavurodEngine& engine) {
    return detectFaces(image, engine, processFaceDetector());
}

void prepareFaceDetection() {
    routeVisionLog();
    vision::FaceModelLoader::shared()->preload();
}

}  // namespace zr::analysis
