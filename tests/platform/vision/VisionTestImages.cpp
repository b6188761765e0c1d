/*
 * Supplies the vision tests with RGB pictures: reads them from disk, makes altered copies, draws
 * on them and writes them out. The edits go through OpenCV headers that borrow a Picture's own
 * buffer, and fromMat copies each result into a new Picture, so their input stays as it was.
 * paste, mark and drawPolyline instead write through such a header into the picture they are
 * given.
 */
#include "VisionTestImages.h"

#include <dlib/image_io.h>
#include <dlib/image_transforms.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace zr::vision::test {

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(ZR_TEST_FIXTURES) / "portraits" / name;
}

Picture loadPicture(const std::filesystem::path& path) {
    dlib::array2d<dlib::rgb_pixel> img;
    dlib::load_image(img, path.string());
    Picture p;
    p.width = int(img.nc());
    p.height = int(img.nr());
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    for (long y = 0; y < img.nr(); ++y)
        for (long x = 0; x < img.nc(); ++x) {
            auto* px = p.at(int(x), int(y));
            px[0] = img[y][x].red;
            px[1] = img[y][x].green;
            px[2] = img[y][x].blue;
        }
    return p;
}

void savePng(const Picture& p, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    // dlib takes rows before columns, hence height first.
    dlib::array2d<dlib::rgb_pixel> img(p.height, p.width);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto* px = p.rgb.data() + (std::size_t(y) * p.width + x) * 3;
            img[y][x] = dlib::rgb_pixel(px[0], px[1], px[2]);
        }
    dlib::save_png(img, path.string());
}

// Borrows the pixels without copying, so the Mat must not outlive p or a resize of p.rgb. The
// const_cast is there because cv::Mat takes a mutable pointer; callers holding a const Picture may
// only read through it.
static cv::Mat asMat(const Picture& p) {
    return cv::Mat(p.height, p.width, CV_8UC3, const_cast<std::uint8_t*>(p.rgb.data()));
}

static Picture fromMat(const cv::Mat& m) {
    Picture p;
    p.width = m.cols;
    p.height = m.rows;
    p.rgb.resize(std::size_t(p.width) * p.height * 3);
    // A header over p.rgb: its size and type already match m, so copyTo keeps this memory and the
    // pixels land in the vector.
    cv::Mat out(p.height, p.width, CV_8UC3, p.rgb.data());
    m.copyTo(out);
    return p;
}

Picture scaled(const Picture& p, double factor) {
    cv::Mat out;
    // Sizes round to the nearest pixel: 101 wide at 0.5 gives 51. Area averaging avoids aliasing
    // when shrinking.
    cv::resize(asMat(p), out, cv::Size(int(std::lround(p.width * factor)), int(std::lround(p.height * factor))), 0, 0,
               factor < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    return fromMat(out);
}

Picture cropped(const Picture& p, int x, int y, int w, int h) {
    // The rectangle must lie inside the picture; OpenCV throws rather than clipping it.
    return fromMat(asMat(p)(cv::Rect(x, y, w, h)).clone());
}

Picture turned(const Picture& p, int quarterTurns) {
    cv::Mat out;
    cv::rotate(asMat(p), out, quarterTurns > 0 ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
    return fromMat(out);
}

Picture rotatedOnGrey(const Picture& p, double degrees) {
    const double r = degrees * CV_PI / 180, c = std::abs(std::cos(r)), s = std::abs(std::sin(r));
    // The box that encloses the turned picture: 100 by 50 at 30 degrees needs 86.6 + 25, so 112
    // wide, and 50 + 43.3, so 94 high.
    const int w = int(std::ceil(p.width * c + p.height * s)), h = int(std::ceil(p.width * s + p.height * c));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(p.width) / 2, float(p.height) / 2), degrees, 1);
    // The matrix keeps the old centre fixed; adding half the growth moves it to the middle of the
    // new canvas, by 6 and 22 in that example.
    m.at<double>(0, 2) += (w - p.width) / 2.0;
    m.at<double>(1, 2) += (h - p.height) / 2.0;
    cv::Mat out;
    cv::warpAffine(asMat(p), out, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128, 128, 128));
    return fromMat(out);
}

Picture canvas(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
        p.rgb[i] = r;
        p.rgb[i + 1] = g;
        p.rgb[i + 2] = b;
    }
    return p;
}

void paste(Picture& onto, const Picture& p, int x, int y) {
    cv::Mat dst = asMat(onto);
    // The pasted picture must fit wholly inside. The target rectangle already has its size, so
    // copyTo writes into onto's own pixels.
    asMat(p).copyTo(dst(cv::Rect(x, y, p.width, p.height)));
}

std::map<std::string, Point> markedLandmarks(const std::string& fixtureName) {
    std::ifstream in(fixture("landmarks.json"));
    const auto doc = nlohmann::json::parse(in);
    std::map<std::string, Point> out;
    for (const auto& [name, xy] : doc.at("faces").at(fixtureName).items())
        out[name] = {xy[0].get<double>(), xy[1].get<double>()};
    return out;
}

void mark(Picture& p, Point q, std::uint8_t r, std::uint8_t g, std::uint8_t b, int size) {
    cv::Mat m = asMat(p);
    // From y-up coordinates with pixel centres at halves to a pixel index, y down: in a picture
    // 100 high, (10.5, 99.5) becomes column 10, row 0.
    const cv::Point c(int(std::lround(q.x - 0.5)), int(std::lround(p.height - q.y - 0.5)));
    cv::line(m, c - cv::Point(size, size), c + cv::Point(size, size), cv::Scalar(r, g, b));
    cv::line(m, c - cv::Point(size, -size), c + cv::Point(size, -size), cv::Scalar(r, g, b));
}

void drawPolyline(Picture& p, const std::vector<Point>& pts, bool closed, std::uint8_t r, std::uint8_t g,
                  std::uint8_t b) {
    cv::Mat m = asMat(p);
    std::vector<cv::Point> poly;
    for (const auto& q : pts) poly.emplace_back(int(std::lround(q.x - 0.5)), int(std::lround(p.height - q.y - 0.5)));
    cv::polylines(m, poly, closed, cv::Scalar(r, g, b));
}

std::filesystem::path overlayFolder() { return std::filesystem::path(ZR_TEST_OVERLAYS); }

}  // namespace zr::vision::test
