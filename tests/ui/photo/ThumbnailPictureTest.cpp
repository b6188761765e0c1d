// Cache thumbnails of each depth and alpha kind become pictures with the same colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ui/photo/ThumbnailPicture.h"

namespace zr::ui::photo::test {
namespace {

// A 2 × 1 image: the first pixel (r, g, b, a) in components of full scale 1, the second black.
engine::RenderedImage twoPixels(int bits, engine::RenderedAlpha alpha, double r, double g, double b, double a) {
    engine::RenderedImage image;
    image.width = 2;
    image.height = 1;
    image.bitsPerComponent = bits;
    image.alpha = alpha;
    image.rowBytes = 2 * image.bytesPerPixel() + 8;  // padded rows must be honoured
    auto buffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes]());
    const double components[] = {r, g, b, a};
    for (int c = 0; c < 4; ++c) {
        if (bits == 8) {
            buffer[c] = std::uint8_t(components[c] * 255 + 0.5);
        } else {
            const auto value = std::uint16_t(components[c] * 65535 + 0.5);
            std::memcpy(buffer.get() + 2 * c, &value, 2);
        }
    }
    image.pixels = std::shared_ptr<const std::uint8_t>(buffer, buffer.get());
    return image;
}

struct Case {
    const char* name;
    int bits;
    engine::RenderedAlpha alpha;
    double a;
    bool premultipliedInput;
    double expectedAlpha;
};

TEST(ThumbnailPicture, EveryDepthAndAlphaKindKeepsItsColours) {
    const Case cases[] = {
        {"8-bit opaque ignores the fourth component", 8, engine::RenderedAlpha::none, 0.2, false, 1.0},
        {"8-bit straight alpha", 8, engine::RenderedAlpha::unassociated, 0.5, false, 0.5},
        {"8-bit premultiplied alpha", 8, engine::RenderedAlpha::premultiplied, 0.5, true, 0.5},
        {"16-bit opaque", 16, engine::RenderedAlpha::none, 0.3, false, 1.0},
        {"16-bit straight alpha", 16, engine::RenderedAlpha::unassociated, 0.5, false, 0.5},
        {"16-bit premultiplied alpha", 16, engine::RenderedAlpha::premultiplied, 0.5, true, 0.5},
    };
    for (const auto& c : cases) {
        const double m = c.premultipliedInput ? c.a : 1.0;
        const auto image = twoPixels(c.bits, c.alpha, 0.8 * m, 0.4 * m, 0.2 * m, c.a);
        const QImage picture = thumbnailPicture(image);
        ASSERT_FALSE(picture.isNull()) << c.name;
        EXPECT_EQ(picture.size(), QSize(2, 1)) << c.name;
        const QColor first = picture.pixelColor(0, 0);
        EXPECT_NEAR(first.redF(), 0.8, 0.01) << c.name;
        EXPECT_NEAR(first.greenF(), 0.4, 0.01) << c.name;
        EXPECT_NEAR(first.blueF(), 0.2, 0.01) << c.name;
        EXPECT_NEAR(first.alphaF(), c.expectedAlpha, 0.01) << c.name;
        EXPECT_EQ(picture.pixelColor(1, 0).red(), 0) << c.name;
    }
}

TEST(ThumbnailPicture, PictureOutlivesTheThumbnailItCameFrom) {
    QImage picture;
    {
        const auto image = twoPixels(8, engine::RenderedAlpha::none, 1, 0, 0, 1);
        picture = thumbnailPicture(image);
    }
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(ThumbnailPicture, ImageWithoutPixelsGivesNoPicture) {
    engine::RenderedImage empty;
    EXPECT_TRUE(thumbnailPicture(empty).isNull());
}

}  // namespace
}  // namespace zr::ui::photo::test
