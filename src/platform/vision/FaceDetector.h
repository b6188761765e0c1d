#pragma once
// Faces, their landmark regions and the person matte of an sRGB 8-bit bitmap. The program's
// detector is the learned BlazeFace detector, then dlib's HOG detector and OpenCV's cascades
// where it finds nothing, every face fitted with dlib's 68-point shape predictor and verified
// (makeFaceDetector); tests use FakeFaceDetector.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace zr::vision {

class FaceModelLoader;

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle in bitmap pixels, origin at the lower-left corner, y up.
struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// Landmark regions in the order the analysis reads them; coordinates as Box.
struct FaceRegions {
    std::vector<Point> contour;    // jaw line from the picture's left to its right (17 points)
    std::vector<Point> leftEye;    // the eye on the picture's left, from its outer corner round (6)
    std::vector<Point> rightEye;   // from its inner corner round (6)
    std::vector<Point> leftBrow;   // outer end to inner end along the top, then back below (8)
    std::vector<Point> rightBrow;  // inner end to outer end along the top, then back below (8)
    std::vector<Point> nose;       // outline: top of the bridge, the left wing, the base, the right wing (6)
    std::vector<Point> noseCrest;  // bridge to tip (4)
    std::vector<Point> outerLips;  // from the left corner over the upper lip and back under the lower (12)
    std::vector<Point> innerLips;  // the same inside (8)
    std::optional<Point> leftPupil;
    std::optional<Point> rightPupil;
    friend bool operator==(const FaceRegions&, const FaceRegions&) = default;
};

struct FaceObservation {
    Box bounds;                            // about a face wide, brows to chin, square
    std::optional<FaceRegions> landmarks;  // none when the detector delivered no landmarks
    float confidence = 0;                  // 0 … 1
    friend bool operator==(const FaceObservation&, const FaceObservation&) = default;
};

// A view of sRGB-encoded 8-bit pixels: 3 (RGB) or 4 (RGBA, alpha ignored) channels, row 0 at
// the top, as bitmaps are stored.
struct RgbBitmap {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t rowBytes = 0;
    int channels = 3;
};

// The person matte: 0 background … 255 person, row 0 at the top, covering the whole bitmap at
// its own (smaller) size.
struct PersonMatte {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;
};

// The detection passes of one photograph. Retry passes run only where the main pass found
// nothing; they skip the main pass's further scans (for small faces, for faces rolled about
// 45°, the cascades) to stay within the analysis budget. Faces found on the main pass's
// tilted scans come back in the bitmap's own pixels, their bounds a square of the face's width.
enum class DetectionPass { Main, Padded, Turned };

class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    // Verified faces of the bitmap, in the detector's own order. Never throws for pixels it
    // cannot make sense of; VisionError when the detector cannot run at all.
    virtual std::vector<FaceObservation> detectFaces(const RgbBitmap& image, DetectionPass pass) = 0;
    // The person in the bitmap, given the faces found on it; none when no person is
    // segmented (see PersonSegmentation.h for when a matte counts).
    virtual std::optional<PersonMatte> segmentPerson(const RgbBitmap& image,
                                                     const std::vector<FaceObservation>& faces) = 0;
};

struct FaceDetectorOptions {
    // Where the compact models lie; empty: beside the program (see FaceModels.h).
    std::filesystem::path modelFolder;
    // Where OpenCV's cascades lie; empty: Debian's opencv-data folder.
    std::filesystem::path cascadeFolder;
    // Who loads the models and ends their loads (the runtime's); null: FaceModelLoader::shared().
    // The detector keeps it alive.
    std::shared_ptr<FaceModelLoader> loader;
};

// Seconds spent in the steps of the calling thread's last detectFaces of the program's
// detector, for benchmarks.
struct DetectionTimings {
    double learned = 0;        // the learned detector's scans (fits counted below)
    double firstScan = 0;      // HOG at no more than 1024 px
    double upsampledScan = 0;  // HOG on the doubled bitmap, finer levels only (main pass)
    double tiltedScans = 0;    // HOG on the bitmap turned 45° each way (main pass)
    double cascades = 0;       // OpenCV's cascades (main pass)
    double fits = 0;           // landmark fits, verification and pupils
};
DetectionTimings lastDetectionTimings();

// The program's detector. Models load once per loader (FaceModels.h), starting when it is made; a missing model is
// one log line naming its file; without the learned models the HOG detector stands alone, and
// without the landmark model no faces are found (the matte still works).
std::shared_ptr<FaceDetector> makeFaceDetector(FaceDetectorOptions options = {});

}  // namespace zr::vision
