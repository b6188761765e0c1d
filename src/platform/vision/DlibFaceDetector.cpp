// The program's face detector: the learned BlazeFace detector first; where it finds nothing,
// dlib's HOG detector and OpenCV's cascades; dlib's 68-point shape predictor fits every
// detection and a verification (geometry, skin) decides what is a face.
#include <dlib/opencv/cv_image.h>
#include <opencv2/imgproc.hpp>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include "platform/vision/FaceDetector.h"
#include "platform/vision/PersonSegmentation.h"
#include "platform/vision/VisionError.h"
#include "platform/vision/detail/LoadedModels.h"
#include "platform/vision/detail/SkinColour.h"

namespace zr::vision {

namespace {

using detail::HogDetector;
using detail::LoadedModels;

// HOG scans at no more than this long side first; its window is 80 px, so faces from about
// 80 px at that size up are found there.
constexpr int kHogSide = 1024;
constexpr double kPyramidStep = 6.0 / 5.0;  // dlib's pyramid_down<6>
// The scan for smaller faces enlarges the bitmap this much: the detector finds faces down to
// about 60 px, so faces from about 40 px of the bitmap are found (a 48-px face needs 1.2; 2
// would cost 1.8 times as much for faces of 30 px).
constexpr double kUpsample = 1.5;
constexpr int kWindow = 80;
// Rows of a pyramid level scanned by one task; neighbours overlap by more than a window.
constexpr int kBandRows = 384;
constexpr int kBandOverlap = 96;
// dlib's own threshold for the scan; verification decides what survives, and a HOG detection
// scoring under kLeastScore is not a face: on the portraits such weak ones were a cheek or a
// fold of cloth that the 68-point fit still made a face of, and the weakest real face (in
// shade, with glasses and a hand at the temple) scored 0.066.
constexpr double kHogThreshold = 0.0;
constexpr double kLeastScore = 0.03;
// The tilted pass turns the bitmap this much each way: with the upright scan (which holds
// about ±35° of roll) and the quarter turns, every roll lies within about 25° of one of them.
constexpr double kTilt = 45;
constexpr int kWebSide = 1600;
// The learned detector: what it scores under kLearnedLeast (MediaPipe's own threshold) is not
// looked at; a cup of coffee scored 0.6 and a weak, misplaced detection of a small face 0.69,
// whose fits the verification let through, while the portraits score over 0.8 at their
// best roll and tile. Above it the verification decides. Its back model finds faces down to about
// 6 % of its input on the portraits, taken as 7 % here. The tiles of the finest level reach
// faces of kSmallestFace px (a face of 80 px in a 6000 px photograph is 27 px at the largest
// detection size, 2048); each level's tiles overlap by a face of the coarser level's smallest.
// At most kMostLearned detections of a scan are fitted (each costs 18 fits).
constexpr double kLearnedLeast = 0.75;
constexpr double kLearnedSmallest = 0.07;
constexpr double kLevelStep = 2.5;
constexpr int kSmallestFace = 24;
constexpr std::size_t kMostLearned = 4;
// A face rolled further than this is fitted on a copy turned upright: the 68-point model
// brings its eyes out level beyond about this much.
constexpr double kUprightRoll = 15;
// The learned detector holds about ±45° of roll; a copy turned this much either way reaches
// further. It runs on no more than kTurnedSide px.
constexpr double kLearnedTurn = 60;
constexpr int kTurnedSide = 1024;

thread_local DetectionTimings timings;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Candidate {
    cv::Rect2d box;  // in the full-resolution bitmap, y down
    double score = 0;
    bool fromCascade = false;
    int filter = -1;  // which of the HOG detector's filters found it
    bool learned = false;  // from the learned detector: score is its 0 … 1 score
};

// dlib's frontal detector has five filters: looking ahead, left, right, and ahead but rolled
// either way. The 68-point model fits a face rolled as far as the last two find poorly (its
// eyes come out level on a face rolled 45°).
bool fromRolledFilter(const Candidate& c) { return c.filter == 3 || c.filter == 4; }

// One detector per thread: dlib's scanner keeps state while it runs.
HogDetector& threadDetector(const LoadedModels& models) {
    thread_local const LoadedModels* owner = nullptr;
    thread_local std::unique_ptr<HogDetector> detector;
    if (owner != &models || !detector) {
        detector = std::make_unique<HogDetector>(detail::withPyramidLevels(*models.detector, 1));
        owner = &models;
    }
    return *detector;
}

double overlapShare(const cv::Rect2d& a, const cv::Rect2d& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    const double smaller = std::min(a.area(), b.area());
    return std::max(uni > 0 ? inter / uni : 0.0, smaller > 0 ? inter / smaller : 0.0);
}

// Best first; a box that mostly overlaps a better one goes.
std::vector<Candidate> suppress(std::vector<Candidate> all) {
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<Candidate> kept;
    for (const auto& c : all) {
        bool overlaps = false;
        for (const auto& k : kept) overlaps = overlaps || overlapShare(c.box, k.box) > 0.5;
        if (!overlaps) kept.push_back(c);
    }
    return kept;
}

// Scans the levels first … first+count−1 of a 5/6 pyramid over `grey`, every level cut into
// overlapping row bands, all in parallel. Boxes come back multiplied by `toFull`.
std::vector<Candidate> scanPyramid(const LoadedModels& models, const cv::Mat& grey, int first, int count,
                                   double toFull) {
    struct Task {
        int level;
        int row0, row1;
    };
    std::vector<cv::Mat> levels;
    std::vector<double> scales;
    std::vector<Task> tasks;
    for (int k = first; k < first + count; ++k) {
        const double s = std::pow(1 / kPyramidStep, k);
        const int w = int(std::lround(grey.cols * s)), h = int(std::lround(grey.rows * s));
        if (w < kWindow || h < kWindow) break;
        cv::Mat level;
        if (k == 0)
            level = grey;
        else
            cv::resize(grey, level, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        const int index = int(levels.size());
        levels.push_back(level);
        scales.push_back(double(grey.cols) / w);
        for (int r = 0; r < h; r += kBandRows) {
            tasks.push_back({index, r, std::min(h, r + kBandRows + kBandOverlap)});
            if (r + kBandRows + kBandOverlap >= h) break;
        }
    }
    std::vector<std::vector<Candidate>> found(tasks.size());
    tbb::parallel_for(std::size_t(0), tasks.size(), [&](std::size_t i) {
        const Task& t = tasks[i];
        cv::Mat band = levels[std::size_t(t.level)].rowRange(t.row0, t.row1);
        if (band.rows < kWindow) return;
        dlib::cv_image<unsigned char> view(band);
        std::vector<dlib::rect_detection> dets;
        threadDetector(models)(view, dets, kHogThreshold);
        const double s = scales[std::size_t(t.level)] * toFull;
        for (const auto& d : dets)
            found[i].push_back({cv::Rect2d(d.rect.left() * s, (d.rect.top() + t.row0) * s, (d.rect.width()) * s,
                                           (d.rect.height()) * s),
                                d.detection_confidence, false, int(d.weight_index)});
    });
    std::vector<Candidate> all;
    for (auto& f : found) all.insert(all.end(), f.begin(), f.end());
    return suppress(std::move(all));
}

int levelsAbove(const cv::Mat& grey) {
    int n = 0;
    for (double s = 1; grey.cols * s >= kWindow && grey.rows * s >= kWindow; s /= kPyramidStep) ++n;
    return n;
}

// Grey levels at the n-th share of a histogram.
int levelAt(const std::array<int, 256>& histogram, double share) {
    long long total = 0;
    for (int h : histogram) total += h;
    const double wanted = share * double(total);
    long long seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[std::size_t(v)];
        if (double(seen) > wanted) return v;
    }
    return 255;
}

std::array<int, 256> histogramOf(const cv::Mat& grey) {
    std::array<int, 256> h{};
    const int step = std::max(1, std::max(grey.cols, grey.rows) / 256);
    for (int y = 0; y < grey.rows; y += step) {
        const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < grey.cols; x += step) ++h[row[x]];
    }
    return h;
}

// A dark or flat photograph has its grey levels spread before the scan: its faces' gradients
// would otherwise sit in a few codes, and a dark face in the darkest, where 8 bits step most
// coarsely. A photograph of ordinary tone is scanned as it is.
cv::Mat toneStretched(const cv::Mat& grey) {
    const auto h = histogramOf(grey);
    const int lo = levelAt(h, 0.01), mid = levelAt(h, 0.5), hi = levelAt(h, 0.99);
    if (mid >= 70 && hi - lo >= 100) return grey;
    const double span = std::max(1, hi - lo);
    // The median brought to about 45 % of the range, never darkened.
    const double m = std::clamp((mid - lo) / span, 0.02, 0.98);
    const double gamma = std::clamp(std::log(0.45) / std::log(m), 0.35, 1.0);
    cv::Mat lut(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v)
        lut.at<std::uint8_t>(v) =
            cv::saturate_cast<std::uint8_t>(255 * std::pow(std::clamp((v - lo) / span, 0.0, 1.0), gamma));
    cv::Mat out;
    cv::LUT(grey, lut, out);
    return out;
}

// The 68-point model splits on differences of grey levels learnt from faces lit and exposed
// as most photographs of light skin are; a face much darker or flatter than that is fitted on
// a copy with its own levels spread to about that range (between its darkest features and its
// median skin). `box` is in `grey`'s pixels.
cv::Mat faceToned(const cv::Mat& grey, const cv::Rect2d& box) {
    constexpr double kSkinAboveDarkest = 100;  // median skin over the darkest features, light skin
    const cv::Rect inner = cv::Rect(box) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (inner.area() <= 0) return grey;
    const auto h = histogramOf(grey(inner));
    const int lo = levelAt(h, 0.02), mid = levelAt(h, 0.5);
    const double gain = kSkinAboveDarkest / std::max(1, mid - lo);
    if (gain < 1.25) return grey;
    // The moved fits and the refit reach past the box.
    const cv::Rect reach =
        cv::Rect(cv::Rect2d(box.x - box.width / 2, box.y - box.height / 2, 2 * box.width, 2 * box.height)) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    cv::Mat lut(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v)
        lut.at<std::uint8_t>(v) = cv::saturate_cast<std::uint8_t>(lo + (v - lo) * std::min(gain, 4.0));
    cv::Mat out = grey.clone();
    cv::Mat region = out(reach);
    cv::LUT(region, lut, region);
    return out;
}

struct Shape {
    std::vector<cv::Point2d> p;  // 68 points, full-resolution pixels, y down
};

cv::Point2d mean(const Shape& s, int from, int to) {
    cv::Point2d m(0, 0);
    for (int i = from; i <= to; ++i) m += s.p[std::size_t(i)];
    return m / double(to - from + 1);
}

// Eyes above the nose above the mouth, in a face's proportions, rolled no more than `mostRoll`
// degrees. A broad smile with the head tipped back brings the nose tip to a fifth of the way
// from the eyes to the mouth.
bool hasFaceGeometry(const Shape& s, const cv::Rect2d& box, double mostRoll) {
    const cv::Point2d L = mean(s, 36, 41), R = mean(s, 42, 47), N = s.p[30], M = mean(s, 48, 59);
    const double d = cv::norm(R - L);
    if (!(d > 2)) return false;
    const cv::Point2d across = (R - L) / d;
    if (std::abs(std::atan2(across.y, across.x)) > mostRoll * std::numbers::pi / 180) return false;
    const cv::Point2d up(across.y, -across.x);  // y grows downwards
    const cv::Point2d mid = (L + R) / 2;
    const double vn = (N - mid).dot(up), vm = (M - mid).dot(up);
    if (!(vm < 0 && vn < 0 && vn > vm)) return false;
    const double noseShare = vn / vm, drop = -vm / d;
    const double jaw = cv::norm(s.p[16] - s.p[0]) / d;
    const double mouth = cv::norm(s.p[54] - s.p[48]) / d;
    const double eyesInBox = d / box.width;
    return noseShare > 0.2 && noseShare < 0.85 && drop > 0.6 && drop < 1.7 && jaw > 1.5 && jaw < 3.3 && mouth > 0.45 &&
           mouth < 1.5 && eyesInBox > 0.18 && eyesInBox < 0.75;
}

// The share of skin-coloured pixels over the cheeks, nose and mouth (inside the jaw line and
// under the brows). The colour box holds skin at an ordinary exposure of light skin; a darker
// complexion or a dark photograph has the same hue at a lower level, so the face's pixels are
// first brought to that level by their own median luminance (a gain in sRGB is close to one in
// light, so the hue is kept).
double skinShare(const Shape& s, const cv::Mat& rgb, int channels) {
    std::vector<cv::Point> poly;
    for (int i = 1; i <= 15; ++i) poly.emplace_back(cv::Point(int(s.p[std::size_t(i)].x), int(s.p[std::size_t(i)].y)));
    for (int i = 26; i >= 17; --i) poly.emplace_back(cv::Point(int(s.p[std::size_t(i)].x), int(s.p[std::size_t(i)].y)));
    const cv::Rect bounds = cv::boundingRect(poly) & cv::Rect(0, 0, rgb.cols, rgb.rows);
    if (bounds.area() <= 0) return 0;
    cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
    for (auto& p : poly) p -= bounds.tl();
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(255));
    // A sparse grid is enough for a share.
    const int step = std::max(1, std::min(bounds.width, bounds.height) / 40);
    std::vector<std::array<std::uint8_t, 3>> inside;
    std::vector<float> lumas;
    for (int y = 0; y < bounds.height; y += step) {
        const std::uint8_t* row = rgb.ptr<std::uint8_t>(bounds.y + y);
        for (int x = 0; x < bounds.width; x += step) {
            if (!mask.at<std::uint8_t>(y, x)) continue;
            const std::uint8_t* px = row + (bounds.x + x) * channels;
            inside.push_back({px[0], px[1], px[2]});
            lumas.push_back(detail::luma(px[0], px[1], px[2]));
        }
    }
    if (inside.empty()) return 0;
    std::nth_element(lumas.begin(), lumas.begin() + std::ptrdiff_t(lumas.size() / 2), lumas.end());
    const float gain = detail::skinExposureGain(lumas[lumas.size() / 2]);
    int skin = 0;
    for (const auto& px : inside) skin += detail::isSkinColour(px[0], px[1], px[2], gain);
    return double(skin) / double(inside.size());
}

