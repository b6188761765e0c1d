#include "platform/raster/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace zr::raster {
namespace {

constexpr double kPi = std::numbers::pi;

double sum(const std::vector<float>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

double grey(const Canvas& c, int x, int y) { return c.at(x, y) / 255.0; }

Canvas makeCanvas(int w, int h, PixelMode mode = PixelMode::Gray) {
    auto c = Canvas::make(w, h, mode);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
}

TEST(CanvasTest, NoCanvasForEmptySize) {
    EXPECT_FALSE(Canvas::make(0, 10).has_value());
    EXPECT_FALSE(Canvas::make(10, -3).has_value());
    auto c = makeCanvas(3, 2);
    for (auto v : c.bottomRowFirst()) EXPECT_EQ(v, 0);
}

// A disc's coverage adds up to its area, at radii from a few pixels up and off-grid centres.
TEST(CanvasTest, DiscCoverageMatchesItsArea) {
    struct Case {
        double cx, cy, r;
    };
    for (const Case& k : {Case{10.3, 9.7, 3.3}, Case{40.5, 40.25, 17.0}, Case{100.1, 99.9, 57.5}}) {
        auto c = makeCanvas(220, 220);
        Path p;
        p.addEllipseInRect(k.cx - k.r, k.cy - k.r, 2 * k.r, 2 * k.r);
        const double area = kPi * k.r * k.r;
        EXPECT_NEAR(sum(c.coverage(p)), area, 0.005 * area) << "r = " << k.r;
        c.fillPath(p);
        double painted = 0;
        for (auto v : c.bottomRowFirst()) painted += v / 255.0;
        EXPECT_NEAR(painted, area, 0.005 * area) << "r = " << k.r;
    }
}

TEST(CanvasTest, RotatedEllipseKeepsItsAreaAndAxes) {
    auto c = makeCanvas(200, 200);
    const double rx = 60, ry = 20, angle = kPi / 6;
    c.saveState();
    c.translate(100, 100);
    c.rotate(angle);
    c.fillEllipseInRect(-rx, -ry, 2 * rx, 2 * ry);
    c.restoreState();
    double painted = 0;
    for (auto v : c.bottomRowFirst()) painted += v / 255.0;
    EXPECT_NEAR(painted, kPi * rx * ry, 0.005 * kPi * rx * ry);
    // Along the turned major axis, 55 px out: inside; along the unturned x axis: outside.
    EXPECT_EQ(c.at(int(100 + 55 * std::cos(angle)), int(100 + 55 * std::sin(angle))), 255);
    EXPECT_EQ(c.at(100 + 55, 100), 0);
    // The state came back: a fill now is untransformed.
    c.fillRect(0, 0, 2, 2);
    EXPECT_EQ(c.at(1, 1), 255);
}

// An L-shaped polyline stroked with round caps and a round join: two rectangles, a half disc
// at each end and the outer quarter disc at the corner.
TEST(CanvasTest, StrokeHasRoundCapsAndJoins) {
    auto c = makeCanvas(200, 200);
    const double L = 100, h = 10;  // leg length, half the line width
    const Point o{40, 60};
    c.setLineWidth(2 * h);
    c.setLineCap(LineCap::Round);
    c.setLineJoin(LineJoin::Round);
    Path p;
    p.addLines({o, {o.x + L, o.y}, {o.x + L, o.y + L}});
    c.strokePath(p);
    double painted = 0;
    for (auto v : c.bottomRowFirst()) painted += v / 255.0;
    const double expected = 4 * L * h - h * h + kPi * h * h / 4 + kPi * h * h;
    EXPECT_NEAR(painted, expected, 0.005 * expected);
    // Round cap: 9 px beyond the start is inside, the square cap's corner is not.
    EXPECT_EQ(c.at(int(o.x - 8.5), int(o.y)), 255);
    EXPECT_EQ(c.at(int(o.x - 9), int(o.y - 9)), 0);
    // Round join: on the outer diagonal 0.9 h out is inside, the miter corner is not.
    const double d = 0.9 * h / std::sqrt(2.0);
    EXPECT_EQ(c.at(int(o.x + L + d - 0.5), int(o.y - d - 0.5)), 255);
    EXPECT_EQ(c.at(int(o.x + L + 0.95 * h), int(o.y - 0.95 * h)), 0);
    // The stroke is drawn in the stroke colour, not the fill colour.
    auto d2 = makeCanvas(20, 20);
    d2.setFillColor(Color::gray(1));
    d2.setStrokeColor(Color::gray(0.5f));
    d2.setLineWidth(4);
    d2.setLineCap(LineCap::Round);
    Path q;
    q.addLines({{2, 10}, {18, 10}});
    d2.strokePath(q);
    EXPECT_NEAR(grey(d2, 10, 10), 0.5, 0.01);
}

// Overlapping subpaths of the same direction add up to one cover (non-zero winding); the
// centre of a pentagram, wound twice, is filled.
TEST(CanvasTest, NonZeroWinding) {
    auto c = makeCanvas(100, 100);
    Path p;
    p.addRect(10, 10, 40, 40);
    p.addRect(30, 30, 40, 40);
    const auto cov = c.coverage(p);
    EXPECT_FLOAT_EQ(cov[40 * 100 + 40], 1.0f);
    EXPECT_NEAR(sum(cov), 2 * 1600 - 400, 1.0);
    Path star;
    std::vector<Point> pts;
    for (int i = 0; i < 5; ++i) {
        const double a = kPi / 2 + i * 4 * kPi / 5;
        pts.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
    }
    star.addPolygon(pts);
    EXPECT_FLOAT_EQ(c.coverage(star)[50 * 100 + 50], 1.0f);
    // Opposite windings cancel: a square traced backwards inside another leaves a hole.
    Path hole;
    hole.addPolygon({{10, 10}, {90, 10}, {90, 90}, {10, 90}});
    hole.addPolygon({{30, 30}, {30, 70}, {70, 70}, {70, 30}});
    const auto h = c.coverage(hole);
    EXPECT_FLOAT_EQ(h[50 * 100 + 50], 0.0f);
    EXPECT_FLOAT_EQ(h[20 * 100 + 20], 1.0f);
}

TEST(CanvasTest, ClipStackNestsAndRestores) {
    auto c = makeCanvas(100, 100);
    c.saveState();
    Path left;
    left.addRect(0, 0, 50, 100);
    c.clip(left);
    c.saveState();
    Path bottom;
    bottom.addRect(0, 0, 100, 50);
    c.clip(bottom);
    c.setFillColor(Color::gray(1));
    c.fillRect(0, 0, 100, 100);
    c.restoreState();
    EXPECT_EQ(c.at(25, 25), 255);  // inside both clips
    EXPECT_EQ(c.at(25, 75), 0);    // outside the inner clip
    EXPECT_EQ(c.at(75, 25), 0);    // outside the outer clip
    c.setFillColor(Color::gray(0.5f));
    c.fillRect(0, 50, 100, 50);  // the outer clip alone is in force
    EXPECT_EQ(c.at(25, 75), 128);
    EXPECT_EQ(c.at(75, 75), 0);
    c.restoreState();
    c.fillRect(60, 60, 10, 10);  // no clip: the fill colour came back as white
    EXPECT_EQ(c.at(65, 65), 255);
    // A half-pixel clip edge halves the coverage.
    auto d = makeCanvas(10, 10);
    Path half;
    half.addRect(0, 0, 4.5, 10);
    d.clip(half);
    d.fillRect(0, 0, 10, 10);
    EXPECT_NEAR(grey(d, 4, 5), 0.5, 0.01);
    EXPECT_EQ(d.at(5, 5), 0);
}

TEST(CanvasTest, LightenKeepsTheBrighterValue) {
    auto c = makeCanvas(10, 10);
    c.setFillColor(Color::gray(0.6f));
    c.fillRect(0, 0, 10, 5);
    c.setBlendMode(BlendMode::Lighten);
    c.setFillColor(Color::gray(0.3f));
    c.fillRect(0, 0, 10, 10);
    EXPECT_EQ(c.at(5, 2), 153);  // 0.6 stays
    EXPECT_EQ(c.at(5, 7), 77);   // 0.3 over black
    c.setFillColor(Color::gray(0.9f));
    c.fillRect(0, 0, 5, 10);
    EXPECT_EQ(c.at(2, 2), 230);
    // Partial coverage moves only that share of the way.
    c.setFillColor(Color::gray(1.0f));
    c.fillRect(7, 0, 0.5, 10);
    EXPECT_NEAR(grey(c, 7, 2), 0.6 + 0.4 * 0.5, 0.01);
}

TEST(CanvasTest, RadialGradientRunsBetweenCircles) {
    auto c = makeCanvas(101, 101);
    c.drawRadialGradient({{0, Color::gray(1)}, {1, Color::gray(0)}}, {50.5, 50.5}, 0, {50.5, 50.5}, 40, false, false);
    EXPECT_EQ(c.at(50, 50), 255);
    EXPECT_NEAR(grey(c, 70, 50), 0.5, 0.02);
    EXPECT_EQ(c.at(95, 50), 0);  // beyond the end circle, not extended
    auto d = makeCanvas(101, 101);
    d.drawRadialGradient({{0, Color::gray(1)}, {1, Color::gray(0.25f)}}, {50.5, 50.5}, 0, {50.5, 50.5}, 40, false,
                         true);
    EXPECT_NEAR(grey(d, 95, 50), 0.25, 0.01);
    // Clipped to a disc, the gradient stays inside it.
    auto e = makeCanvas(101, 101);
    Path disc;
    disc.addEllipseInRect(40, 40, 20, 20);
    e.clip(disc);
    e.drawRadialGradient({{0, Color::gray(1)}, {1, Color::gray(1)}}, {50, 50}, 0, {50, 50}, 100, true, true);
    EXPECT_EQ(e.at(50, 50), 255);
    EXPECT_EQ(e.at(70, 50), 0);
}

// A gradient that is not extended paints only round its circles; it paints there exactly what
// the same gradient paints when extended past its end with a transparent end colour.
TEST(CanvasTest, UnextendedRadialGradientPaintsAsTheExtendedOneWithATransparentEnd) {
    struct Case {
        const char* name;
        Transform transform;
        Point c0, c1;
        double r0, r1;
    } cases[] = {
        {"concentric, untransformed", {}, {30.2, 20.7}, {30.2, 20.7}, 0, 9.5},
        {"two centres", {}, {25, 22}, {33, 18}, 2, 11},
        {"scaled and moved",
         Transform::translation(5, 3).after(Transform::scaling(2.5, 1.5)),
         {12, 10},
         {12, 10},
         0,
         6},
        {"rotated", Transform::translation(40, 0).after(Transform::rotation(kPi / 6)), {10, 15}, {14, 15}, 1, 7},
    };
    const std::vector<GradientStop> stops = {{0, {1, 0.5f, 0, 1}}, {0.55f, {1, 0.5f, 0, 1}}, {1, {0, 0, 0, 0.4f}}};
    std::vector<GradientStop> transparentEnd = stops;
    transparentEnd.push_back({1, {0, 0, 0, 0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bounded = makeCanvas(64, 48, PixelMode::RGBA), extended = makeCanvas(64, 48, PixelMode::RGBA);
        for (Canvas* canvas : {&bounded, &extended}) {
            canvas->setFillColor({0, 0, 0, 1});
            canvas->fillRect(0, 0, 64, 48);
            canvas->concat(c.transform);
        }
        bounded.drawRadialGradient(stops, c.c0, c.r0, c.c1, c.r1, false, false);
        extended.drawRadialGradient(transparentEnd, c.c0, c.r0, c.c1, c.r1, false, true);
        EXPECT_EQ(bounded.bottomRowFirst(), extended.bottomRowFirst());
        int painted = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) painted += bounded.at(x, y, 0) > 0;
        EXPECT_GT(painted, 20);
    }
}

TEST(CanvasTest, RgbaIsPremultiplied) {
    auto c = makeCanvas(4, 4, PixelMode::RGBA);
    c.setFillColor({1, 0, 0, 0.5f});
    c.fillRect(0, 0, 4, 4);
    EXPECT_EQ(c.at(1, 1, 0), 128);
    EXPECT_EQ(c.at(1, 1, 1), 0);
    EXPECT_EQ(c.at(1, 1, 3), 128);
    c.setFillColor({0, 0, 1, 0.5f});
    c.fillRect(0, 0, 4, 4);
    EXPECT_EQ(c.at(1, 1, 0), 64);
    EXPECT_EQ(c.at(1, 1, 2), 128);
    EXPECT_EQ(c.at(1, 1, 3), 192);  // 128/255 stored, then half of the rest
}

TEST(CanvasTest, YUpFlippedOnceForBitmaps) {
    auto c = makeCanvas(3, 4);
    c.fillRect(0, 0, 3, 1);  // bottom row
    EXPECT_EQ(c.at(1, 0), 255);
    const auto top = c.topRowFirst();
    EXPECT_EQ(top[3 * 3 + 1], 255);
    EXPECT_EQ(top[1], 0);
}

TEST(CanvasTest, AntialiasingCanBeSwitchedOff) {
    auto c = makeCanvas(10, 10);
    c.setShouldAntialias(false);
    c.fillRect(0, 0, 4.6, 10);
    EXPECT_EQ(c.at(4, 5), 255);
    c.fillRect(0, 0, 5.2, 10);
    EXPECT_EQ(c.at(5, 5), 0);
}

// A canvas reads zero before any drawing, the size of a freshly mapped block or of reused heap
// memory, and a copy of it into dirty memory clears the rows never drawn on and carries the
// drawn ones, flipped.
TEST(CanvasTest, LargeCanvasStartsClearAndCopiesFlippedIntoDirtyMemory) {
    for (PixelMode mode : {PixelMode::Gray, PixelMode::RGBA, PixelMode::Gray}) {
        {
            std::vector<std::uint8_t> dirty(1200 * 1000, 0xCD);  // heap memory the next canvas may reuse
        }
        auto c = makeCanvas(1200, 1000, mode);
        const auto& pixels = c.bottomRowFirst();
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v == 0; }));
        c.setFillColor({0.5f, 0.25f, 1, 1});
        c.fillEllipseInRect(300.5, 400.25, 80, 60);
        const std::size_t rowBytes = std::size_t(c.width()) * c.channels();
        std::vector<std::uint8_t> copy(pixels.size(), 0xAB);
        c.copyTopRowFirst(copy.data());
        std::size_t wrong = 0;
        for (int y = 0; y < c.height(); ++y)
            for (std::size_t i = 0; i < rowBytes; ++i)
                if (copy[std::size_t(c.height() - 1 - y) * rowBytes + i] != pixels[std::size_t(y) * rowBytes + i])
                    ++wrong;
        EXPECT_EQ(wrong, 0u) << "mode " << int(mode);
        EXPECT_EQ(c.topRowFirst(), copy);
        EXPECT_GT(c.at(340, 430), 0);
    }
}

