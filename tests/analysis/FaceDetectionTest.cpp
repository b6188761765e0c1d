#include "analysis/FaceDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "AnalysisTestImages.h"
#include "analysis/FaceFrame.h"
#include "analysis/FaceMasks.h"
#include "engine/DavurodEngine.h"
#include "engine/EngineLog.h"
#include "platform/vision/FakeFaceDetector.h"
#include "support/TestKernelSource.h"

namespace zr::analysis {
namespace {

using vision::DetectionPass;
using vision::FaceObservation;
using vision::FakeFaceDetector;

engine::DavurodEngine& testEngine() {
    static engine::DavurodEngine e(engine::test::makeTestKernelSource());
    return e;
}

imaging::Image grey(double w, double h) { return imaging::Image::constant(0.2f, 0.2f, 0.2f, 1).cropped({0, 0, w, h}); }

FaceObservation observed(double x, double y, double w) {
    FaceObservation o;
    o.bounds = {x, y, w, w};
    o.confidence = 0.8f;
    return o;
}

TEST(FaceDetectionTest, DetectionSize) {
    const auto a = detectionSize(1500, 1000);
    EXPECT_EQ(a.width, 1500);
    EXPECT_EQ(a.height, 1000);
    EXPECT_EQ(a.scale, 1);
    const auto b = detectionSize(4096, 3072);
    EXPECT_EQ(b.width, 2048);
    EXPECT_EQ(b.height, 1536);
    EXPECT_EQ(b.scale, 0.5);
}

// Every detection pixel is the area-weighted mean of the source pixels it covers, encoded in
// sRGB: checked against a plain reference on noise (a wrong or stale source row moves a mean
// by many codes), for reductions by whole and by fractional steps, several bands tall, and an
// extent away from the origin.
TEST(FaceDetectionTest, DetectionBitmapIsTheAreaMeanOfEachPixel) {
    struct Case {
        int srcW, srcH, w, h;
        double x, y;
    };
    const Case cases[] = {
        {96, 150, 32, 50, 0, 0},     // whole steps of 3
        {97, 157, 30, 43, 0, 0},     // fractional steps, rows shared by neighbours
        {61, 200, 61, 57, 0, 0},     // columns kept, rows reduced by 3.5
        {40, 45, 40, 45, 0, 0},      // nothing reduced
        {83, 131, 25, 37, 17, -9},  // away from the origin
    };
    auto level = [](int x, int r, int c) {
        const unsigned v = unsigned(x) * 73856093u ^ unsigned(r) * 19349663u ^ unsigned(c + 1) * 83492791u;
        return float((v * 2654435761u) >> 8) / float(1u << 24);
    };
    auto encode = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.srcW << " x " << k.srcH << " to " << k.w << " x " << k.h);
        std::vector<float> values(std::size_t(k.srcW) * k.srcH * 4);
        for (int r = 0; r < k.srcH; ++r)  // row 0 at the top
            for (int x = 0; x < k.srcW; ++x)
                for (int c = 0; c < 4; ++c) values[(std::size_t(r) * k.srcW + x) * 4 + c] = c == 3 ? 1 : level(x, r, c);
        const auto image = imaging::Image::fromRGBAf(values, k.srcW, k.srcH).translated(k.x, k.y);
        const auto bitmap = renderDetectionBitmap(image, testEngine(), k.w, k.h);
        ASSERT_TRUE(bitmap.has_value());
        ASSERT_EQ(bitmap->rgb.size(), std::size_t(k.w) * k.h * 3);
        const double fx = double(k.srcW) / k.w, fy = double(k.srcH) / k.h;
        int worst = 0;
        for (int j = 0; j < k.h; ++j)
            for (int i = 0; i < k.w; ++i)
                for (int c = 0; c < 3; ++c) {
                    double sum = 0, area = 0;
                    for (int r = int(j * fy); r < k.srcH && r < (j + 1) * fy; ++r)
                        for (int x = int(i * fx); x < k.srcW && x < (i + 1) * fx; ++x) {
                            const double a = (std::min<double>(r + 1, (j + 1) * fy) - std::max<double>(r, j * fy)) *
                                             (std::min<double>(x + 1, (i + 1) * fx) - std::max<double>(x, i * fx));
                            sum += a * level(x, r, c);
                            area += a;
                        }
                    const int got = bitmap->rgb[(std::size_t(j) * k.w + i) * 3 + c];
                    worst = std::max(worst, int(std::ceil(std::abs(got - encode(sum / area)) - 0.5)));
                }
        EXPECT_LE(worst, 1);
    }
}