bool isMonochrome(const cv::Mat& rgb, int channels) {
    double sum = 0;
    std::size_t n = 0;
    const int step = std::max(1, std::max(rgb.cols, rgb.rows) / 200);
    for (int y = 0; y < rgb.rows; y += step) {
        const std::uint8_t* row = rgb.ptr<std::uint8_t>(y);
        for (int x = 0; x < rgb.cols; x += step, ++n) {
            const std::uint8_t* px = row + x * channels;
            sum += detail::chroma(px[0], px[1], px[2]);
        }
    }
    return n == 0 || sum / double(n) < 4;
}

// The darkest disc of about an iris's size inside the eye's outline.
std::optional<cv::Point2d> findPupil(const cv::Mat& grey, const std::vector<cv::Point2d>& eye) {
    if (eye.size() < 6) return std::nullopt;
    const double width = cv::norm(eye[3] - eye[0]);
    const double r = std::max(1.0, 0.2 * width);
    std::vector<cv::Point2f> poly;
    for (const auto& p : eye) poly.emplace_back(float(p.x), float(p.y));
    const cv::Rect box = cv::boundingRect(poly) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.area() <= 0) return std::nullopt;
    const double step = std::max(0.5, r / 4);
    double best = 1e30;
    std::optional<cv::Point2d> at;
    const int ir = int(std::ceil(r));
    for (double cy = box.y; cy <= box.y + box.height; cy += step) {
        for (double cx = box.x; cx <= box.x + box.width; cx += step) {
            if (cv::pointPolygonTest(poly, cv::Point2f(float(cx), float(cy)), false) < 0) continue;
            double sum = 0;
            int n = 0;
            for (int dy = -ir; dy <= ir; ++dy) {
                const int y = int(std::lround(cy)) + dy;
                if (y < 0 || y >= grey.rows) continue;
                for (int dx = -ir; dx <= ir; ++dx) {
                    const int x = int(std::lround(cx)) + dx;
                    if (x < 0 || x >= grey.cols || dx * dx + dy * dy > r * r) continue;
                    sum += grey.at<std::uint8_t>(y, x);
                    ++n;
                }
            }
            if (n && sum / n < best) {
                best = sum / n;
                at = cv::Point2d(cx, cy);
            }
        }
    }
    return at;
}

