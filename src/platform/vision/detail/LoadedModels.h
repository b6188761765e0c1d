#pragma once
// The process's loaded face models, shared read-only by every detector.
#include <opencv2/objdetect.hpp>

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/vision/FaceModels.h"
#include "platform/vision/detail/CompactModels.h"

namespace zr::vision::detail {

struct LoadedModels {
    std::unique_ptr<HogDetector> detector;  // null when its file is missing or corrupt
    std::unique_ptr<dlib::shape_predictor> predictor;
    // OpenCV's cascades are not safe for concurrent use: one lock for both.
    std::unique_ptr<cv::CascadeClassifier> frontal;
    std::unique_ptr<cv::CascadeClassifier> profile;
    mutable std::mutex cascadeLock;
    FaceModelLoadTimes times;

    bool canDetect() const { return detector && predictor; }
};

}  // namespace zr::vision::detail