TEST(FaceDetectionTest, FacesComeBackInThePhotographsPixels) {
    FakeFaceDetector fake;
    fake.faces[DetectionPass::Main] = {observed(100, 200, 50)};
    const auto r = detectFaces(grey(4096, 3072), testEngine(), fake);
    ASSERT_EQ(r.faces.size(), 1u);
    EXPECT_EQ(r.faces[0].bounds, imaging::Rect(200, 400, 100, 100));
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls()[0].width, 2048);
    EXPECT_EQ(fake.calls()[0].height, 1536);
    EXPECT_FALSE(r.personMask.has_value());
}

TEST(FaceDetectionTest, NarrowFacesDropAndEqualWidthsKeepTheirOrder) {
    FakeFaceDetector fake;
    FaceObservation narrow = observed(10, 10, 23.9), least = observed(100, 10, 24), a = observed(200, 10, 40),
                    b = observed(300, 10, 40), wide = observed(400, 10, 60);
    a.confidence = 0.1f;
    b.confidence = 0.2f;
    fake.faces[DetectionPass::Main] = {narrow, least, a, b, wide};
    const auto r = detectFaces(grey(800, 600), testEngine(), fake);
    ASSERT_EQ(r.faces.size(), 4u);
    EXPECT_EQ(r.faces[0].bounds.width, 60);
    EXPECT_FLOAT_EQ(r.faces[1].confidence, 0.1f);
    EXPECT_FLOAT_EQ(r.faces[2].confidence, 0.2f);
    EXPECT_EQ(r.faces[3].bounds.width, 24);
    EXPECT_TRUE(r.faces[3].contour.empty());  // retained without landmarks
}

TEST(FaceDetectionTest, PaddedPassWhenTheMainFindsNothing) {
    FakeFaceDetector fake;
    // 1000 × 800 at s = 1: margin 250, the padded bitmap 1500 × 1300.
    fake.faces[DetectionPass::Padded] = {observed(260, 300, 80)};
    fake.matte = vision::PersonMatte{2, 8, {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}};
    const auto r = detectFaces(grey(1000, 800), testEngine(), fake);
    ASSERT_EQ(r.faces.size(), 1u);
    EXPECT_EQ(r.faces[0].bounds, imaging::Rect(10, 50, 80, 80));
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].pass, DetectionPass::Padded);
    EXPECT_EQ(calls[1].width, 1500);
    EXPECT_EQ(calls[1].height, 1300);
    // The person comes from the main bitmap, stretched over the photograph.
    ASSERT_EQ(fake.segmentSizes().size(), 1u);
    EXPECT_EQ(fake.segmentSizes()[0], std::make_pair(1000, 800));
    ASSERT_TRUE(r.personMask.has_value());
    EXPECT_EQ(r.personMask->extent(), imaging::Rect(0, 0, 1000, 800));
    const auto m = test::readGrey(*r.personMask, 1000, 800);
    EXPECT_NEAR(m.at(500, 700), 1, 1e-6);  // the matte's top row is the top of the photograph
    EXPECT_NEAR(m.at(500, 100), 0, 1e-6);
}