// The 68 points, each the median over fits from boxes a little moved and scaled: one fit can
// run off along a glasses' arm or a collar; the median keeps to where most fits agree. (Fits
// of the mirrored face as well were tried: no better on the hand-marked portraits.)
Shape fitShape(const dlib::shape_predictor& predictor, const cv::Mat& grey, const cv::Rect2d& box, double f) {
    constexpr double kMoves[][3] = {{0, 0, 1},    {0.05, 0, 1}, {-0.05, 0, 1},      {0, 0.05, 1},        {0, -0.05, 1},
                                    {0, 0, 0.92}, {0, 0, 1.08}, {0.04, 0.04, 0.96}, {-0.04, -0.04, 1.04}};
    constexpr int n = int(std::size(kMoves));
    // The fits are independent (the predictor is read-only): they run in parallel, each into
    // its own slot, so the result does not depend on the order they finish in.
    std::vector<dlib::full_object_detection> results(n);
    const dlib::cv_image<unsigned char> view(grey);
    tbb::parallel_for(0, n, [&](int k) {
        const double side = box.width * kMoves[k][2];
        const double cx = box.x + box.width * (0.5 + kMoves[k][0]), cy = box.y + box.height * (0.5 + kMoves[k][1]);
        const dlib::rectangle rect(long(std::lround((cx - side / 2) * f)), long(std::lround((cy - side / 2) * f)),
                                   long(std::lround((cx + side / 2) * f)) - 1,
                                   long(std::lround((cy + side / 2) * f)) - 1);
        results[std::size_t(k)] = predictor(view, rect);
    });
    std::vector<std::array<double, n>> xs(68), ys(68);
    int fits = 0;
    for (const auto& fit : results) {
        if (fit.num_parts() != 68) continue;
        for (unsigned long i = 0; i < 68; ++i) {
            xs[i][std::size_t(fits)] = (fit.part(i).x() + 0.5) / f - 0.5;
            ys[i][std::size_t(fits)] = (fit.part(i).y() + 0.5) / f - 0.5;
        }
        ++fits;
    }
    Shape shape;
    if (fits == 0) return shape;
    for (std::size_t i = 0; i < 68; ++i) {
        std::nth_element(xs[i].begin(), xs[i].begin() + fits / 2, xs[i].begin() + fits);
        std::nth_element(ys[i].begin(), ys[i].begin() + fits / 2, ys[i].begin() + fits);
        shape.p.emplace_back(xs[i][std::size_t(fits / 2)], ys[i][std::size_t(fits / 2)]);
    }
    return shape;
}

