#pragma once
// Faces and the person in a photograph: the photograph rendered sRGB-encoded in 8 bits at no
// more than 2048 px on its long side, the detector run on it (then, when it found nothing, on
// the photograph set on a grey margin, then turned a quarter each way), the faces brought
// back to the photograph's pixels, and the person matte stretched over the photograph.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/FaceGeometry.h"
#include "platform/imaging/Image.h"

namespace zr::engine {
class DavurodEngine;
}
namespace zr::vision {
class FaceDetector;
class FaceModelLoader;
}  // namespace zr::vision

namespace zr::analysis {

struct DetectionBitmap;

struct FaceDetection {
    std::vector<FaceGeometry> faces;           // photograph pixels, y up, widest first
    std::optional<imaging::Image> personMask;  // 0 background … 1 person over (0, 0, w, h)
};

// Faces narrower than this, in the photograph's pixels, are dropped.
inline constexpr double kMinFaceWidth = 24;
inline constexpr double kDetectionSide = 2048;

// Never throws: a failure of rendering or detection ends in fewer faces or no mask (logged).
FaceDetection detectFaces(const imaging::Image& image, const engine::DavurodEngine& engine,
                          vision::FaceDetector& detector);
// The same with the process's detector (for callers not given one).
FaceDetection detectFaces(const imaging::Image& image, const engine::DavurodEngine& engine);

// The two halves of detectFaces, for a caller with other work to do while the matte is made:
// the faces, with the bitmap they were found on; then the person matte from that bitmap,
// seeded with the faces. Neither throws.
struct FacesFound {
    std::vector<FaceGeometry> faces;                // as in FaceDetection
    std::shared_ptr<const DetectionBitmap> bitmap;  // none when it could not be rendered
    double scale = 1;                               // detection pixels per photograph pixel
    imaging::Rect extent;                           // the photograph's
};
FacesFound findFaces(const imaging::Image& image, const engine::DavurodEngine& engine, vision::FaceDetector& detector);
std::optional<imaging::Image> segmentPerson(const FacesFound& found, vision::FaceDetector& detector);
// The process's detector, made on first use.
vision::FaceDetector& processFaceDetector();

// The program's detector on the loader's models (null: FaceModelLoader::shared()), its lines
// and those of the loading thread going to the engine log. Its models start loading at once.
std::shared_ptr<vision::FaceDetector> makeProgramFaceDetector(std::shared_ptr<vision::FaceModelLoader> loader);

// Starts loading the process detector's face models on their own thread, to be called as a
// photograph's decode starts so that the loading runs beside it. Returns at once; later calls
// do nothing.
void prepareFaceDetection();

// The detection size of a photograph: (nint(w × s), nint(h × s)) with s = min(2048 / long
// side, 1), halves away from zero; and that s.
struct DetectionSize {
    int width = 0;
    int height = 0;
    double scale = 1;
};
DetectionSize detectionSize(double width, double height);

// The bitmap the main pass analyses: the image reduced to width × height (no larger than its
// extent; each pixel the mean of the area it covers) through the engine's current route,
// sRGB-encoded in 8 bits. None when it cannot be rendered (logged).
struct DetectionBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row 0 at the top
};
std::optional<DetectionBitmap> renderDetectionBitmap(const imaging::Image& image, const engine::DavurodEngine& engine,
                                                     int width, int height);
// The bitmaps of the retry passes: the main one set on a mid-grey margin of a quarter of its
// long side, and turned a quarter (+1 anticlockwise, −1 clockwise).
DetectionBitmap paddedBitmap(const DetectionBitmap& main);
DetectionBitmap turnedBitmap(const DetectionBitmap& main, int quarterTurn);

// The faces a pass reported, brought to the photograph by `toPhoto`, narrow ones dropped,
// widest first (stable).
std::vector<FaceGeometry> facesInPhoto(const std::vector<FaceGeometry>& found, const imaging::Affine& toPhoto);

}  // namespace zr::analysis
