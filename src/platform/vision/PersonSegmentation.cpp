#include "platform/vision/PersonSegmentation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/vision/VisionError.h"
#include "platform/vision/detail/SkinColour.h"

namespace zr::vision {

namespace {

// Shares of the frame: the least foreground a matte needs, and the least skin a faceless one
// needs inside its region.
constexpr double kMinForeground = 0.03;
constexpr double kMinSkinWithoutFace = 0.20;
// A faceless frame this much skin (a crop inside a cheek) takes the skin mask as its matte.
constexpr double kAllSkin = 0.85;
// Too few skin pixels leave GrabCut without foreground seeds.
constexpr double kMinSkinSeeds = 0.03;
constexpr int kIterations = 4;
// OpenCV's own starting state of a thread's generator.
constexpr std::uint64_t kGrabCutSeed = 0xffffffff;
// Without faces, the largest solid body of skin must cover this much (coffee.png's cup rim and
// wood grain: 4 %).
constexpr double kMinSkinBody = 0.08;

cv::Mat skinMask(const cv::Mat& rgb) {
    cv::Mat mask(rgb.size(), CV_8U);
    for (int y = 0; y < rgb.rows; ++y) {
        const cv::Vec3b* row = rgb.ptr<cv::Vec3b>(y);
        std::uint8_t* out = mask.ptr<std::uint8_t>(y);
        for (int x = 0; x < rgb.cols; ++x) out[x] = detail::isStandardSkin(row[x][0], row[x][1], row[x][2]) ? 255 : 0;
    }
    return mask;
}

PersonMatte toMatte(const cv::Mat& binary) {
    cv::Mat soft;
    // A pixel of softness at this size; the analysis refines the edge along the photograph.
    cv::GaussianBlur(binary, soft, cv::Size(0, 0), 0.7);
    PersonMatte m;
    m.width = soft.cols;
    m.height = soft.rows;
    m.values.resize(std::size_t(m.width) * m.height);
    for (int y = 0; y < soft.rows; ++y)
        std::copy_n(soft.ptr<std::uint8_t>(y), soft.cols, m.values.data() + std::size_t(y) * m.width);
    return m;
}

struct FaceSeed {
    cv::Point2d centre;  // small-image pixels, y down
    double width = 0;
    std::vector<cv::Point> inner;  // face polygon when landmarks are there
};

}  // namespace

std::optional<PersonMatte> segmentPerson(const RgbBitmap& image, const std::vector<FaceObservation>& faces) {
    if (!image.data || image.width < 1 || image.height < 1 || (image.channels != 3 && image.channels != 4))
        throw VisionError("person segmentation needs an 8-bit RGB bitmap");
    try {
        const cv::Mat full(image.height, image.width, image.channels == 3 ? CV_8UC3 : CV_8UC4,
                           const_cast<std::uint8_t*>(image.data), image.rowBytes);
        const double f = std::min(1.0, double(kMatteSide) / std::max(image.width, image.height));
        const cv::Size size(std::max(1, int(std::lround(image.width * f))),
                            std::max(1, int(std::lround(image.height * f))));
        cv::Mat small, rgb;
        cv::resize(full, small, size, 0, 0, cv::INTER_AREA);
        if (image.channels == 4)
            cv::cvtColor(small, rgb, cv::COLOR_RGBA2RGB);
        else
            rgb = small;
        const cv::Mat skin = skinMask(rgb);
        const double area = double(size.area());
        const double skinShare = cv::countNonZero(skin) / area;

        // Faces in the small image, y down.
        std::vector<FaceSeed> seeds;
        for (const auto& face : faces) {
            FaceSeed s;
            s.centre = {(face.bounds.x + face.bounds.width / 2) * f,
                        (image.height - face.bounds.y - face.bounds.height / 2) * f};
            s.width = face.bounds.width * f;
            if (face.landmarks && face.landmarks->contour.size() >= 3) {
                for (const auto& p : face.landmarks->contour)
                    s.inner.emplace_back(int(p.x * f), int((image.height - p.y) * f));
                for (const auto* brow : {&face.landmarks->rightBrow, &face.landmarks->leftBrow})
                    for (auto it = brow->rbegin(); it != brow->rend(); ++it)
                        s.inner.emplace_back(int(it->x * f), int((image.height - it->y) * f));
            }
            if (s.width > 0) seeds.push_back(std::move(s));
        }

        cv::Mat mask(size, CV_8U, cv::Scalar(cv::GC_PR_BGD));
        cv::Mat priors;
        if (seeds.empty()) {
            if (skinShare >= kAllSkin) {
                cv::Mat closed;
                cv::morphologyEx(skin, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
                return toMatte(closed);
            }
            if (skinShare < kMinSkinSeeds) return std::nullopt;
            // Skin colour alone seeds only a person shown as a sizeable body of skin: scattered
            // skin-coloured things (wood grain, a cup's rim) are not one.
            cv::Mat opened, blobs, blobStats, blobCentres;
            cv::morphologyEx(skin, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
            const int count = cv::connectedComponentsWithStats(opened, blobs, blobStats, blobCentres, 8, CV_32S);
            int largest = 0;
            for (int i = 1; i < count; ++i) largest = std::max(largest, blobStats.at<int>(i, cv::CC_STAT_AREA));
            if (largest < kMinSkinBody * area) return std::nullopt;
            mask.setTo(cv::GC_PR_FGD, skin);
            cv::Mat core;
            cv::erode(skin, core, cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7}));
            mask.setTo(cv::GC_FGD, core);
        } else {
            for (const auto& s : seeds) {
                const double w = s.width;
                const cv::Point c(int(s.centre.x), int(s.centre.y));
                // Head with hair, then neck, shoulders and torso down to the frame's bottom.
                cv::ellipse(mask, cv::Point(c.x, int(c.y - 0.15 * w)), cv::Size(int(0.8 * w), int(w)), 0, 0, 360,
                            cv::Scalar(cv::GC_PR_FGD), cv::FILLED);
                std::vector<cv::Point> torso{
                    {int(c.x - 0.5 * w), int(c.y + 0.6 * w)}, {int(c.x + 0.5 * w), int(c.y + 0.6 * w)},
                    {int(c.x + 1.7 * w), int(c.y + 1.5 * w)}, {int(c.x + 2.0 * w), size.height},
                    {int(c.x - 2.0 * w), size.height},        {int(c.x - 1.7 * w), int(c.y + 1.5 * w)}};
                cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{torso}, cv::Scalar(cv::GC_PR_FGD));
            }
            priors = mask == cv::GC_PR_FGD;
            // Skin anywhere may be the person's (hands, arms).
            mask.setTo(cv::GC_PR_FGD, skin);
            // The frame's edges away from the priors are background.
            cv::Mat border(size, CV_8U, cv::Scalar(0));
            cv::rectangle(border, cv::Rect(0, 0, size.width, size.height), cv::Scalar(255), 2);
            border.setTo(0, mask == cv::GC_PR_FGD);
            mask.setTo(cv::GC_BGD, border);
            for (const auto& s : seeds) {
                if (s.inner.size() >= 3) {
                    std::vector<cv::Point> hull;
                    cv::convexHull(s.inner, hull);
                    cv::fillConvexPoly(mask, hull, cv::Scalar(cv::GC_FGD));
                } else {
                    cv::ellipse(mask, cv::Point(int(s.centre.x), int(s.centre.y)),
                                cv::Size(std::max(1, int(0.3 * s.width)), std::max(1, int(0.4 * s.width))), 0, 0, 360,
                                cv::Scalar(cv::GC_FGD), cv::FILLED);
                }
            }
        }
        if (seeds.empty()) {
            cv::Mat border(size, CV_8U, cv::Scalar(0));
            cv::rectangle(border, cv::Rect(0, 0, size.width, size.height), cv::Scalar(255), 2);
            border.setTo(0, skin);
            mask.setTo(cv::GC_BGD, border);
        }

        cv::Mat bgd, fgd;
        {
            // GrabCut seeds its colour models from the thread's random generator: started from
            // the same state each time, the matte of a photograph does not depend on what the
            // thread segmented before it (the photographs ahead of it in a batch).
            cv::RNG& random = cv::theRNG();
            const std::uint64_t before = random.state;
            random.state = kGrabCutSeed;
            try {
                cv::grabCut(rgb, mask, cv::Rect(), bgd, fgd, kIterations, cv::GC_INIT_WITH_MASK);
            } catch (...) {
                random.state = before;
                throw;
            }
            random.state = before;
        }
        cv::Mat fg = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);