// The box the HOG detector puts round a face whose eyes and mouth lie so: as wide as the eye
// distance plus the eye-to-mouth height, centred a little below the middle between eyes and
// mouth (measured on the astronaut portrait, where the detector's box and the fit agree).
cv::Rect2d boxFromFit(const Shape& s) {
    const cv::Point2d eyes = (mean(s, 36, 41) + mean(s, 42, 47)) / 2, mouth = mean(s, 48, 59);
    const double side = cv::norm(mean(s, 42, 47) - mean(s, 36, 41)) + cv::norm(mouth - eyes);
    const cv::Point2d centre =
        (eyes + mouth) / 2 + (mouth - eyes) * (0.035 * side / std::max(1e-9, cv::norm(mouth - eyes)));
    return {centre.x - side / 2, centre.y - side / 2, side, side};
}

// `rgb` turned `degrees` anticlockwise about its centre onto a grey ground that holds all of
// it; `toTurned` maps the bitmap's pixels to the copy's.
cv::Mat turnedOnGrey(const cv::Mat& rgb, double degrees, cv::Mat& toTurned) {
    const double r = degrees * std::numbers::pi / 180, c = std::abs(std::cos(r)), sn = std::abs(std::sin(r));
    const cv::Size size(int(std::ceil(rgb.cols * c + rgb.rows * sn)), int(std::ceil(rgb.cols * sn + rgb.rows * c)));
    toTurned = cv::getRotationMatrix2D(cv::Point2f(float(rgb.cols) / 2, float(rgb.rows) / 2), degrees, 1);
    toTurned.at<double>(0, 2) += (size.width - rgb.cols) / 2.0;
    toTurned.at<double>(1, 2) += (size.height - rgb.rows) / 2.0;
    cv::Mat turned;
    cv::warpAffine(rgb, turned, toTurned, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(128));
    return turned;
}

// The learned model run on `region` of the bitmap, shrunk into its square input (the rest of
// the square grey); faces come back in the bitmap's pixels.
std::vector<detail::LearnedFace> runLearned(const detail::LearnedFaceModel& model, const cv::Mat& rgb,
                                            const cv::Rect& region) {
    const int side = model.side();
    const double s = double(side) / std::max(region.width, region.height);
    const cv::Size size(std::clamp(int(std::lround(region.width * s)), 1, side),
                        std::clamp(int(std::lround(region.height * s)), 1, side));
    cv::Mat small;
    cv::resize(rgb(region), small, size, 0, 0, s < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    if (small.channels() == 4) cv::cvtColor(small, small, cv::COLOR_RGBA2RGB);
    cv::Mat square(side, side, CV_8UC3, cv::Scalar::all(128));
    small.copyTo(square(cv::Rect(0, 0, size.width, size.height)));
    auto faces = model.detect(square, kLearnedLeast);
    const cv::Point2d origin(region.x, region.y);
    const double sx = double(region.width) / size.width, sy = double(region.height) / size.height;
    for (auto& f : faces) {
        f.box = {f.box.x * sx + origin.x, f.box.y * sy + origin.y, f.box.width * sx, f.box.height * sy};
        for (auto& k : f.keypoints) k = cv::Point2d(k.x * sx, k.y * sy) + origin;
    }
    return faces;
}

// The regions of each level of the learned scan: the whole bitmap, then square tiles each
// level kLevelStep times smaller, down to tiles whose smallest face is kSmallestFace px.
std::vector<std::vector<cv::Rect>> learnedLevels(cv::Size size) {
    std::vector<std::vector<cv::Rect>> levels{{cv::Rect(0, 0, size.width, size.height)}};
    const double longSide = std::max(size.width, size.height);
    const double finest = kSmallestFace / kLearnedSmallest;
    double previous = longSide;
    while (previous * kLearnedSmallest > kSmallestFace) {
        const double tile = std::max(finest, previous / kLevelStep);
        const int t = int(std::lround(tile));
        const int overlap = int(std::ceil(previous * kLearnedSmallest * 1.2));
        const int stride = std::max(1, t - overlap);
        auto starts = [&](int length) {
            std::vector<int> at;
            if (length <= t) return std::vector<int>{0};
            for (int p = 0;; p += stride) {
                if (p + t >= length) {
                    at.push_back(length - t);
                    break;
                }
                at.push_back(p);
            }
            return at;
        };
        std::vector<cv::Rect> tiles;
        for (int y : starts(size.height))
            for (int x : starts(size.width))
                tiles.emplace_back(x, y, std::min(t, size.width - x), std::min(t, size.height - y));
        levels.push_back(std::move(tiles));
        if (tile <= finest) break;
        previous = tile;
    }
    return levels;
}

// The box the HOG detector would give the face whose eyes and mouth the learned detector
// placed (the landmark fits were tuned from that box), and the face's roll in degrees. The
// learned keypoints lie closer together than the fitted eyes and mouth: from boxFromFit's own
// size the fit of a face 48 px wide shrank to 34 px; a tenth larger it keeps its width, and
// the fits of the hand-marked portraits are as close.
constexpr double kKeypointBoxGrowth = 1.1;
// The second look (framedScore): the portraits' faces scored 0.72 and more there, the cup of
// coffee that passed the landmark checks 0.47.
constexpr double kFramedShare = 0.3;
constexpr double kFramedLeast = 0.6;
std::pair<cv::Rect2d, double> boxFromKeypoints(const detail::LearnedFace& f) {
    const cv::Point2d l = f.keypoints[detail::LeftEye], r = f.keypoints[detail::RightEye],
                      m = f.keypoints[detail::Mouth];
    const cv::Point2d eyes = (l + r) / 2;
    const double side = kKeypointBoxGrowth * (cv::norm(r - l) + cv::norm(m - eyes));
    const cv::Point2d centre = (eyes + m) / 2 + (m - eyes) * (0.035 * side / std::max(1e-9, cv::norm(m - eyes)));
    return {cv::Rect2d(centre.x - side / 2, centre.y - side / 2, side, side),
            std::atan2(r.y - l.y, r.x - l.x) * 180 / std::numbers::pi};
}

// The learned back model's score for a face framed as it frames faces best: turned upright
// and a third of its input wide, centred. A face keeps a high score there; a chance pattern
// that scored at one tile mostly does not.
double framedScore(const detail::LearnedFaceModel& model, const cv::Mat& rgb, const cv::Rect2d& box, double roll) {
    const int side = model.side();
    const double scale = side * kFramedShare / box.width;
    const cv::Point2d centre(box.x + box.width / 2, box.y + box.height / 2);
    cv::Mat toInput = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), roll, scale);
    toInput.at<double>(0, 2) += side / 2.0 - centre.x;
    toInput.at<double>(1, 2) += side / 2.0 - centre.y;
    cv::Mat source = rgb;
    if (scale < 0.5) {
        // Shrink the surroundings first: warpAffine samples, it does not average.
        const cv::Rect around = cv::Rect(cv::Rect2d(centre.x - box.width * 2.5, centre.y - box.width * 2.5,
                                                    box.width * 5, box.width * 5)) &
                                cv::Rect(0, 0, rgb.cols, rgb.rows);
        const double pre = std::min(1.0, 2 * scale);
        cv::resize(rgb(around), source, cv::Size(), pre, pre, cv::INTER_AREA);
        toInput = cv::getRotationMatrix2D(
            cv::Point2f(float((centre.x - around.x) * pre), float((centre.y - around.y) * pre)), roll, scale / pre);
        toInput.at<double>(0, 2) += side / 2.0 - (centre.x - around.x) * pre;
        toInput.at<double>(1, 2) += side / 2.0 - (centre.y - around.y) * pre;
    }
    cv::Mat input;
    cv::warpAffine(source, input, toInput, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(128));
    if (input.channels() == 4) cv::cvtColor(input, input, cv::COLOR_RGBA2RGB);
    double best = 0;
    for (const auto& f : model.detect(input, 0.3)) {
        const cv::Point2d c(f.box.x + f.box.width / 2, f.box.y + f.box.height / 2);
        if (cv::norm(c - cv::Point2d(side / 2.0, side / 2.0)) < side * kFramedShare / 2) best = std::max(best, f.score);
    }
    return best;
}

