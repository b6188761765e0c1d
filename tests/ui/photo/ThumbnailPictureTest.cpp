// Cache thumbnails of each depth and alpha kind become pictures with the same colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ui/photo/ThumbnailPicture.h"

namespace zr::ui::photo::test {
namespace {

// A 2 × 1 image: the first pixel (r, g, b, a) in components of full scale 1, the second black.
engine::RenderedImage twoPixels(int bits, engine::RenderedAlpha alpha, double r, double g, double b, double a) {
    // Builds a one-row image in the form thumbnailPicture() reads. The components go into the
    // buffer exactly as given, so for premultiplied alpha the caller must scale the colours by a
    // beforehand.
    engine::RenderedImage image;
    image.width = 2;
    image.height = 1;
    image.bitsPerComponent = bits;
    image.alpha = alpha;
    image.rowBytes = 2 * image.bytesPerPixel() + 8;  // padded rows must be honoured
    // The trailing () zeroes the whole buffer. The loop below fills only the first pixel, so the
    // black second pixel and the row padding depend on it.
    auto buffer = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes]());
    const double components[] = {r, g, b, a};
    // The fourth component is written even when the alpha kind is none. This leaves a stray value
    // there that the picture has to ignore.
    for (int c = 0; c < 4; ++c) {
        if (bits == 8) {
            // Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 0.4
            // gives 102.
            buffer[c] = std::uint8_t(components[c] * 255 + 0.5);
        } else {
            // Components of 16 bits are stored in the machine's own byte order. memcpy writes them
            // into the byte buffer without a cast to a wider pointer type.
            const auto value = std::uint16_t(components[c] * 65535 + 0.5);
            std::memcpy(buffer.get() + 2 * c, &value, 2);
        }
    }
    // The aliasing constructor points at the bytes but shares ownership with the array pointer, so
    // the memory is still released with delete[].
    image.pixels = std::shared_ptr<const std::uint8_t>(buffer, buffer.get());
    return image;
}

struct Case {
    const char* name;
    int bits;
    engine::RenderedAlpha alpha;
    double a;
    // True when the colours are multiplied by a before they are stored. The expected colours stay
    // the same either way.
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
        // With a = 0.5 the red 0.8 is stored as 0.4, which is 102 in 8 bits, beside an alpha of
        // 128. Dividing back gives 102 / 128 = 0.797, inside the 0.01 tolerance.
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
        // The image dies with this inner block, so the check after it reads pixels that only the
        // picture can still be keeping alive.
        const auto image = twoPixels(8, engine::RenderedAlpha::none, 1, 0, 0, 1);
        picture = thumbnailPicture(image);
    }
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(ThumbnailPicture, ImageWithoutPixelsGivesNoPicture) {
    engine::RenderedImage empty;
    EXPECT_TRUE(thumbnailPicture(empty).isNull());
}

// A 30 × 20 picture in three upright stripes (red, green, blue), or its 20 × 30 turn in three
// lying stripes.
QImage stripes(bool upright) {
    QImage picture(upright ? QSize(30, 20) : QSize(20, 30), QImage::Format_RGBX8888);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixelColor(x, y, colours[(upright ? x : y) / 10]);
    return picture;
}

TEST(ThumbnailPicture, AFilledPictureIsTheMiddleOfTheScaledPictureAtExactlyTheCellsSize) {
    // The cell is filled by scaling until it is covered and then cutting the middle. For 30 × 20
    // into 10 × 40 the scale is 2, giving 60 × 40, and the middle 10 columns lie wholly in the
    // green stripe at 20 to 39.
    struct Row {
        const char* name;
        bool upright;
        QSize cell;
        QColor middle;
        QColor edge;  // at the cut's left or top edge
    };
    const Row rows[] = {
        {"a wide picture in a tall cell keeps its middle stripe", true, {10, 40}, Qt::green, Qt::green},
        {"a wide picture in a wider cell shows all three", true, {90, 20}, Qt::green, Qt::red},
        {"a tall picture in a wide cell keeps its middle stripe", false, {40, 10}, Qt::green, Qt::green},
        {"a picture grown to a larger cell", true, {60, 40}, Qt::green, Qt::red},
    };
    for (const Row& row : rows) {
        const QImage filled = filledPicture(stripes(row.upright), row.cell);
        ASSERT_EQ(filled.size(), row.cell) << row.name;
        EXPECT_EQ(filled.pixelColor(row.cell.width() / 2, row.cell.height() / 2), row.middle) << row.name;
        // The edge is sampled across the stripes: at the left for upright ones, at the top for
        // lying ones.
        const QPoint edge = row.upright ? QPoint(0, row.cell.height() / 2) : QPoint(row.cell.width() / 2, 0);
        const QColor found = filled.pixelColor(edge);
        // The tolerance leaves room for blending by the scaler. Blue needs no term of its own,
        // since a blue pixel would already be 255 off in red or green.
        EXPECT_LT(std::abs(found.red() - row.edge.red()) + std::abs(found.green() - row.edge.green()), 40)
            << row.name << ": " << found.name().toStdString();
    }
    // A null source and a cell with no width both give a null picture.
    EXPECT_TRUE(filledPicture(QImage(), {10, 10}).isNull());
    EXPECT_TRUE(filledPicture(stripes(true), {0, 10}).isNull());
}

TEST(ThumbnailPicture, APictureKeptForTheCacheComesBackWithItsPixelsUncopied) {
    QImage picture = stripes(true);
    const engine::RenderedImage rendered = renderedPicture(picture);
    ASSERT_TRUE(rendered.isValid());
    // The source has no alpha channel in use, yet the kept form is marked premultiplied.
    EXPECT_EQ(rendered.alpha, engine::RenderedAlpha::premultiplied);
    picture = QImage();  // the kept pixels outlive the picture they came from
    const QImage back = thumbnailPicture(rendered);
    ASSERT_EQ(back.size(), QSize(30, 20));
    // constBits() does not detach the image, so equal addresses prove that no copy was made.
    EXPECT_EQ(back.constBits(), rendered.pixels.get()) << "drawn from the kept pixels themselves";
    EXPECT_EQ(back.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(back.pixelColor(25, 15), QColor(Qt::blue));
    EXPECT_FALSE(renderedPicture(QImage()).isValid());
}

}  // namespace
}  // namespace zr::ui::photo::test
