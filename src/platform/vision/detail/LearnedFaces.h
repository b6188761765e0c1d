#pragma once
// BlazeFace, MediaPipe's learned face detector, run through OpenCV's DNN module: a square RGB
// bitmap in, faces with six keypoints out. Two models: the front one (128 px) for faces that
// fill much of its input, the back one (256 px) for smaller faces.
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <array>
#include <filesystem>
#include <mutex>
#include <vector>

namespace zr::vision::detail {

inline constexpr const char* kFrontModelFileName = "face_detection_front_128x128_barracuda.onnx";
inline constexpr const char* kBackModelFileName = "face_detection_back_256x256_barracuda.onnx";

// Keypoints in the model's order: the eye on the picture's left of an upright face, the other
// eye, the nose tip, the mouth's centre, then the two ears (tragions) in the same order.
enum Keypoint { LeftEye = 0, RightEye = 1, NoseTip = 2, Mouth = 3 };

struct LearnedFace {
    cv::Rect2d box;                        // y down, in the input's pixels
    std::array<cv::Point2d, 6> keypoints;  // likewise
    double score = 0;                      // 0 … 1
};

// Anchor centres of an input of `side` pixels, normalised: a 16 × 16 grid with two anchors a
// cell, then an 8 × 8 grid with six (896 in all), the order of the model's outputs.
std::vector<cv::Point2f> blazeFaceAnchors();

// Decodes the raw outputs (scores n × 1 logits, boxes n × 16) of one input of `side` pixels;
// keeps what scores at least `least`.
std::vector<LearnedFace> decodeBlazeFace(const float* scores, const float* boxes, int side, double least);

// Weighted blend of overlapping detections, best first (MediaPipe's own suppression).
std::vector<LearnedFace> suppressOverlaps(std::vector<LearnedFace> faces, double iou = 0.3);

class LearnedFaceModel {
public:
    // VisionError naming the file when it is missing or OpenCV cannot read it.
    LearnedFaceModel(const std::filesystem::path& file, int side);
    int side() const { return side_; }
    // An RGB 8-bit bitmap of side × side pixels. Any thread: one run at a time.
    std::vector<LearnedFace> detect(const cv::Mat& rgb, double least) const;

private:
    int side_;
    mutable cv::dnn::Net net_;
    mutable std::mutex lock_;
    std::vector<cv::String> outputs_;
};

}  // namespace zr::vision::detail