class DlibFaceDetector final : public FaceDetector {
public:
    explicit DlibFaceDetector(FaceDetectorOptions options) : options_(std::move(options)) {
        if (!options_.loader) options_.loader = FaceModelLoader::shared();
        options_.loader->preload(options_.modelFolder, options_.cascadeFolder);
    }

    std::vector<FaceObservation> detectFaces(const RgbBitmap& image, DetectionPass pass) override {
        if (!image.data || image.width < 1 || image.height < 1 || (image.channels != 3 && image.channels != 4))
            throw VisionError("face detection needs an 8-bit RGB bitmap");
        const auto models = options_.loader->models(options_.modelFolder, options_.cascadeFolder);
        timings = {};
        if (!models->canDetect()) return {};
        try {
            return detect(*models, image, pass);
        } catch (const cv::Exception& e) {
            visionLog(std::string("faces: OpenCV failed: ") + e.what());
        } catch (const dlib::error& e) {
            visionLog(std::string("faces: dlib failed: ") + e.what());
        }
        return {};
    }

    std::optional<PersonMatte> segmentPerson(const RgbBitmap& image,
                                             const std::vector<FaceObservation>& faces) override {
        return vision::segmentPerson(image, faces);
    }

private:
    // One bitmap as the scans and fits read it.
    struct Scanned {
        cv::Mat rgb;
        cv::Mat grey;       // full size
        cv::Mat small;      // the first scan's size
        cv::Mat upsampled;  // the doubled grey for fits of small faces, made when first needed
        double a = 1;       // small's pixels per bitmap pixel
        bool mono = false;
        std::optional<std::vector<Candidate>> hog;  // the first HOG scan's detections, once made
    };