// Filling the whole canvas at once paints what filling its rectangle paints, over any earlier
// drawing, in either pixel mode, blend mode and alpha, under a clip or none.
TEST(CanvasTest, FillAllPaintsAsTheCanvasRectangle) {
    struct Case {
        PixelMode mode;
        BlendMode blend;
        float alpha;
        bool clipped;
    };
    for (const Case& k :
         {Case{PixelMode::Gray, BlendMode::Normal, 1, false}, Case{PixelMode::Gray, BlendMode::Normal, 0.4f, false},
          Case{PixelMode::Gray, BlendMode::Lighten, 0.7f, false}, Case{PixelMode::Gray, BlendMode::Normal, 1, true},
          Case{PixelMode::RGBA, BlendMode::Normal, 1, false}, Case{PixelMode::RGBA, BlendMode::Lighten, 0.6f, false},
          Case{PixelMode::RGBA, BlendMode::Normal, 0.3f, true}}) {
        auto paintScene = [&] {
            auto c = makeCanvas(37, 23, k.mode);
            c.setFillColor({0.9f, 0.2f, 0.5f, 0.8f});
            c.fillEllipseInRect(3.3, 2.1, 20.4, 15.7);
            c.setFillColor({0.1f, 0.6f, 0.3f, 1});
            c.fillEllipseInRect(15.5, 6.2, 19.1, 14.6);
            if (k.clipped) {
                Path disc;
                disc.addEllipseInRect(8.4, 3.9, 17.2, 16.3);
                c.clip(disc);
            }
            c.setBlendMode(k.blend);
            c.setFillColor({0.35f, 0.75f, 0.55f, k.alpha});
            return c;
        };
        auto byRectangle = paintScene();
        byRectangle.fillRect(0, 0, byRectangle.width(), byRectangle.height());
        auto whole = paintScene();
        whole.translate(5, 7);  // device space: the transform plays no part
        whole.fillAll();
        EXPECT_EQ(whole.bottomRowFirst(), byRectangle.bottomRowFirst())
            << "mode " << int(k.mode) << ", blend " << int(k.blend) << ", alpha " << k.alpha << ", clip " << k.clipped;
    }
}

}  // namespace
}  // namespace zr::raster
