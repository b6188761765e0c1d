#include "platform/vision/PersonSegmentation.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <optional>
#include <thread>

#include "VisionTestImages.h"

namespace zr::vision {
namespace {

using test::Picture;

// The matte's mean over a region given in the picture's pixels (y down).
double meanOver(const PersonMatte& m, const Picture& p, const std::vector<cv::Point>& polygon) {
    cv::Mat region = cv::Mat::zeros(p.height, p.width, CV_8U);
    cv::fillPoly(region, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255));
    cv::Mat matte(m.height, m.width, CV_8U, const_cast<std::uint8_t*>(m.values.data())), big;
    cv::resize(matte, big, region.size(), 0, 0, cv::INTER_LINEAR);
    return cv::mean(big, region)[0] / 255.0;
}

// Regions drawn by hand on astronaut.png: the person's face and hair, the suit's torso (the
// flag, the model shuttle, the helmet and the neck ring left out), and the plain wall.
const std::vector<cv::Point> kHead{{160, 60},  {190, 25},  {240, 18},  {285, 40},  {298, 90},
                                   {288, 130}, {265, 172}, {225, 184}, {185, 165}, {162, 120}};
const std::vector<cv::Point> kSuit{{60, 330}, {110, 280}, {135, 300}, {250, 300}, {280, 330}, {270, 500}, {60, 500}};
const std::vector<cv::Point> kWallLeft{{105, 10}, {150, 10}, {150, 170}, {105, 170}};
const std::vector<cv::Point> kWallRight{{305, 10}, {345, 10}, {345, 200}, {305, 200}};

TEST(PersonSegmentationTest, AstronautIsSegmentedFromTheWall) {
    Picture astronaut = test::loadPicture(test::fixture("astronaut.png"));
    // The face where the detector puts it (bitmap pixels, y up).
    FaceObservation face;
    face.bounds = {178, 512 - 180, 92, 92};
    const auto matte = segmentPerson(astronaut.view(), {face});
    ASSERT_TRUE(matte.has_value());
    EXPECT_LE(std::max(matte->width, matte->height), kMatteSide);
    const double head = meanOver(*matte, astronaut, kHead), suit = meanOver(*matte, astronaut, kSuit);
    const double wall = std::max(meanOver(*matte, astronaut, kWallLeft), meanOver(*matte, astronaut, kWallRight));
    // An overlay for a person to look at: the matte darkens the background, regions outlined.
    cv::Mat m(matte->height, matte->width, CV_8U, const_cast<std::uint8_t*>(matte->values.data())), big;
    cv::resize(m, big, cv::Size(astronaut.width, astronaut.height), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < astronaut.height; ++y)
        for (int x = 0; x < astronaut.width; ++x)
            for (int c = 0; c < 3; ++c)
                astronaut.at(x, y)[c] =
                    std::uint8_t(astronaut.at(x, y)[c] * (0.25 + 0.75 * big.at<std::uint8_t>(y, x) / 255.0));
    cv::Mat view(astronaut.height, astronaut.width, CV_8UC3, astronaut.rgb.data());
    cv::polylines(view, std::vector<std::vector<cv::Point>>{kHead, kSuit}, true, cv::Scalar(0, 255, 0));
    cv::polylines(view, std::vector<std::vector<cv::Point>>{kWallLeft, kWallRight}, true, cv::Scalar(255, 0, 0));
    test::savePng(astronaut, test::overlayFolder() / "vision" / "matte_astronaut.png");
    EXPECT_GE(head, 0.8);
    EXPECT_GE(suit, 0.8);
    EXPECT_LE(wall, 0.2);
}

// A photograph's matte is the same whatever the thread drew from its random generator before
// (another photograph segmented ahead of it in a batch, any other user of the generator).
TEST(PersonSegmentationTest, TheMatteDoesNotDependOnWhatTheThreadDidBefore) {
    const Picture astronaut = test::loadPicture(test::fixture("astronaut.png"));
    FaceObservation face;
    face.bounds = {178, 512 - 180, 92, 92};
    auto segment = [&] {
        std::optional<PersonMatte> matte;
        std::thread([&] { matte = segmentPerson(astronaut.view(), {face}); }).join();
        return matte;
    };
    const auto fresh = segment();
    ASSERT_TRUE(fresh.has_value());
    for (int draws : {1, 1000}) {
        for (int i = 0; i < draws; ++i) cv::theRNG().next();
        const auto again = segmentPerson(astronaut.view(), {face});
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->values, fresh->values) << draws;
    }
}

// A person covering less than 3 % of the frame is not delivered, face or not.
TEST(PersonSegmentationTest, SmallPersonGetsNoMatte) {
    Picture page = test::canvas(1200, 1200, 128, 128, 128);
    const Picture small = test::scaled(test::loadPicture(test::fixture("astronaut.png")), 150.0 / 512);
    test::paste(page, small, 500, 500);
    const double k = 150.0 / 512;
    FaceObservation face;
    face.bounds = {500 + 178 * k, 1200 - (500 + 180 * k), 92 * k, 92 * k};
    EXPECT_FALSE(segmentPerson(page.view(), {face}).has_value());
    // The same person filling the frame is delivered.
    FaceObservation full;
    full.bounds = {178 * k, 150 - 180 * k, 92 * k, 92 * k};
    EXPECT_TRUE(segmentPerson(small.view(), {full}).has_value());
}

TEST(PersonSegmentationTest, ObjectPhotographGetsNoMatte) {
    EXPECT_FALSE(segmentPerson(test::loadPicture(test::fixture("coffee.png")).view(), {}).has_value());
}

// A crop wholly inside a cheek, enlarged: almost all skin, so its matte comes from skin
// colour (GrabCut, with no background seed, could give none).
TEST(PersonSegmentationTest, AllSkinFrameTakesTheSkinMatte) {
    const Picture big = test::loadPicture(test::fixture("astronaut_2048.jpg"));
    const Picture cheek = test::scaled(test::cropped(big, 760, 500, 90, 70), 6);
    const auto matte = segmentPerson(cheek.view(), {});
    ASSERT_TRUE(matte.has_value());
    double sum = 0;
    for (auto v : matte->values) sum += v;
    EXPECT_GE(sum / double(matte->values.size()) / 255.0, 0.9);
}

// No face given (say the detector missed it): the skin seeds alone find the person.
TEST(PersonSegmentationTest, FacelessPortraitIsSegmentedFromSkin) {
    const Picture big = test::loadPicture(test::fixture("astronaut_2048.jpg"));
    const Picture head = test::cropped(big, 560, 120, 560, 640);
    const auto matte = segmentPerson(head.view(), {});
    ASSERT_TRUE(matte.has_value());
    // Cheeks and chin (the crop's pixels), and the wall at its top left.
    EXPECT_GE(meanOver(*matte, head, {{200, 330}, {400, 330}, {400, 560}, {200, 560}}), 0.8);
    EXPECT_LE(meanOver(*matte, head, {{0, 0}, {60, 0}, {60, 200}, {0, 200}}), 0.2);
}

TEST(PersonSegmentationTest, TinyAndOddBitmaps) {
    const Picture one = test::canvas(1, 1, 200, 150, 120);
    EXPECT_NO_THROW(segmentPerson(one.view(), {}));
    const Picture grey = test::canvas(300, 200, 128, 128, 128);
    EXPECT_FALSE(segmentPerson(grey.view(), {}).has_value());
}

}  // namespace
}  // namespace zr::vision