        cv::Mat labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(fg, labels, stats, centroids, 8, CV_32S);
        cv::Mat keep(size, CV_8U, cv::Scalar(0));
        if (!seeds.empty()) {
            // A region holding a face must cover enough of the frame; the matte keeps it and
            // the regions lying mostly within the head and torso priors (a dark collar or a
            // helmet ring may part the head from the body).
            std::vector<bool> chosen(std::size_t(n), false);
            for (const auto& s : seeds) {
                const int x = std::clamp(int(s.centre.x), 0, size.width - 1),
                          y = std::clamp(int(s.centre.y), 0, size.height - 1);
                const int label = labels.at<int>(y, x);
                if (label > 0) chosen[std::size_t(label)] = true;
            }
            int best = 0;
            for (int i = 1; i < n; ++i)
                if (chosen[std::size_t(i)]) best = std::max(best, stats.at<int>(i, cv::CC_STAT_AREA));
            if (best < kMinForeground * area) return std::nullopt;
            std::vector<int> inPriors(std::size_t(n), 0);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    if (priors.at<std::uint8_t>(y, x)) ++inPriors[std::size_t(labels.at<int>(y, x))];
            for (int i = 1; i < n; ++i)
                if (chosen[std::size_t(i)] || inPriors[std::size_t(i)] * 2 > stats.at<int>(i, cv::CC_STAT_AREA))
                    keep.setTo(255, labels == i);
        } else {
            int best = 0;
            for (int i = 1; i < n; ++i)
                if (best == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(best, cv::CC_STAT_AREA)) best = i;
            if (best == 0 || stats.at<int>(best, cv::CC_STAT_AREA) < kMinForeground * area) return std::nullopt;
            keep.setTo(255, labels == best);
            const double skinInside = cv::countNonZero(skin & keep) / double(cv::countNonZero(keep));
            if (skinInside < kMinSkinWithoutFace) return std::nullopt;
        }
        return toMatte(keep);
    } catch (const cv::Exception& e) {
        // GrabCut throws when its seeds hold no background or no foreground: no matte.
        visionLog(std::string("person: no matte (") + e.what() + ")");
        return std::nullopt;
    }
}

}  // namespace zr::vision