    static Scanned prepare(const cv::Mat& rgb, double a) {
        Scanned b;
        b.rgb = rgb;
        b.a = a;
        cv::cvtColor(rgb, b.grey, rgb.channels() == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
        b.mono = isMonochrome(rgb, rgb.channels());
        b.small = b.grey;
        if (a < 1)
            cv::resize(b.grey, b.small, cv::Size(int(std::lround(b.grey.cols * a)), int(std::lround(b.grey.rows * a))),
                       0, 0, cv::INTER_AREA);
        return b;
    }

    std::vector<FaceObservation> detect(const LoadedModels& models, const RgbBitmap& image, DetectionPass pass) {
        const cv::Mat rgb(image.height, image.width, image.channels == 3 ? CV_8UC3 : CV_8UC4,
                          const_cast<std::uint8_t*>(image.data), image.rowBytes);
        const double a = std::min(1.0, double(kHogSide) / std::max(image.width, image.height));
        Scanned b = prepare(rgb, a);
        auto start = std::chrono::steady_clock::now();
        if (models.learned()) {
            auto learned = learnedScan(models, b, pass);
            timings.learned = since(start) - timings.fits - timings.firstScan;
            if (!learned.empty() || !models.detector) return learned;
        }
        if (!models.detector) return {};
        start = std::chrono::steady_clock::now();
        std::vector<FaceObservation> rolled;
        auto faces = firstScan(models, b, pass == DetectionPass::Main ? &rolled : nullptr);
        timings.firstScan += since(start);
        // The further scans were patched round the HOG detector for poses it misses; the
        // learned detector reaches those, so they run only without it.
        if (!faces.empty() || pass != DetectionPass::Main || models.learned()) return faces.empty() ? rolled : faces;
        // Faces rolled about 45° before small upright ones: a portrait's face is large, and the
        // enlarged scan costs more than the tilted ones. On a web-sized bitmap the tilted copies
        // are scanned at full size, so that faces from 80 px are found turned as well; a larger
        // one, like the first scan, at no more than kHogSide. A face that only the rolled
        // filters found is fitted better there, upright; it stands when they find nothing.
        start = std::chrono::steady_clock::now();
        faces = tiltedScans(models, rgb, std::max(image.width, image.height) <= kWebSide);
        timings.tiltedScans = since(start);
        if (!faces.empty()) return faces;
        if (!rolled.empty()) return rolled;
        // Faces smaller than the window at the first size: the bitmap enlarged, only the
        // levels the first scan did not reach.
        start = std::chrono::steady_clock::now();
        cv::Mat enlarged;
        cv::resize(b.grey, enlarged, cv::Size(), kUpsample, kUpsample, cv::INTER_LINEAR);
        const int count = int(std::ceil(std::log(kUpsample / a) / std::log(kPyramidStep))) + 1;
        auto candidates = scanPyramid(models, toneStretched(enlarged), 0, count, 1 / kUpsample);
        timings.upsampledScan = since(start);
        faces = verifyTimed(models, candidates, b);
        if (!faces.empty() || !models.frontal || !models.profile) return faces;
        start = std::chrono::steady_clock::now();
        candidates = cascadeCandidates(models, b.small, 1 / a);
        timings.cascades = since(start);
        return verifyTimed(models, candidates, b);
    }

    // The learned detector's faces: the whole bitmap, then finer tiles, each level only where
    // the coarser found no face; then the bitmap turned either way (on the main pass). A retry
    // pass scans the whole bitmap only.
    std::vector<FaceObservation> learnedScan(const LoadedModels& models, Scanned& b, DetectionPass pass) {
        const auto levels = learnedLevels(b.rgb.size());
        for (std::size_t level = 0; level < levels.size(); ++level) {
            if (level > 0 && pass != DetectionPass::Main) break;
            std::vector<detail::LearnedFace> found;
            if (level == 0) found = runLearned(*models.front, b.rgb, levels[0][0]);
            for (const auto& region : levels[level]) {
                auto more = runLearned(*models.back, b.rgb, region);
                found.insert(found.end(), more.begin(), more.end());
            }
            auto faces = verifyLearned(models, detail::suppressOverlaps(std::move(found)), b);
            if (!faces.empty()) return faces;
        }
        if (pass != DetectionPass::Main) return {};
        // Turned copies, shrunk: their faces are fitted on the bitmap itself, turned upright.
        const double a = std::min(1.0, double(kTurnedSide) / std::max(b.rgb.cols, b.rgb.rows));
        cv::Mat small;
        cv::resize(b.rgb, small, cv::Size(), a, a, a < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        for (double degrees : {kLearnedTurn, -kLearnedTurn}) {
            cv::Mat toTurned, back;
            const cv::Mat turned = turnedOnGrey(small, degrees, toTurned);
            cv::invertAffineTransform(toTurned, back);
            auto found = runLearned(*models.back, turned, cv::Rect(0, 0, turned.cols, turned.rows));
            auto front = runLearned(*models.front, turned, cv::Rect(0, 0, turned.cols, turned.rows));
            found.insert(found.end(), front.begin(), front.end());
            found = detail::suppressOverlaps(std::move(found));
            // Only the keypoints are needed: they place and turn the fit.
            for (auto& f : found)
                for (auto& k : f.keypoints) {
                    const double x = back.at<double>(0, 0) * k.x + back.at<double>(0, 1) * k.y + back.at<double>(0, 2);
                    const double y = back.at<double>(1, 0) * k.x + back.at<double>(1, 1) * k.y + back.at<double>(1, 2);
                    k = cv::Point2d(x, y) / a;
                }
            auto faces = verifyLearned(models, found, b);
            if (!faces.empty()) return faces;
        }
        return {};
    }

    // The HOG detector's first-scan detection that covers the same face as `box`, if any; the
    // scan runs once per bitmap, when first asked.
    const Candidate* hogMatch(const LoadedModels& models, Scanned& b, const cv::Rect2d& box) {
        if (!models.detector) return nullptr;
        if (!b.hog) {
            const auto start = std::chrono::steady_clock::now();
            const cv::Mat scanned = toneStretched(b.small);
            b.hog = scanPyramid(models, scanned, 0, levelsAbove(scanned), 1 / b.a);
            timings.firstScan += since(start);
        }
        const Candidate* best = nullptr;
        for (const auto& c : *b.hog)
            if (c.score >= kLeastScore && overlapShare(c.box, box) > 0.5 && (!best || c.score > best->score))
                best = &c;
        return best;
    }

    // Looks again at each learned detection, best first, framed (framedScore); fits and
    // verifies those that stand: a face rolled up to kUprightRoll on the bitmap, one rolled
    // further on a copy of its surroundings turned upright.
    std::vector<FaceObservation> verifyLearned(const LoadedModels& models, std::vector<detail::LearnedFace> found,
                                               Scanned& b) {
        if (found.size() > kMostLearned) found.resize(kMostLearned);
        std::vector<FaceObservation> faces;
        for (const auto& f : found) {
            const auto [box, roll] = boxFromKeypoints(f);
            if (!(box.width >= 8)) continue;
            if (framedScore(*models.back, b.rgb, box, roll) < kFramedLeast) continue;
            Candidate c{box, f.score, false, -1, true};
            std::vector<FaceObservation> fitted;
            if (std::abs(roll) <= kUprightRoll) {
                // Where the HOG detector finds the face too, its box is the one the fits were
                // tuned from: the landmarks, and the retouching that reads them, stay as they were.
                if (const auto* hog = hogMatch(models, b, box)) fitted = verifyTimed(models, {*hog}, b);
                if (fitted.empty()) fitted = verifyTimed(models, {c}, b);
            } else {
                const int side = int(std::ceil(3 * box.width));
                const cv::Point2d centre(box.x + box.width / 2, box.y + box.height / 2);
                cv::Mat toUpright = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), roll, 1);
                toUpright.at<double>(0, 2) += side / 2.0 - centre.x;
                toUpright.at<double>(1, 2) += side / 2.0 - centre.y;
                cv::Mat upright, back;
                cv::warpAffine(b.rgb, upright, toUpright, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                               cv::Scalar::all(128));
                cv::invertAffineTransform(toUpright, back);
                Scanned u = prepare(upright, 1);
                u.mono = b.mono;
                c.box = cv::Rect2d(side / 2.0 - box.width / 2, side / 2.0 - box.height / 2, box.width, box.height);
                fitted = verifyTimed(models, {c}, u);
                for (auto& face : fitted) untilt(face, back, upright.rows, b.rgb.rows);
            }
            for (auto& face : fitted) {
                // Two detections of one face: the better one stands.
                bool seen = false;
                for (const auto& kept : faces) {
                    const cv::Rect2d x(face.bounds.x, face.bounds.y, face.bounds.width, face.bounds.height),
                        y(kept.bounds.x, kept.bounds.y, kept.bounds.width, kept.bounds.height);
                    seen = seen || overlapShare(x, y) > 0.5;
                }
                if (!seen) faces.push_back(std::move(face));
            }
        }
        return faces;
    }

