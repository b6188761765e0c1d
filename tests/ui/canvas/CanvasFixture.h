#pragma once
// A canvas on a fake picture source, a manual lane and the stepped clock, with the passes run
// until every wanted tile has arrived.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/imaging/Image.h"
#include "support/EventLoop.h"
#include "support/ManualLane.h"
#include "support/SteppedClock.h"
#include "ui/canvas/CanvasRasterView.h"
#include "workspace/CanvasImageProvider.h"

namespace zr::ui::canvas::test {

// A picture source of a set size: a retouched and an unretouched recipe, either may be none.
class FakePictures final : public workspace::CanvasImageProvider {
public:
    engine::LoadedImage::Size size{6000, 4000};
    std::optional<imaging::Image> retouched;
    std::optional<imaging::Image> original;
    std::optional<std::uint64_t> key;
    int calls = 0;

    engine::LoadedImage::Size imageSize() const override { return size; }
    std::optional<imaging::Image> renderPreview(bool before, double) override {
        ++calls;
        return before ? original : retouched;
    }
    std::optional<std::uint64_t> pictureKey() const override { return key; }
    // Flat colours over the whole image (components 0 or 1 read the same in sRGB).
    static imaging::Image flat(float r, float g, float b, engine::LoadedImage::Size size) {
        return imaging::Image::constant(r, g, b, 1).cropped(imaging::Rect(0, 0, size.width, size.height));
    }
    void setFlat() {
        retouched = flat(1, 0, 0, size);
        original = flat(0, 0, 1, size);
    }
};

class CanvasFixture : public testing::Test {
protected:
    zr::test::ManualLane lane;
    zr::test::SteppedClock clock;
    FakePictures pictures;
    std::unique_ptr<CanvasRasterView> view;

    void make(int width, int height) {
        view = std::make_unique<CanvasRasterView>(lane, clock);
        view->resize(width, height);
        view->setProvider(&pictures);
        view->show();
        zr::test::processPendingEvents();
    }
    double ratio() const { return view->devicePixelRatioF(); }

    // One pass as the screen would get it.
    QImage frame() { return view->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Passes, lane items and deliveries until nothing more is wanted; the clock moves past the
    // zoom's rest each round.
    QImage settle() {
        for (int round = 0; round < 100; ++round) {
            view->repaint();
            if (lane.waitingCount() == 0 && !view->rendering()) break;
            lane.runAll();
            zr::test::processPendingEvents();
            clock.advance(CanvasRasterView::zoomRestDelay);
        }
        return frame();
    }

    static bool near(QColor a, QColor b, int tolerance = 2) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
    static QColor grayColor(double v) { return QColor::fromRgbF(float(v), float(v), float(v)); }
    static QColor red() { return QColor(255, 0, 0); }
    static QColor blue() { return QColor(0, 0, 255); }
};

}  // namespace zr::ui::canvas::test
