#pragma once
// The face models in the compact form made at build time: flat little-endian arrays that
// rebuild dlib's own detector and shape predictor without its stream deserialiser (which
// takes 0.8 s for the 68-point model and 0.3 s for the HOG detector here).
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <filesystem>
#include <string>

namespace zr::vision::detail {

using HogDetector = dlib::frontal_face_detector;

// Writes the models (used by the build-time packer).
void writeCompactDetector(const HogDetector& detector, const std::filesystem::path& path);
void writeCompactPredictor(const std::filesystem::path& datFile, const std::filesystem::path& path);

// Reads them back; VisionError for a missing, short or foreign file.
HogDetector readCompactDetector(const std::filesystem::path& path);
dlib::shape_predictor readCompactPredictor(const std::filesystem::path& path);

// The detector with its pyramid cut to `levels` levels (the finest first).
HogDetector withPyramidLevels(const HogDetector& detector, unsigned long levels);

inline constexpr const char* kDetectorFileName = "frontal_face_hog.zrm";
inline constexpr const char* kPredictorFileName = "face_landmarks_68.zrm";

}  // namespace zr::vision::detail
