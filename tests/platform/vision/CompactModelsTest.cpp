/*
 * Checks the packed detector and landmark predictor against dlib's own models on fixture
 * portraits, then gives the readers files they must refuse. Each comparison loads the packed model
 * from the default model folder, turns one picture into a grey OpenCV image and runs both versions
 * on the same dlib view of it. The detector has to agree on every box and score, while the
 * predictor may drift by a pixel. The refusal cases write their broken files into a temporary
 * folder and expect a VisionError.
 */
#include "platform/vision/detail/CompactModels.h"

#include <dlib/opencv/cv_image.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <fstream>

#include "VisionTestImages.h"
#include "platform/vision/FaceModels.h"
#include "platform/vision/VisionError.h"
#include "support/TempHome.h"

namespace zr::vision {
namespace {

cv::Mat greyOf(const test::Picture& p) {
    // The header borrows the picture's pixels, and the const_cast only satisfies OpenCV's
    // constructor. cvtColor allocates grey separately, so the result stays valid after p is gone.
    cv::Mat rgb(p.height, p.width, CV_8UC3, const_cast<std::uint8_t*>(p.rgb.data())), grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    return grey;
}

// The packed detector is dlib's own: the same boxes and scores on a portrait.
TEST(CompactModelsTest, DetectorFindsWhatDlibsOwnFinds) {
    const auto packed = detail::readCompactDetector(defaultModelFolder() / detail::kDetectorFileName);
    auto original = dlib::get_frontal_face_detector();
    const cv::Mat grey = greyOf(test::loadPicture(test::fixture("astronaut.png")));
    dlib::cv_image<unsigned char> view(grey);
    std::vector<dlib::rect_detection> a, b;
    // dlib's detector call is not const, so the const model has to be copied before it can run.
    auto packedCopy = packed;
    // A threshold below dlib's default of 0 also admits weaker detections, which gives the
    // comparison more to work on.
    packedCopy(view, a, -0.5);
    original(view, b, -0.5);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].rect, b[i].rect);
        EXPECT_DOUBLE_EQ(a[i].detection_confidence, b[i].detection_confidence);
    }
}

// The packed predictor fits the same 68 points as the model read by dlib's deserialiser.
TEST(CompactModelsTest, PredictorFitsWhatDlibsOwnFits) {
    const auto packed = detail::readCompactPredictor(defaultModelFolder() / detail::kPredictorFileName);
    dlib::shape_predictor original;
    dlib::deserialize("/usr/share/dlib/shape_predictor_68_face_landmarks.dat") >> original;
    const cv::Mat grey = greyOf(test::loadPicture(test::fixture("grace_hopper.jpg")));
    dlib::cv_image<unsigned char> view(grey);
    const dlib::rectangle box(180, 160, 340, 320);
    const auto a = packed(view, box), b = original(view, box);
    ASSERT_EQ(a.num_parts(), 68u);
    int differing = 0;
    for (unsigned long i = 0; i < 68; ++i) {
        // The two axis differences are summed: one pixel sideways passes, one pixel diagonally
        // gives 2 and fails.
        EXPECT_LE(std::abs(a.part(i).x() - b.part(i).x()) + std::abs(a.part(i).y() - b.part(i).y()), 1);
        differing += a.part(i) != b.part(i);
    }
    EXPECT_LE(differing, 2);  // feature offsets are rebuilt in float: a rounding may differ
}

TEST(CompactModelsTest, DamagedFilesAreRefused) {
    zr::test::TempDir home;
    const auto folder = home.path();
    const auto good = defaultModelFolder() / detail::kPredictorFileName;
    // Missing, foreign, and cut short.
    EXPECT_THROW(detail::readCompactPredictor(folder / "none.zrm"), VisionError);
    { std::ofstream(folder / "foreign.zrm") << "not a model at all"; }
    EXPECT_THROW(detail::readCompactPredictor(folder / "foreign.zrm"), VisionError);
    EXPECT_THROW(detail::readCompactDetector(folder / "foreign.zrm"), VisionError);
    {
        std::ifstream in(good, std::ios::binary);
        std::vector<char> head(200000);
        in.read(head.data(), std::streamsize(head.size()));
        // The opening bytes are genuine, so the reader gets past the start before the data runs
        // out. The temporary stream closes at the end of this statement, which flushes the file
        // before it is read back.
        std::ofstream(folder / "short.zrm", std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    EXPECT_THROW(detail::readCompactPredictor(folder / "short.zrm"), VisionError);
}

}  // namespace
}  // namespace zr::vision
