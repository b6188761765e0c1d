// The learned detector's decoding and its models, apart from the landmark fits.
#include "platform/vision/detail/LearnedFaces.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "VisionTestImages.h"
#include "platform/vision/FaceModels.h"
#include "platform/vision/VisionError.h"
#include "support/TempHome.h"

namespace zr::vision::detail {
namespace {

TEST(LearnedFacesTest, AnchorsFollowTheModelsTwoGrids) {
    // Anchors run row by row, with two in a row for each cell of the 16 × 16 grid, then six for
    // each cell of the 8 × 8 grid. Each sits at its cell's centre as a fraction of the input.
    // Index 518 is 6 past the first grid's 512, so it belongs to the second cell of the coarse
    // grid: x = 1.5 / 8 = 3/16, y = 0.5 / 8 = 1/16.
    const auto anchors = blazeFaceAnchors();
    ASSERT_EQ(anchors.size(), 896u);  // 16 × 16 × 2 + 8 × 8 × 6
    struct Case {
        std::size_t index;
        float x, y;
    };
    for (const auto& c : {Case{0, 1 / 32.f, 1 / 32.f}, Case{1, 1 / 32.f, 1 / 32.f}, Case{2, 3 / 32.f, 1 / 32.f},
                          Case{32, 1 / 32.f, 3 / 32.f}, Case{511, 31 / 32.f, 31 / 32.f},
                          Case{512, 1 / 16.f, 1 / 16.f}, Case{517, 1 / 16.f, 1 / 16.f},
                          Case{518, 3 / 16.f, 1 / 16.f}, Case{895, 15 / 16.f, 15 / 16.f}}) {
        EXPECT_FLOAT_EQ(anchors[c.index].x, c.x) << c.index;
        EXPECT_FLOAT_EQ(anchors[c.index].y, c.y) << c.index;
    }
}

TEST(LearnedFacesTest, DecodingPlacesBoxAndKeypointsAtTheirAnchor) {
    // Scores are raw values that go through a sigmoid, so -10 is practically zero and silences
    // every anchor not set below. Each anchor owns 16 floats: four for the box, then an x, y pair
    // for each of six keypoints.
    std::vector<float> scores(896, -10.f), boxes(896 * 16, 0.f);
    // Anchor 518 sits at (3/16, 1/16) of the input: (48, 16) at 256 px.
    scores[518] = 2.f;
    float* b = &boxes[518 * 16];
    // Centre offset from the anchor, then width and height, in input pixels. The centre lands at
    // (52, 14) and the corner at (32, -11), so a box reaching past the input's edge is expected
    // back unclipped.
    b[0] = 4, b[1] = -2, b[2] = 40, b[3] = 50;
    for (int k = 0; k < 6; ++k) b[4 + 2 * k] = float(k), b[5 + 2 * k] = float(-k);
    // A score just under the threshold is dropped.
    scores[0] = -0.1f;
    // The threshold applies after the sigmoid: -0.1 becomes about 0.475 and falls below 0.5, while
    // 2 becomes about 0.88.
    const auto faces = decodeBlazeFace(scores.data(), boxes.data(), 256, 0.5);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(faces[0].score, 1 / (1 + std::exp(-2.0)), 1e-6);
    EXPECT_NEAR(faces[0].box.x, 48 + 4 - 20, 1e-4);
    EXPECT_NEAR(faces[0].box.y, 16 - 2 - 25, 1e-4);
    EXPECT_NEAR(faces[0].box.width, 40, 1e-4);
    EXPECT_NEAR(faces[0].box.height, 50, 1e-4);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(faces[0].keypoints[std::size_t(k)].x, 48 + k, 1e-4) << k;
        EXPECT_NEAR(faces[0].keypoints[std::size_t(k)].y, 16 - k, 1e-4) << k;
    }
}

TEST(LearnedFacesTest, OverlappingDetectionsBlendIntoTheBestOnes) {
    auto face = [](double x, double score) {
        LearnedFace f;
        f.box = {x, 0, 100, 100};
        f.keypoints.fill({x + 50, 50});
        f.score = score;
        return f;
    };
    // The input is deliberately out of score order. The boxes at 0 and 10 share 90 of 110 columns,
    // an overlap of about 0.82, and blend to x = 6 / 1.5 = 4; the one at 500 touches neither.
    const auto kept = suppressOverlaps({face(10, 0.6), face(0, 0.9), face(500, 0.7)});
    ASSERT_EQ(kept.size(), 2u);
    // Best first; the overlapping pair blended by score, keeping the better score.
    EXPECT_DOUBLE_EQ(kept[0].score, 0.9);
    EXPECT_NEAR(kept[0].box.x, (0 * 0.9 + 10 * 0.6) / 1.5, 1e-9);
    EXPECT_NEAR(kept[0].keypoints[0].x, 50 + (0 * 0.9 + 10 * 0.6) / 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(kept[1].score, 0.7);
    EXPECT_DOUBLE_EQ(kept[1].box.x, 500);
}

TEST(LearnedFacesTest, AModelThatCannotLoadNamesItsFile) {
    zr::test::TempDir folder;
    // This file is never created, while the next one exists with unusable content, so both a
    // failed open and a failed parse are covered.
    const auto missing = folder.path() / kBackModelFileName;
    const auto garbage = folder.path() / kFrontModelFileName;
    std::ofstream(garbage) << "not a model";
    for (const auto& file : {missing, garbage}) {
        try {
            // Construction itself has to throw; reaching the next line means a bad file was
            // accepted.
            LearnedFaceModel model(file, 256);
            ADD_FAILURE() << file;
        } catch (const VisionError& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

// Both models on a portrait shrunk into their input: one face, the eyes level, left of picture
// first, above the nose above the mouth, all inside the box.
TEST(LearnedFacesTest, BothModelsFindTheFaceAndItsFeatures) {
    const auto grace = test::loadPicture(test::fixture("grace_hopper.jpg"));
    const cv::Mat rgb(grace.height, grace.width, CV_8UC3, const_cast<std::uint8_t*>(grace.rgb.data()));
    // The side paired with each file is the square input size that model is run at.
    for (const auto& [name, side] : {std::pair{kFrontModelFileName, 128}, std::pair{kBackModelFileName, 256}}) {
        const LearnedFaceModel model(defaultModelFolder() / name, side);
        cv::Mat square(side, side, CV_8UC3, cv::Scalar::all(128)), small;
        // The longer side sets the scale, so the whole portrait fits: for 512 × 600 and a side of
        // 256, s is about 0.427 and the shrunk picture is 218 × 256.
        const double s = double(side) / std::max(grace.width, grace.height);
        cv::resize(rgb, small, cv::Size(), s, s, cv::INTER_AREA);
        // Placed at the top left, with grey filling the rest, so dividing by s alone leads back to
        // portrait pixels without an offset.
        small.copyTo(square(cv::Rect(0, 0, small.cols, small.rows)));
        // Neighbouring anchors can fire on the same face, so the raw detections are merged before
        // they are counted.
        const auto faces = suppressOverlaps(model.detect(square, 0.5));
        ASSERT_EQ(faces.size(), 1u) << name;
        const auto& f = faces[0];
        EXPECT_GT(f.score, 0.8) << name;
        const auto &l = f.keypoints[LeftEye], &r = f.keypoints[RightEye], &n = f.keypoints[NoseTip],
                   &m = f.keypoints[Mouth];
        EXPECT_LT(l.x, r.x) << name;
        // The tolerance grows with the distance between the eyes, so it means the same at both
        // input sizes.
        EXPECT_NEAR(l.y, r.y, 0.1 * (r.x - l.x)) << name;
        EXPECT_LT((l.y + r.y) / 2, n.y) << name;
        EXPECT_LT(n.y, m.y) << name;
        for (const auto& p : {l, r, n, m}) EXPECT_TRUE(f.box.contains(p)) << name;
        // Grace Hopper's face is about 216 px wide in the 512 × 600 portrait.
        EXPECT_NEAR(f.box.width / s, 216, 60) << name;
    }
}

}  // namespace
}  // namespace zr::vision::detail
