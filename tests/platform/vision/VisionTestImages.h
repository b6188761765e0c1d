#pragma once
// Test pictures for the vision tests: fixtures read with dlib's codecs, simple geometric
// edits, the hand-marked landmarks, and PNG output for looking at results.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/vision/FaceDetector.h"

namespace zr::vision::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // row 0 at the top

    RgbBitmap view() const { return {rgb.data(), width, height, std::size_t(width) * 3, 3}; }
    std::uint8_t* at(int x, int y) { return rgb.data() + (std::size_t(y) * width + x) * 3; }
};

std::filesystem::path fixture(const std::string& name);
Picture loadPicture(const std::filesystem::path& path);
void savePng(const Picture& picture, const std::filesystem::path& path);

Picture scaled(const Picture& p, double factor);
Picture cropped(const Picture& p, int x, int y, int w, int h);
// Quarter turns: +1 anticlockwise, −1 clockwise.
Picture turned(const Picture& p, int quarterTurns);
// Turned by any angle (degrees, anticlockwise) about its centre onto a mid-grey ground large
// enough to hold all of it.
Picture rotatedOnGrey(const Picture& p, double degrees);
Picture canvas(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
void paste(Picture& onto, const Picture& p, int x, int y);

// Hand-marked points of a fixture, in pixel indices, y down.
std::map<std::string, Point> markedLandmarks(const std::string& fixtureName);

// Draws a point as a small cross / a polyline (y-up input) on a picture, for overlays.
void mark(Picture& p, Point yUp, std::uint8_t r, std::uint8_t g, std::uint8_t b, int size = 2);
void drawPolyline(Picture& p, const std::vector<Point>& yUp, bool closed, std::uint8_t r, std::uint8_t g,
                  std::uint8_t b);

// Where tests write pictures for a person to look at: a folder under the build tree.
std::filesystem::path overlayFolder();

}  // namespace zr::vision::test
