#pragma once
// The process's loaded face models, shared read-only by every detector.
#include <opencv2/objdetect.hpp>

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/vision/FaceModels.h"
#include "platform/vision/detail/CompactModels.h"
#include "platform/vision/detail/LearnedFaces.h"

namespace zr::vision::detail {

struct LoadedModels {
    // The learned detector, run first; null when its file is missing or unreadable.
    std::unique_ptr<LearnedFaceModel> front;  // faces filling much of the frame
    std::unique_ptr<LearnedFaceModel> back;   // smaller faces
    std::unique_ptr<HogDetector> detector;    // null when its file is missing or corrupt
    std::unique_ptr<dlib::shape_predictor> predictor;
    // OpenCV's cascades are not safe for concurrent use: one lock for both.
    std::unique_ptr<cv::CascadeClassifier> frontal;
    std::unique_ptr<cv::CascadeClassifier> profile;
    mutable std::mutex cascadeLock;
    FaceModelLoadTimes times;

    bool canDetect() const { return (detector || (front && back)) && predictor; }
    bool learned() const { return front && back; }
};

}  // namespace zr::vision::detail
