// A real photograph on the canvas at the zooms, split, original and backdrops a person sees; with
// ZR_SCREENSHOTS set the frames are written for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <memory>

#include "CanvasFixture.h"
#include "platform/color/ColorSpace.h"
#include "support/TempHome.h"
#include "support/WidgetProbe.h"

namespace zr::ui::canvas::test {
namespace {

// The unretouched stand-in: the photograph in grey, so the split shows.
class Greyed final : public imaging::PixelTransform {
public:
    // Works in place on four floats a pixel and leaves alpha alone. The weights add up to 1, so
    // white stays white, and the three equal channels are what the test later looks for on the
    // original's side.
    void apply(float* rgba, std::size_t pixels) const override {
        for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
            const float y = 0.2126f * rgba[0] + 0.7152f * rgba[1] + 0.0722f * rgba[2];
            rgba[0] = rgba[1] = rgba[2] = y;
        }
    }
};

// Returns the fixture in the working colour space and writes its size in pixels through the
// reference. The shared QImage goes along with its raw bits to keep them alive.
imaging::Image photograph(const std::string& fixture, engine::LoadedImage::Size& size) {
    auto held = std::make_shared<QImage>(QImage(QString::fromStdString(zr::test::fixturePath(fixture).string()))
                                             .convertToFormat(QImage::Format_RGBA8888));
    size = {double(held->width()), double(held->height())};
    const imaging::Image image =
        imaging::Image::fromMemory(held->constBits(), held->width(), held->height(), std::size_t(held->bytesPerLine()),
                                   {imaging::SampleType::U8, imaging::ChannelLayout::RGBA}, held);
    return image.colorMatched(color::ColorSpace::sRGB()->toWorkingSpace());
}

using CanvasScreenshots = CanvasFixture;

TEST_F(CanvasScreenshots, ThePhotographAtEachZoomSplitAndBackdrop) {
    // Writes the size straight into the fixture's pictures, before make builds the view on them.
    const imaging::Image photo = photograph("portraits/grace_hopper.jpg", pictures.size);
    pictures.retouched = photo;
    pictures.original = photo.colorMatched(std::make_shared<Greyed>());
    make(900, 640);
    const QString suffix = ratio() > 1 ? QStringLiteral("@2x") : QStringLiteral("@1x");
    const auto shoot = [&](const QString& name) {
        const QImage image = settle();
        zr::test::saveScreenshot(image, QStringLiteral("canvas-") + name + suffix);
        return image;
    };
    const auto centre = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); };

    const QImage fit = shoot(QStringLiteral("fit"));
    // 0.11 is the dark backdrop's grey, so a different centre shows that the photograph was drawn
    // there.
    EXPECT_NE(centre(fit), grayColor(0.11));
    // The zoom counts points per image pixel, so dividing by the ratio gives one device pixel per
    // image pixel: 0.5 on a screen with ratio 2. The zoom of 4 below becomes 2 points there, which
    // is again a scale of 4.
    view->setZoom(1 / ratio());
    shoot(QStringLiteral("100"));
    view->setZoom(4 / ratio());
    const QImage close = shoot(QStringLiteral("400"));
    // Four device pixels per image pixel: neighbours repeat.
    EXPECT_EQ(view->placement().scale, 4);
    view->fitImage();
    view->setSplitEnabled(true);
    view->setSplitFraction(0.5);
    const QImage split = shoot(QStringLiteral("split"));
    // Twenty points left of the middle, clear of the line, on the side that shows the grey
    // original.
    const QColor left = split.pixelColor(split.width() / 2 - int(20 * ratio()), split.height() / 2);
    EXPECT_EQ(left.red(), left.green());
    EXPECT_EQ(left.green(), left.blue());
    view->setShowOriginal(true);
    const QImage original = shoot(QStringLiteral("original"));
    // The same distance to the right, where the split had shown the retouched colours: grey here
    // means the original now fills both sides.
    const QColor right = original.pixelColor(original.width() / 2 + int(20 * ratio()), original.height() / 2);
    EXPECT_EQ(right.red(), right.blue());
    view->setShowOriginal(false);
    view->setSplitEnabled(false);
    for (const auto& [name, gray] :
         {std::pair{"black", 0.0}, std::pair{"dark", 0.11}, std::pair{"medium", 0.22}, std::pair{"light", 0.46}}) {
        view->setBackgroundGray(gray);
        const QImage image = shoot(QStringLiteral("backdrop-") + QString::fromLatin1(name));
        // The fitted picture leaves a margin, so the corner pixel shows the backdrop.
        EXPECT_TRUE(near(image.pixelColor(1, 1), grayColor(gray))) << name;
    }
    (void)close;
}

}  // namespace
}  // namespace zr::ui::canvas::test