TEST(FaceDetectionTest, TurnedPassesStopAtTheFirstFind) {
    FakeFaceDetector fake;
    // 600 × 400: the turned bitmap is 400 × 600; a face there at (100, 200, 50) maps back by
    // (x, y) → (−y + 400 … ): the first try's mapping (0, −1, 1, 0, 0, H).
    fake.faces[DetectionPass::Turned] = {observed(100, 200, 50)};
    const auto r = detectFaces(grey(600, 400), testEngine(), fake);
    ASSERT_EQ(r.faces.size(), 1u);
    EXPECT_EQ(r.faces[0].bounds, imaging::Rect(200, 250, 50, 50));
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].pass, DetectionPass::Turned);
    EXPECT_EQ(calls[2].width, 400);
    EXPECT_EQ(calls[2].height, 600);
}

TEST(FaceDetectionTest, FailuresEndInFewerResults) {
    FakeFaceDetector fake;
    fake.failing[DetectionPass::Main] = true;
    fake.faces[DetectionPass::Padded] = {observed(260, 300, 80)};
    fake.matteFails = true;
    const auto r = detectFaces(grey(1000, 800), testEngine(), fake);
    EXPECT_EQ(r.faces.size(), 1u);  // the padded pass still ran
    EXPECT_FALSE(r.personMask.has_value());
    // Both failures went to the engine log.
    const auto log = engine::recentLog();
    auto logged = [&](const std::string& text) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("faces: detection failed: planted detection failure"));
    EXPECT_TRUE(logged("person: segmentation failed: planted segmentation failure"));
    FakeFaceDetector nothing;
    const auto n = detectFaces(imaging::Image(), testEngine(), nothing);
    EXPECT_TRUE(n.faces.empty());
    EXPECT_TRUE(nothing.calls().empty());
    const auto none = detectFaces(grey(300, 200), testEngine(), nothing);
    EXPECT_EQ(nothing.calls().size(), 4u);  // main, padded, both turns
}

// ---- With the program's detector.

vision::test::Picture fixturePicture(const char* name) {
    return vision::test::loadPicture(vision::test::fixture(name));
}

TEST(FaceDetectionTest, FixturePortraits) {
    const auto astronaut = detectFaces(test::photoImage(fixturePicture("astronaut.png")), testEngine());
    ASSERT_EQ(astronaut.faces.size(), 1u);
    EXPECT_NEAR(astronaut.faces[0].bounds.midX(), 225, 10);
    EXPECT_NEAR(astronaut.faces[0].bounds.midY(), 512 - 135, 12);
    ASSERT_TRUE(astronaut.personMask.has_value());
    const auto matte = test::readGrey(*astronaut.personMask, 512, 512);
    EXPECT_GT(matte.at(225, 512 - 120), 0.9f);  // the face
    EXPECT_LT(matte.at(128, 512 - 90), 0.1f);   // the wall
    const auto coffee = detectFaces(test::photoImage(fixturePicture("coffee.png")), testEngine());
    EXPECT_TRUE(coffee.faces.empty());
    EXPECT_FALSE(coffee.personMask.has_value());
}

// The astronaut turned a quarter either way is found, at her face in the turned photograph
// (the learned detector's turned scans reach her on the main pass).
TEST(FaceDetectionTest, TurnedPortraitsAreFound) {
    const auto upright = fixturePicture("astronaut.png");
    for (int turn : {1, -1}) {
        const auto picture = vision::test::turned(upright, turn);
        const auto r = detectFaces(test::photoImage(picture), testEngine());
        ASSERT_EQ(r.faces.size(), 1u) << turn;
        // Upright the face's centre is about (225, 135) from the top left.
        // Anticlockwise (x, y) → (y, 511 − x), clockwise (x, y) → (511 − y, x), from the top left.
        const double ex = turn > 0 ? 135 : 512 - 135, ey = turn > 0 ? 512 - 225 : 225;
        EXPECT_NEAR(r.faces[0].bounds.midX(), ex, 15) << turn;
        EXPECT_NEAR(512 - r.faces[0].bounds.midY(), ey, 15) << turn;
        // The eyes are mapped back too: the face's up axis points to the picture's side.
        const auto frame = r.faces[0].computeFrame();
        EXPECT_NEAR(frame.up.x, turn > 0 ? -1 : 1, 0.3) << turn;
    }
}

