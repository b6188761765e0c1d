/*
 * Turns a square RGB bitmap into scored face boxes with six keypoints each. detect() scales the
 * pixels, runs the network, tells its four outputs apart by shape and joins them into one score
 * array and one box array. decodeBlazeFace() then adds the offsets to the centres from
 * blazeFaceAnchors(); a single index links score, box and anchor, so the joined order must match
 * the anchor order. suppressOverlaps() is a separate step that detect() does not run, so one face
 * may come back several times until the caller merges the results.
 */
#include "platform/vision/detail/LearnedFaces.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/vision/VisionError.h"

namespace zr::vision::detail {

namespace {

constexpr int kAnchors = 896;

// Intersection over union: 0 for disjoint boxes, 1 for equal ones. Two 10 × 10 boxes shifted by 5
// along x share 50 of 150, which gives 1/3.
double iouOf(const cv::Rect2d& a, const cv::Rect2d& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

}  // namespace

std::vector<cv::Point2f> blazeFaceAnchors() {
    std::vector<cv::Point2f> anchors;
    anchors.reserve(kAnchors);
    // 16 × 16 × 2 = 512 centres come first, then 8 × 8 × 6 = 384. Anchors of one cell share its
    // centre: column 3 of the 16 grid gives 3.5 / 16 = 0.21875, which is 28 px of 128.
    for (const auto& [cells, perCell] : {std::pair{16, 2}, std::pair{8, 6}})
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
                for (int a = 0; a < perCell; ++a)
                    anchors.emplace_back((float(x) + 0.5f) / float(cells), (float(y) + 0.5f) / float(cells));
    return anchors;
}

std::vector<LearnedFace> decodeBlazeFace(const float* scores, const float* boxes, int side, double least) {
    static const auto anchors = blazeFaceAnchors();
    // The logit of `least`: most anchors are rejected before the exponential.
    const double leastLogit = std::log(least / (1 - least));
    std::vector<LearnedFace> out;
    for (int i = 0; i < kAnchors; ++i) {
        // The clamp keeps the exponential below finite for extreme outputs.
        const double logit = std::clamp(double(scores[i]), -100.0, 100.0);
        // The sigmoid only rises, so comparing logits picks the same anchors as comparing scores:
        // a `least` of 0.75 becomes ln 3, about 1.1.
        if (logit < leastLogit) continue;
        // Sixteen values an anchor: the centre's offset, width and height, then six x, y pairs.
        // They are already in input pixels, so only the anchor is multiplied by `side`.
        const float* b = boxes + std::ptrdiff_t(i) * 16;
        const cv::Point2d anchor(anchors[std::size_t(i)].x * side, anchors[std::size_t(i)].y * side);
        LearnedFace f;
        f.score = 1 / (1 + std::exp(-logit));
        const cv::Point2d centre = anchor + cv::Point2d(b[0], b[1]);
        f.box = cv::Rect2d(centre.x - b[2] / 2.0, centre.y - b[3] / 2.0, b[2], b[3]);
        for (int k = 0; k < 6; ++k) f.keypoints[std::size_t(k)] = anchor + cv::Point2d(b[4 + 2 * k], b[5 + 2 * k]);
        // Written as a negation so that a NaN size is dropped along with zero and negative ones.
        if (!(f.box.width > 0 && f.box.height > 0)) continue;
        out.push_back(f);
    }
    return out;
}

std::vector<LearnedFace> suppressOverlaps(std::vector<LearnedFace> faces, double iou) {
    // Best first, so each group below is led by its highest score; the stable sort keeps equal
    // scores in their incoming order, which makes the result repeatable.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const LearnedFace& a, const LearnedFace& b) { return a.score > b.score; });
    std::vector<bool> used(faces.size(), false);
    std::vector<LearnedFace> kept;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (used[i]) continue;
        // The blend weighs each overlapping detection by its score: the anchors of one face
        // agree better together than the best one alone.
        double weight = 0;
        LearnedFace blend;
        blend.box = {0, 0, 0, 0};
        blend.keypoints.fill({0, 0});
        // Starting at i puts the leading box into its own blend: its IoU with itself is 1, so the
        // weight is above zero. This relies on boxes that have an area, which decodeBlazeFace()
        // ensures.
        for (std::size_t j = i; j < faces.size(); ++j) {
            // Overlap is measured against the leading box, not the growing blend, so a chain of
            // boxes does not pull in one that misses the leader.
            if (used[j] || iouOf(faces[i].box, faces[j].box) < iou) continue;
            used[j] = true;
            const double w = faces[j].score;
            weight += w;
            blend.box.x += w * faces[j].box.x;
            blend.box.y += w * faces[j].box.y;
            blend.box.width += w * faces[j].box.width;
            blend.box.height += w * faces[j].box.height;
            for (std::size_t k = 0; k < 6; ++k) blend.keypoints[k] += w * faces[j].keypoints[k];
        }
        // Scores 0.9 and 0.6 with x at 10 and 20 give (9 + 12) / 1.5 = 14.
        blend.box = {blend.box.x / weight, blend.box.y / weight, blend.box.width / weight, blend.box.height / weight};
        for (auto& k : blend.keypoints) k /= weight;
        // The leader's score rather than a mean, which also leaves the result sorted best first.
        blend.score = faces[i].score;
        kept.push_back(blend);
    }
    return kept;
}

LearnedFaceModel::LearnedFaceModel(const std::filesystem::path& file, int side) : side_(side) {
    std::error_code ec;
    // With the error code, a path that cannot be queried counts as missing and ends in a
    // VisionError, not a filesystem exception.
    if (!std::filesystem::is_regular_file(file, ec)) throw VisionError("missing model file " + file.string());
    try {
        net_ = cv::dnn::readNetFromONNX(file.string());
        outputs_ = net_.getUnconnectedOutLayersNames();
    } catch (const cv::Exception& e) {
        throw VisionError("unreadable model file " + file.string() + ": " + e.what());
    }
    // Four outputs: scores and boxes for each of the two anchor layers.
    if (net_.empty() || outputs_.size() != 4) throw VisionError("unexpected model in " + file.string());
}

std::vector<LearnedFace> LearnedFaceModel::detect(const cv::Mat& rgb, double least) const {
    if (rgb.cols != side_ || rgb.rows != side_ || rgb.type() != CV_8UC3)
        throw VisionError("the face model needs a " + std::to_string(side_) + " px square RGB bitmap");
    cv::Mat input;
    rgb.convertTo(input, CV_32FC3, 2.0 / 255, -1);  // [−1, 1]
    const int shape[] = {1, side_, side_, 3};         // NHWC
    // This header borrows the pixels of `input` without copying them, so `input` must outlive the
    // forward pass.
    const cv::Mat blob(4, shape, CV_32F, input.data);
    std::vector<cv::Mat> raw;
    try {
        // setInput() and forward() both change the network, so the pair must run as one step;
        // otherwise two threads could mix their bitmaps.
        std::lock_guard guard(lock_);
        net_.setInput(blob);
        net_.forward(raw, outputs_);
    } catch (const cv::Exception& e) {
        throw VisionError(std::string("the face model failed: ") + e.what());
    }
    // Outputs by their shape: scores have one value an anchor, boxes sixteen; the first layer
    // has 512 anchors, the second 384.
    const float* scores[2] = {nullptr, nullptr};
    const float* boxes[2] = {nullptr, nullptr};
    for (auto& m : raw) {
        if (m.dims != 3 || !m.isContinuous() || m.type() != CV_32F) continue;
        const int layer = m.size[1] == 512 ? 0 : m.size[1] == 384 ? 1 : -1;
        if (layer < 0) continue;
        if (m.size[2] == 1) scores[layer] = m.ptr<float>();
        if (m.size[2] == 16) boxes[layer] = m.ptr<float>();
    }
    if (!scores[0] || !scores[1] || !boxes[0] || !boxes[1]) throw VisionError("the face model gave unexpected outputs");
    // The 512-anchor layer goes first, so index 512 is the first anchor of the 8 × 8 grid, as in
    // blazeFaceAnchors().
    std::vector<float> allScores(scores[0], scores[0] + 512), allBoxes(boxes[0], boxes[0] + 512 * 16);
    allScores.insert(allScores.end(), scores[1], scores[1] + 384);
    allBoxes.insert(allBoxes.end(), boxes[1], boxes[1] + 384 * 16);
    return decodeBlazeFace(allScores.data(), allBoxes.data(), side_, least);
}

}  // namespace zr::vision::detail