    // The first scan's faces; with `rolled`, faces found only by the rolled filters go there
    // instead, unless other faces were found.
    std::vector<FaceObservation> firstScan(const LoadedModels& models, Scanned& b,
                                           std::vector<FaceObservation>* rolled = nullptr) {
        if (!b.hog) {
            const cv::Mat scanned = toneStretched(b.small);
            b.hog = scanPyramid(models, scanned, 0, levelsAbove(scanned), 1 / b.a);
        }
        auto candidates = *b.hog;
        if (!rolled) return verifyTimed(models, candidates, b);
        std::vector<Candidate> rolledOnes;
        std::erase_if(candidates, [&](const Candidate& c) {
            if (fromRolledFilter(c)) rolledOnes.push_back(c);
            return fromRolledFilter(c);
        });
        auto faces = verifyTimed(models, candidates, b);
        auto others = verifyTimed(models, rolledOnes, b);
        if (faces.empty()) {
            *rolled = std::move(others);
            return faces;
        }
        faces.insert(faces.end(), others.begin(), others.end());
        return faces;
    }

    // Faces rolled about 45°, beyond the detector's own filters: the bitmap turned an eighth
    // each way on a grey ground and scanned, what is found brought back. They run before
    // the cascades, which would otherwise take the mouth or an ear of a rolled face for an
    // upright face.
    std::vector<FaceObservation> tiltedScans(const LoadedModels& models, const cv::Mat& rgb, bool fullSize) {
        for (double degrees : {kTilt, -kTilt}) {
            cv::Mat toTilted;
            const cv::Mat tilted = turnedOnGrey(rgb, degrees, toTilted);
            const cv::Size size = tilted.size();
            const double scale = fullSize ? 1.0 : std::min(1.0, double(kHogSide) / std::max(size.width, size.height));
            Scanned b = prepare(tilted, scale);
            auto faces = firstScan(models, b);
            if (faces.empty()) continue;
            cv::Mat back;
            cv::invertAffineTransform(toTilted, back);
            for (auto& f : faces) untilt(f, back, tilted.rows, rgb.rows);
            return faces;
        }
        return {};
    }

    // Frontal and profile cascades (the profile mirrored for the other side), their boxes
    // moved to where the HOG detector puts a face of that size.
    // They run at half the first scan's size (faces from 60 px there): turned faces worth
    // retouching are large, and at full size the three cascades cost more than the HOG scans.
    std::vector<Candidate> cascadeCandidates(const LoadedModels& models, const cv::Mat& first, double firstToFull) {
        cv::Mat small, eq, flipped;
        cv::resize(first, small, cv::Size(std::max(1, first.cols / 2), std::max(1, first.rows / 2)), 0, 0,
                   cv::INTER_AREA);
        const double toFull = firstToFull * first.cols / small.cols;
        // The cascades compare sums of grey levels: equalised over the whole picture, a dark face
        // before a light wall keeps few levels, so each tile is equalised on its own.
        cv::createCLAHE(2.0, cv::Size(8, 8))->apply(small, eq);
        cv::flip(eq, flipped, 1);
        std::vector<Candidate> all;
        std::lock_guard guard(models.cascadeLock);
        const cv::Size minSize(30, 30);
        auto add = [&](const std::vector<cv::Rect>& rects, bool mirrored, double scale, double dx, double dy) {
            for (cv::Rect r : rects) {
                if (mirrored) r.x = small.cols - r.x - r.width;
                // Cascade boxes run from the forehead; the HOG box is tighter and lower.
                const double side = r.width * scale;
                const double cx = r.x + r.width * (0.5 + dx), cy = r.y + r.height * (0.5 + dy);
                all.push_back(
                    {cv::Rect2d((cx - side / 2) * toFull, (cy - side / 2) * toFull, side * toFull, side * toFull), 0.0,
                     true});
            }
        };
        std::vector<cv::Rect> rects;
        models.frontal->detectMultiScale(eq, rects, 1.15, 5, 0, minSize);
        add(rects, false, 0.8, 0.0, 0.1);
        models.profile->detectMultiScale(eq, rects, 1.15, 5, 0, minSize);
        add(rects, false, 0.8, 0.05, 0.1);
        models.profile->detectMultiScale(flipped, rects, 1.15, 5, 0, minSize);
        add(rects, true, 0.8, -0.05, 0.1);
        return suppress(std::move(all));
    }

    std::vector<FaceObservation> verifyTimed(const LoadedModels& models, const std::vector<Candidate>& candidates,
                                             Scanned& b) {
        const auto start = std::chrono::steady_clock::now();
        auto faces = verify(models, candidates, b);
        timings.fits += since(start);
        return faces;
    }

