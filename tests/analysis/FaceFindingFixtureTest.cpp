// Face finding on whole portraits of light and of darker skin, through the program's detector:
// slow instrumented, so in the optimised class.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "AnalysisTestImages.h"
#include "analysis/FaceDetection.h"
#include "engine/DavurodEngine.h"
#include "platform/vision/FaceDetector.h"
#include "support/TestKernelSource.h"

namespace zr::analysis {
namespace {

using vision::test::fixture;
using vision::test::loadPicture;
using vision::test::Picture;
using vision::test::rotatedOnGrey;

engine::DavurodEngine& testEngine() {
    static engine::DavurodEngine e(engine::test::makeTestKernelSource());
    return e;
}

Picture fixturePicture(const char* name) { return loadPicture(fixture(name)); }

std::vector<vision::FaceObservation> detect(const Picture& p) {
    static const auto detector = vision::makeFaceDetector();
    return detector->detectFaces(p.view(), vision::DetectionPass::Main);
}

// Every portrait of light and of darker skin, whatever the pose (lowered, tipped back or up,
// tilted, turned three-quarters, a hand at the face), at its published size and turned 30° and
// 45° either way on a grey ground: one face, where the upright face lies turned the same way,
// about as wide, its eyes turned with it. On the head tipped back with the eyes closed, and on
// the small near-profile face behind sunglasses, the landmark fit itself wanders by up to 20° of
// roll and a quarter of the width between the turns, so only where the face lies is held there.
TEST(FaceFindingTest, PortraitsUprightAndTurned) {
    struct Portrait {
        const char* name;
        bool steadyFit;
    };
    for (const auto& [name, steadyFit] :
         {Portrait{"astronaut.png", true}, Portrait{"grace_hopper.jpg", true},
          Portrait{"brown_skin_woman_glasses.jpg", true}, Portrait{"brown_skin_woman_red_hair_blue_wall.jpg", true},
          Portrait{"dark_skin_man_graffiti_wall.jpg", true}, Portrait{"dark_skin_man_hat_pale_wall.jpg", true},
          Portrait{"dark_skin_man_locs_white_wall.jpg", true},
          Portrait{"dark_skin_woman_braid_pink_wall_head_back.jpg", false},
          Portrait{"light_skin_man_head_lowered.jpg", true}, Portrait{"light_skin_woman_hand_in_hair_tilted.jpg", true},
          Portrait{"light_skin_woman_three_quarter_bob.jpg", true},
          Portrait{"light_skin_woman_tilted_sunglasses_brick_wall.jpg", false},
          Portrait{"brown_skin_woman_hat_hand_at_face.jpg", true},
          Portrait{"dark_skin_man_hat_sunglasses_head_up.jpg", true}}) {
        const auto upright = fixturePicture(name);
        const auto found = detectFaces(test::photoImage(upright), testEngine()).faces;
        ASSERT_EQ(found.size(), 1u) << name;
        // The face's centre from the top left.
        const double cx = found[0].bounds.midX(), cy = upright.height - found[0].bounds.midY();
        const double width = found[0].bounds.width;
        for (double degrees : {30.0, -30.0, 45.0, -45.0}) {
            const auto turned = rotatedOnGrey(upright, degrees);
            const auto faces = detectFaces(test::photoImage(turned), testEngine()).faces;
            ASSERT_EQ(faces.size(), 1u) << name << " " << degrees;
            // Anticlockwise by θ about the centre, y down: x' = c·dx + s·dy, y' = −s·dx + c·dy.
            const double t = degrees * M_PI / 180, c = std::cos(t), s = std::sin(t);
            const double dx = cx - upright.width / 2.0, dy = cy - upright.height / 2.0;
            const double ex = turned.width / 2.0 + c * dx + s * dy, ey = turned.height / 2.0 - s * dx + c * dy;
            EXPECT_NEAR(faces[0].bounds.midX(), ex, 0.2 * width) << name << " " << degrees;
            EXPECT_NEAR(turned.height - faces[0].bounds.midY(), ey, 0.2 * width) << name << " " << degrees;
            if (!steadyFit) continue;
            EXPECT_NEAR(faces[0].bounds.width, width, 0.25 * width) << name << " " << degrees;
            // The landmarks came back too: the eyes lie turned by the same angle.
            EXPECT_NEAR(faces[0].rollAngle(), found[0].rollAngle() + t, 0.15) << name << " " << degrees;
        }
    }
}

// Pictures without a face: a cup of coffee, walls of brick and of concrete, a grating, upright
// and turned.
TEST(FaceFindingTest, NoFaceWhereThereIsNone) {
    const auto brick = fixturePicture("light_skin_woman_tilted_sunglasses_brick_wall.jpg");
    const auto concrete = fixturePicture("dark_skin_man_hat_pale_wall.jpg");
    for (const auto& [what, picture] :
         {std::pair{"coffee", fixturePicture("coffee.png")},
          std::pair{"brick", vision::test::scaled(vision::test::cropped(brick, 162, 0, 38, 140), 3)},
          std::pair{"concrete", vision::test::cropped(concrete, 262, 0, 138, 220)},
          std::pair{"grating", vision::test::cropped(concrete, 0, 0, 105, 400)}})
        for (double degrees : {0.0, 30.0, -45.0}) {
            const auto p = degrees == 0 ? picture : rotatedOnGrey(picture, degrees);
            EXPECT_TRUE(detectFaces(test::photoImage(p), testEngine()).faces.empty()) << what << " " << degrees;
        }
}

// The same portraits exposed far darker (light scaled in linear terms) or under a veil of
// haze: the face is found where it was, about as wide. Dark faces were rejected as not skin,
// and their fits drifted where the levels were compressed.
TEST(FaceFindingTest, DarkOrFlatPhotographsKeepTheirFace) {
    struct Look {
        const char* name;
        double exposure;  // linear light scale
        double veil;      // share of the picture kept over a mid-grey haze
    };
    std::map<std::string, std::vector<vision::FaceObservation>> plainFaces;
    for (const auto& k :
         {Look{"grace_hopper.jpg", 0.05, 1}, Look{"grace_hopper.jpg", 0.02, 1}, Look{"grace_hopper.jpg", 1, 0.3},
          Look{"dark_skin_man_graffiti_wall.jpg", 0.1, 1}, Look{"dark_skin_man_graffiti_wall.jpg", 1, 0.3},
          Look{"brown_skin_woman_glasses.jpg", 0.05, 1}}) {
        Picture picture = loadPicture(fixture(k.name));
        auto [at, fresh] = plainFaces.try_emplace(k.name);
        if (fresh) at->second = detect(picture);
        const auto& plain = at->second;
        ASSERT_EQ(plain.size(), 1u) << k.name;
        for (auto& v : picture.rgb) {
            const double lit = 255 * std::pow(std::pow(v / 255.0, 2.2) * k.exposure, 1 / 2.2);
            v = std::uint8_t(std::lround(lit * k.veil + 128 * (1 - k.veil)));
        }
        const auto faces = detect(picture);
        ASSERT_EQ(faces.size(), 1u) << k.name << " " << k.exposure << " " << k.veil;
        const auto &a = plain[0].bounds, &b = faces[0].bounds;
        const double tolerance = 0.1 * a.width;
        EXPECT_NEAR(b.x + b.width / 2, a.x + a.width / 2, tolerance) << k.name << " " << k.exposure << " " << k.veil;
        EXPECT_NEAR(b.y + b.height / 2, a.y + a.height / 2, tolerance) << k.name << " " << k.exposure << " " << k.veil;
        EXPECT_NEAR(b.width, a.width, tolerance) << k.name << " " << k.exposure << " " << k.veil;
    }
}

}  // namespace
}  // namespace zr::analysis