TEST(FaceDetectionTest, FaceCutByTheEdgeIsFound) {
    // The top edge runs through her eyes: brows and forehead are cut off.
    const auto picture = vision::test::cropped(fixturePicture("astronaut.png"), 170, 100, 310, 300);
    const auto r = detectFaces(test::photoImage(picture), testEngine());
    ASSERT_EQ(r.faces.size(), 1u);
    EXPECT_GT(r.faces[0].bounds.maxY(), 300);  // the face reaches past the top
}

TEST(FaceDetectionTest, TwoFacesWidestFirst) {
    const auto astronaut = fixturePicture("astronaut.png"), grace = fixturePicture("grace_hopper.jpg");
    auto both = vision::test::canvas(1024, 600, 90, 90, 100);
    vision::test::paste(both, astronaut, 0, 44);
    vision::test::paste(both, grace, 512, 0);
    const auto r = detectFaces(test::photoImage(both), testEngine());
    ASSERT_EQ(r.faces.size(), 2u);
    EXPECT_GT(r.faces[0].bounds.minX(), 512);  // Grace Hopper's face is the wider
    EXPECT_LT(r.faces[1].bounds.maxX(), 512);
    const auto ellipses = faceEllipses(r.faces);
    EXPECT_EQ(ellipses[0].shrink, 0);
    EXPECT_NEAR(ellipses[1].shrink, 1 - r.faces[1].bounds.width / r.faces[0].bounds.width, 1e-12);
    EXPECT_GT(ellipses[1].shrink, 0.3);
}

TEST(FaceDetectionTest, TwoThreadsFindTheSameFaces) {
    const auto image = test::photoImage(fixturePicture("grace_hopper.jpg"));
    FaceDetection a, b;
    std::thread ta([&] { a = detectFaces(image, testEngine()); });
    std::thread tb([&] { b = detectFaces(image, testEngine()); });
    ta.join();
    tb.join();
    ASSERT_EQ(a.faces.size(), 1u);
    EXPECT_EQ(a.faces, b.faces);
}

// For a person to look at: the astronaut's landmarks and masks over the photograph, written
// under the build folder.
TEST(FaceDetectionTest, OverlayOfLandmarksAndMasks) {
    auto picture = vision::test::loadPicture(vision::test::fixture("astronaut_2048.jpg"));
    const auto r = detectFaces(test::photoImage(picture), testEngine());
    ASSERT_EQ(r.faces.size(), 1u);
    const auto masks = FaceMasks::build(r.faces, picture.width, picture.height);
    ASSERT_TRUE(masks.has_value());
    struct Layer {
        const imaging::Image* image;
        std::uint8_t r, g, b;
    };
    for (const Layer& l :
         {Layer{&masks->faceZone, 0, 160, 0}, Layer{&masks->exclusion, 255, 0, 0}, Layer{&masks->underEye, 0, 0, 255},
          Layer{&masks->mouth, 255, 0, 255}, Layer{&masks->sclera, 255, 255, 255}, Layer{&masks->iris, 0, 255, 255},
          Layer{&masks->hairline, 255, 200, 0}}) {
        const auto g = test::readGrey(*l.image, picture.width, picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const float a = 0.45f * g.at(x, picture.height - 1 - y);
                auto* px = picture.at(x, y);
                px[0] = std::uint8_t(px[0] * (1 - a) + l.r * a);
                px[1] = std::uint8_t(px[1] * (1 - a) + l.g * a);
                px[2] = std::uint8_t(px[2] * (1 - a) + l.b * a);
            }
    }
    const auto& f = r.faces[0];
    std::vector<vision::Point> pts;
    for (const auto* region :
         {&f.contour, &f.leftEye, &f.rightEye, &f.leftBrow, &f.rightBrow, &f.nose, &f.outerLips, &f.innerLips})
        for (const auto& p : *region) vision::test::mark(picture, {p.x, p.y}, 255, 255, 0, 6);
    vision::test::savePng(picture, vision::test::overlayFolder() / "analysis" / "masks_astronaut_2048.png");
}

}  // namespace
}  // namespace zr::analysis