    std::vector<FaceObservation> verify(const LoadedModels& models, const std::vector<Candidate>& candidates,
                                        Scanned& b) {
        const cv::Mat& grey = b.grey;
        cv::Mat& upsampled = b.upsampled;
        std::vector<FaceObservation> faces;
        for (const auto& c : candidates) {
            if (!c.fromCascade && !c.learned && c.score < kLeastScore) continue;
            // Small faces are fitted on the doubled bitmap: the predictor's points are whole
            // pixels.
            const bool fine = c.box.width < 120;
            if (fine && upsampled.empty()) cv::resize(grey, upsampled, cv::Size(), 2, 2, cv::INTER_LINEAR);
            const double f = fine ? 2 : 1;
            const cv::Mat fitOn = faceToned(fine ? upsampled : grey,
                                            cv::Rect2d(c.box.x * f, c.box.y * f, c.box.width * f, c.box.height * f));
            // The predictor expects the box the HOG detector gives a face of this size; a box
            // off in size (a hat, a cascade's box) makes it wander, so the box is set again
            // from the eyes and mouth of a first fit and the face fitted once more.
            const Shape first = fitShape(*models.predictor, fitOn, c.box, f);
            if (first.p.size() != 68) continue;
            const Shape shape = fitShape(*models.predictor, fitOn, boxFromFit(first), f);
            if (shape.p.size() != 68) continue;
            // The cascades find upright faces only (about ±20°): a fit from their box that
            // comes out rolled much further has wandered off the face.
            if (!hasFaceGeometry(shape, c.box, c.fromCascade ? 30 : 50)) continue;
            if (!b.mono && skinShare(shape, b.rgb, b.rgb.channels()) < 0.3) continue;
            faces.push_back(observation(shape, c, grey));
        }
        return faces;
    }

    // A face found on the tilted copy (height th, y up) brought back to the bitmap (height h):
    // `back` maps the copy's pixels to the bitmap's, both y down. The bounds stay a square of
    // the face's own width round its mapped centre.
    static void untilt(FaceObservation& face, const cv::Mat& back, int th, int h) {
        auto map = [&](Point& p) {
            const double x = p.x - 0.5, y = th - p.y - 0.5;
            const double bx = back.at<double>(0, 0) * x + back.at<double>(0, 1) * y + back.at<double>(0, 2);
            const double by = back.at<double>(1, 0) * x + back.at<double>(1, 1) * y + back.at<double>(1, 2);
            p = {bx + 0.5, h - by - 0.5};
        };
        Point centre{face.bounds.x + face.bounds.width / 2, face.bounds.y + face.bounds.height / 2};
        map(centre);
        face.bounds = {centre.x - face.bounds.width / 2, centre.y - face.bounds.height / 2, face.bounds.width,
                       face.bounds.height};
        if (!face.landmarks) return;
        auto& r = *face.landmarks;
        for (auto* region : {&r.contour, &r.leftEye, &r.rightEye, &r.leftBrow, &r.rightBrow, &r.nose, &r.noseCrest,
                             &r.outerLips, &r.innerLips})
            for (auto& p : *region) map(p);
        if (r.leftPupil) map(*r.leftPupil);
        if (r.rightPupil) map(*r.rightPupil);
    }

    // Pixel (x, y) of a y-down bitmap of height h as a y-up point at the pixel's centre.
    static Point toYUp(const cv::Point2d& p, int h) { return {p.x + 0.5, h - (p.y + 0.5)}; }

    FaceObservation observation(const Shape& s, const Candidate& c, const cv::Mat& grey) {
        const int h = grey.rows;
        auto range = [&](std::initializer_list<int> indices) {
            std::vector<Point> out;
            for (int i : indices) out.push_back(toYUp(s.p[std::size_t(i)], h));
            return out;
        };
        auto span = [&](int from, int to) {
            std::vector<Point> out;
            for (int i = from; i <= to; ++i) out.push_back(toYUp(s.p[std::size_t(i)], h));
            return out;
        };
        // The 68-point brows are lines along their upper edge; a lower arc, a fifth of the
        // brow's length below, closes each into a region.
        auto brow = [&](int from, int to) {
            std::vector<cv::Point2d> top;
            for (int i = from; i <= to; ++i) top.push_back(s.p[std::size_t(i)]);
            const cv::Point2d eyes = (mean(s, 36, 41) + mean(s, 42, 47)) / 2;
            const cv::Point2d mouth = mean(s, 48, 59);
            cv::Point2d down = mouth - eyes;
            down /= std::max(1e-9, cv::norm(down));
            const double thickness = 0.2 * cv::norm(top.back() - top.front());
            std::vector<Point> out;
            for (const auto& p : top) out.push_back(toYUp(p, h));
            for (int i = int(top.size()) - 2; i >= 1; --i)
                out.push_back(toYUp(top[std::size_t(i)] + down * thickness, h));
            return out;
        };
        FaceRegions r;
        r.contour = span(0, 16);
        r.leftEye = span(36, 41);
        r.rightEye = span(42, 47);
        r.leftBrow = brow(17, 21);
        r.rightBrow = brow(22, 26);
        r.nose = range({27, 31, 32, 33, 34, 35});
        r.noseCrest = span(27, 30);
        r.outerLips = span(48, 59);
        r.innerLips = span(60, 67);
        std::vector<cv::Point2d> left(s.p.begin() + 36, s.p.begin() + 42), right(s.p.begin() + 42, s.p.begin() + 48);
        if (auto p = findPupil(grey, left)) r.leftPupil = toYUp(*p, h);
        if (auto p = findPupil(grey, right)) r.rightPupil = toYUp(*p, h);

        // A square about the jaw's width, from the brows to the chin.
        const double side = cv::norm(s.p[16] - s.p[0]);
        const cv::Point2d centre = (mean(s, 17, 26) + s.p[8]) / 2;
        FaceObservation face;
        const Point c0 = toYUp(centre, h);
        face.bounds = {c0.x - side / 2, c0.y - side / 2, side, side};
        face.landmarks = std::move(r);
        face.confidence = c.learned       ? float(c.score)
                          : c.fromCascade ? 0.5f
                                          : float(1 / (1 + std::exp(-2 * c.score)));
        return face;
    }

    FaceDetectorOptions options_;
};

}  // namespace

DetectionTimings lastDetectionTimings() { return timings; }

std::shared_ptr<FaceDetector> makeFaceDetector(FaceDetectorOptions options) {
    return std::make_shared<DlibFaceDetector>(std::move(options));
}

}  // namespace zr::vision
