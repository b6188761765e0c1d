// The draw pass on a fake picture source: backdrop, frame, split, the original, fit on a new
// size, and tiles that equal one whole render.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "CanvasFixture.h"
#include "ui/canvas/rendering/TileRendering.h"

namespace zr::ui::canvas::test {
namespace {

using CanvasDraw = CanvasFixture;

TEST_F(CanvasDraw, NothingToShowDrawsTheBackdropAlone) {
    struct Case {
        double gray;
        bool sized;
        bool picture;
    };
    // Black, dark, medium and light backdrops; no size, or a size without a picture.
    for (const Case c :
         {Case{0.0, false, true}, Case{0.11, true, false}, Case{0.22, false, false}, Case{0.46, true, false}}) {
        pictures.size = c.sized ? engine::LoadedImage::Size{6000, 4000} : engine::LoadedImage::Size{};
        pictures.retouched.reset();
        pictures.original.reset();
        if (c.picture) pictures.setFlat();
        make(400, 300);
        view->setBackgroundGray(c.gray);
        const QImage image = settle();
        for (const QPoint at : {QPoint(0, 0), QPoint(image.width() / 2, image.height() / 2),
                                QPoint(image.width() - 1, image.height() - 1)})
            EXPECT_TRUE(near(image.pixelColor(at), grayColor(c.gray))) << c.gray << " at " << at.x() << "," << at.y();
        EXPECT_EQ(lane.waitingCount(), 0u);
    }
}

TEST_F(CanvasDraw, FrameIsOnePointAndTheSplitLineOneAndAHalf) {
    // At 2 device pixels per point: a 2400 × 1696 drawable, a 2-pixel frame and a 3-pixel line.
    pictures.setFlat();
    make(1200, 848);
    view->setSplitEnabled(true);
    const QImage image = settle();
    const int r = int(ratio());
    ASSERT_EQ(image.size(), QSize(1200 * r, 848 * r));
    // The fit of 0.192 puts the image at x 24 … 1176 and y 40 … 808 points.
    const int row = 424 * r;
    const QColor frame = grayColor(0.11 * 0.65);
    for (int x = 24 * r - r; x < 24 * r; ++x) EXPECT_TRUE(near(image.pixelColor(x, row), frame)) << x;
    EXPECT_TRUE(near(image.pixelColor(24 * r - r - 1, row), grayColor(0.11)));
    EXPECT_TRUE(near(image.pixelColor(24 * r, row), blue()));
    EXPECT_TRUE(near(image.pixelColor(1176 * r - 1, row), red()));
    EXPECT_TRUE(near(image.pixelColor(1176 * r, row), frame));
    EXPECT_TRUE(near(image.pixelColor(600 * r, 40 * r - 1), frame));  // the line stops at the picture

    int line = 0;
    for (int x = 590 * r; x < 610 * r; ++x) line += near(image.pixelColor(x, row), grayColor(0.95)) ? 1 : 0;
    EXPECT_EQ(line, r == 2 ? 3 : 2);
}

TEST_F(CanvasDraw, SplitShowsTheOriginalLeftOfItsLine) {
    // A 2400-pixel-wide drawable with the image from x = 600 to 1800 at 0.1 pixels per pixel.
    pictures.size = {12000, 8000};
    pictures.setFlat();
    make(2400, 800);
    const double r = ratio();
    view->resize(int(2400 / r), int(800 / r));
    view->setZoom(0.1 / r);
    view->setSplitEnabled(true);
    view->setSplitFraction(0.3);
    QImage image = settle();
    ASSERT_EQ(image.width(), 2400);
    const int row = 400;
    EXPECT_TRUE(near(image.pixelColor(599, row), grayColor(0.11 * 0.65)));
    int blues = 0;
    for (int x = 560; x < 760; ++x) blues += near(image.pixelColor(x, row), blue()) ? 1 : 0;
    // 120 pixels left of the line at 720, less the line's own half.
    EXPECT_NEAR(blues, 120 - 0.75 * r, 1);
    EXPECT_TRUE(near(image.pixelColor(600, row), blue()));
    EXPECT_TRUE(near(image.pixelColor(722, row), red()));

    // A line left of the image shows nowhere, nor does the original.
    view->setSplitFraction(0.2);
    image = settle();
    EXPECT_TRUE(near(image.pixelColor(480, row), grayColor(0.11)));
    EXPECT_TRUE(near(image.pixelColor(600, row), red()));
}

TEST_F(CanvasDraw, ShowingTheOriginalDisablesTheSplit) {
    pictures.setFlat();
    make(1200, 848);
    view->setSplitEnabled(true);
    view->setShowOriginal(true);
    const QImage image = settle();
    const int r = int(ratio());
    for (const int x : {30 * r, 600 * r - 1, 600 * r, 1100 * r})
        EXPECT_TRUE(near(image.pixelColor(x, 424 * r), blue())) << x;
}

TEST_F(CanvasDraw, ANewImageSizeEntersFitBeforeDrawing) {
    pictures.setFlat();
    make(1200, 848);
    view->setZoom(4);
    settle();
    ASSERT_FALSE(view->zoomModel().fitMode());
    pictures.size = {3000, 4000};
    pictures.setFlat();
    view->requestDraw();
    const QImage image = settle();
    EXPECT_TRUE(view->zoomModel().fitMode());
    const int r = int(ratio());
    // 800 / 4000 = 0.2: 600 points wide, from x = 300.
    EXPECT_TRUE(near(image.pixelColor(300 * r - 1, 424 * r), grayColor(0.11 * 0.65)));
    EXPECT_TRUE(near(image.pixelColor(300 * r, 424 * r), red()));
    EXPECT_TRUE(near(image.pixelColor(900 * r, 424 * r), grayColor(0.11 * 0.65)));
}

// A picture with detail everywhere: a smooth pattern enlarged as the workspace enlarges its
// preview levels.
imaging::Image patterned(int width, int height, double enlarge) {
    std::vector<float> values(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &values[(std::size_t(y) * width + x) * 4];
            p[0] = 0.5f + 0.5f * std::sin(x * 0.31f) * std::cos(y * 0.17f);
            p[1] = float(x) / width;
            p[2] = float((x * 7 + y * 13) % 29) / 29.0f;
            p[3] = 1;
        }
    return imaging::Image::fromRGBAf(std::move(values), width, height)
        .transformed(imaging::Affine::scale(enlarge, enlarge));
}

TEST_F(CanvasDraw, TilesEqualOneWholeRenderOfTheirRectangle) {
    struct Case {
        double enlarge;  // the picture's own enlargement to source pixels
        double zoom;     // points per pixel; 0: fit
        QPointF anchor;
    };
    for (const Case c : {Case{10, 0, {}}, Case{10, 0.7, {311, 207}}, Case{10, 2.3, {50, 800}}, Case{1, 4, {450, 350}},
                         Case{1, 1.5, {100, 100}}}) {
        pictures.size = {600 * c.enlarge, 400 * c.enlarge};
        pictures.retouched = patterned(600, 400, c.enlarge);
        make(900, 700);
        if (c.zoom > 0) view->setZoom(c.zoom, c.anchor);
        settle();
        const auto& placed = view->placement();
        const TileLayerKey layer = view->shownLayer();
        const QRect vis = placed.visible;
        const imaging::PixelRect region{vis.x() - placed.origin.x(),
                                        placed.drawable.height() - (vis.y() + vis.height()) - placed.origin.y(),
                                        vis.width(), vis.height()};
        QImage mosaic(vis.size(), QImage::Format_ARGB32_Premultiplied);
        mosaic.fill(Qt::transparent);
        const TileCache::Layer* tiles = view->tileCache().layer(layer);
        ASSERT_NE(tiles, nullptr);
        {
            QPainter painter(&mosaic);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const auto& entry : *tiles) {
                const TileCache::Tile& tile = entry.second;
                ASSERT_EQ(tile.image.size(), QSize(tile.valid.width, tile.valid.height));
                painter.drawImage(QPoint(tile.valid.x - region.x, region.maxY() - tile.valid.maxY()), tile.image);
            }
        }
        const imaging::Image recipe =
            tileRecipe(*pictures.retouched, layer.scale, pictures.size.width, pictures.size.height);
        const QImage whole = renderRegion(canvasContext(), recipe, region);
        ASSERT_EQ(whole.size(), mosaic.size());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) differing += whole.pixel(x, y) != mosaic.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "zoom " << c.zoom;
    }
}

}  // namespace
}  // namespace zr::ui::canvas::test
