#include "platform/vision/FaceDetector.h"
#include "platform/vision/FaceModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

#include "VisionTestImages.h"
#include "platform/vision/VisionError.h"
#include "support/TempHome.h"

namespace zr::vision {
namespace {

using test::Picture;

std::shared_ptr<FaceDetector> detector() {
    static auto d = makeFaceDetector();
    return d;
}

std::vector<FaceObservation> detect(const Picture& p, DetectionPass pass = DetectionPass::Main) {
    return detector()->detectFaces(p.view(), pass);
}

struct FixtureCount {
    const char* name;
    int least;
    int most;
};

TEST(FaceDetectorTest, FindsTheFixturesFaces) {
    for (const auto& k :
         {FixtureCount{"astronaut.png", 1, 1}, FixtureCount{"astronaut_2048.jpg", 1, 1},
          FixtureCount{"grace_hopper.jpg", 1, 1}, FixtureCount{"coffee.png", 0, 0}, FixtureCount{"camera.png", 0, 1}}) {
        const auto faces = detect(test::loadPicture(test::fixture(k.name)));
        EXPECT_GE(int(faces.size()), k.least) << k.name;
        EXPECT_LE(int(faces.size()), k.most) << k.name;
        for (const auto& f : faces) {
            ASSERT_TRUE(f.landmarks.has_value()) << k.name;
            EXPECT_EQ(f.landmarks->contour.size(), 17u);
            EXPECT_EQ(f.landmarks->leftEye.size(), 6u);
            EXPECT_EQ(f.landmarks->leftBrow.size(), 8u);
            EXPECT_EQ(f.landmarks->nose.size(), 6u);
            EXPECT_EQ(f.landmarks->noseCrest.size(), 4u);
            EXPECT_EQ(f.landmarks->outerLips.size(), 12u);
            EXPECT_EQ(f.landmarks->innerLips.size(), 8u);
            EXPECT_TRUE(f.landmarks->leftPupil && f.landmarks->rightPupil);
            EXPECT_GT(f.confidence, 0.0f);
            EXPECT_LE(f.confidence, 1.0f);
        }
    }
}

// Which landmark stands for each hand-marked point.
std::optional<Point> landmarkFor(const FaceRegions& r, const std::string& name) {
    static const std::map<std::string, std::pair<const std::vector<Point> FaceRegions::*, int>> table = {
        {"leftEyeOuter", {&FaceRegions::leftEye, 0}},       {"leftEyeInner", {&FaceRegions::leftEye, 3}},
        {"rightEyeInner", {&FaceRegions::rightEye, 0}},     {"rightEyeOuter", {&FaceRegions::rightEye, 3}},
        {"leftBrowOuter", {&FaceRegions::leftBrow, 0}},     {"leftBrowInner", {&FaceRegions::leftBrow, 4}},
        {"rightBrowInner", {&FaceRegions::rightBrow, 0}},   {"rightBrowOuter", {&FaceRegions::rightBrow, 4}},
        {"noseTip", {&FaceRegions::noseCrest, 3}},          {"leftNostrilWing", {&FaceRegions::nose, 1}},
        {"rightNostrilWing", {&FaceRegions::nose, 5}},      {"leftMouthCorner", {&FaceRegions::outerLips, 0}},
        {"rightMouthCorner", {&FaceRegions::outerLips, 6}}, {"upperLipMid", {&FaceRegions::outerLips, 3}},
        {"lowerLipMid", {&FaceRegions::outerLips, 9}},      {"chinTip", {&FaceRegions::contour, 8}},
        {"leftJawAtEar", {&FaceRegions::contour, 0}},       {"rightJawAtEar", {&FaceRegions::contour, 16}},
    };
    if (name == "leftPupil") return r.leftPupil;
    if (name == "rightPupil") return r.rightPupil;
    const auto& [member, index] = table.at(name);
    return (r.*member).at(std::size_t(index));
}

// Against the points a person marked on each portrait: mean error at most 3 % of the face's
// width. The largest error is held to 8 %: the 68-point model puts the astronaut's outer brow
// end 6.1 % and the start of Grace Hopper's jaw line 7.3 % away from the marks, its own error
// (boxes, jitter and mirrored fits change it by tenths of a percent). An overlay (marks
// green, landmarks red) is written for a look.
TEST(FaceDetectorTest, LandmarksMatchHandMarkedPoints) {
    for (const char* name : {"astronaut.png", "astronaut_2048.jpg", "grace_hopper.jpg"}) {
        Picture picture = test::loadPicture(test::fixture(name));
        const auto faces = detect(picture);
        ASSERT_EQ(faces.size(), 1u) << name;
        const auto& face = faces[0];
        const auto marks = test::markedLandmarks(name);
        ASSERT_GE(marks.size(), 16u);  // points hidden in a picture are not marked
        double sum = 0, largest = 0;
        std::string worst;
        for (const auto& [label, yDown] : marks) {
            const auto got = landmarkFor(*face.landmarks, label);
            ASSERT_TRUE(got.has_value()) << name << " " << label;
            // Marks are pixel indices, y down; landmarks are y up with pixel centres at +0.5.
            const Point marked{yDown.x + 0.5, picture.height - (yDown.y + 0.5)};
            const double e = std::hypot(got->x - marked.x, got->y - marked.y) / face.bounds.width;
            sum += e;
            if (e > largest) {
                largest = e;
                worst = label;
            }
            test::mark(picture, marked, 0, 255, 0, picture.width > 1000 ? 8 : 2);
            test::mark(picture, *got, 255, 0, 0, picture.width > 1000 ? 8 : 2);
        }
        const auto& r = *face.landmarks;
        for (const auto* region : {&r.contour, &r.leftBrow, &r.rightBrow, &r.nose})
            test::drawPolyline(picture, *region, region != &r.contour, 255, 255, 0);
        for (const auto* region : {&r.leftEye, &r.rightEye, &r.outerLips, &r.innerLips})
            test::drawPolyline(picture, *region, true, 0, 200, 255);
        test::drawPolyline(picture,
                           {{face.bounds.x, face.bounds.y},
                            {face.bounds.x + face.bounds.width, face.bounds.y},
                            {face.bounds.x + face.bounds.width, face.bounds.y + face.bounds.height},
                            {face.bounds.x, face.bounds.y + face.bounds.height}},
                           true, 255, 0, 255);
        test::savePng(picture, test::overlayFolder() / "vision" / (std::string("landmarks_") + name + ".png"));
        const double mean = sum / double(marks.size());
        EXPECT_LE(mean, 0.03) << name;
        EXPECT_LE(largest, 0.08) << name << " worst: " << worst;
        std::printf("%s: face %.0f px, mean error %.2f %%, largest %.2f %% (%s)\n", name, face.bounds.width, 100 * mean,
                    100 * largest, worst.c_str());
    }
}

// A face about 48 px wide on a 2000-px canvas needs the upsampled scan; the retry passes
// skip it.
TEST(FaceDetectorTest, FindsAFace48PixelsWide) {
    const Picture astronaut = test::loadPicture(test::fixture("astronaut.png"));
    const auto full = detect(astronaut);
    ASSERT_EQ(full.size(), 1u);
    Picture page = test::canvas(2000, 2000, 200, 200, 196);
    test::paste(page, test::scaled(astronaut, 48.0 / full[0].bounds.width), 900, 700);
    const auto faces = detect(page);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_NEAR(faces[0].bounds.width, 48, 8);
    EXPECT_TRUE(detect(page, DetectionPass::Padded).empty());
}

TEST(FaceDetectorTest, ConcurrentDetectionsAgree) {
    const Picture grace = test::loadPicture(test::fixture("grace_hopper.jpg"));
    const auto reference = detect(grace);
    ASSERT_EQ(reference.size(), 1u);
    std::vector<std::vector<FaceObservation>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = detect(grace); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, reference);
}

std::mutex logLock;
std::vector<std::string> logged;
void keepLine(const std::string& line) {
    std::lock_guard guard(logLock);
    logged.push_back(line);
}

TEST(FaceDetectorTest, MissingModelsFindNoFacesAndSayWhy) {
    zr::test::TempDir empty;
    setVisionLogSink(&keepLine);
    auto blind = makeFaceDetector({empty.path(), empty.path(), nullptr});
    const Picture grace = test::loadPicture(test::fixture("grace_hopper.jpg"));
    EXPECT_TRUE(blind->detectFaces(grace.view(), DetectionPass::Main).empty());
    setVisionLogSink(nullptr);
    std::lock_guard guard(logLock);
    bool saidModel = false;
    for (const auto& l : logged) saidModel = saidModel || l.find("no landmark model") != std::string::npos;
    EXPECT_TRUE(saidModel);
    // A bitmap it cannot read is refused, not guessed at.
    EXPECT_THROW(blind->detectFaces(RgbBitmap{}, DetectionPass::Main), VisionError);
}

// Without the learned models the line says which file is missing, and the HOG detector still
// finds the face.
TEST(FaceDetectorTest, MissingLearnedModelsLeaveTheHogDetector) {
    zr::test::TempDir folder;
    for (const auto& entry : std::filesystem::directory_iterator(defaultModelFolder()))
        if (entry.path().extension() == ".zrm")
            std::filesystem::copy_file(entry.path(), folder.path() / entry.path().filename());
    {
        std::lock_guard guard(logLock);
        logged.clear();
    }
    setVisionLogSink(&keepLine);
    auto hogOnly = makeFaceDetector({folder.path(), {}, std::make_shared<FaceModelLoader>()});
    const Picture grace = test::loadPicture(test::fixture("grace_hopper.jpg"));
    EXPECT_EQ(hogOnly->detectFaces(grace.view(), DetectionPass::Main).size(), 1u);
    setVisionLogSink(nullptr);
    std::lock_guard guard(logLock);
    bool named = false;
    for (const auto& l : logged) named = named || l.find(".onnx") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST(FaceDetectorTest, FinishingTheLoadsLeavesNoneRunning) {
    // The process waits for them before it ends: a load left running would call into libraries
    // whose statics are being torn down.
    zr::test::TempDir folder;
    FaceModelLoader loader;
    loader.preload(folder.path(), folder.path());
    loader.preload();
    loader.finish();
    EXPECT_EQ(loader.running(), 0);
    EXPECT_FALSE(loader.loadTimes(folder.path(), folder.path()).loaded);
}

}  // namespace
}  // namespace zr::vision
