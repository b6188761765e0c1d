/*
 * Checks that each name in the symbol list gives a pixmap of the right size with something drawn
 * on it, that tint and device pixel ratio are applied, and that an unknown name gives a null
 * pixmap. The tests read the result back pixel by pixel, since a symbol that fails to draw could
 * still have the right size.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/design/ZRSymbol.h"

namespace zr::ui::design {
namespace {

bool hasInk(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) return true;
        }
    }
    return false;
}

TEST(SymbolTest, EveryListedSymbolDrawsAtSmallAndLargeSizes) {
    const QStringList names = ZRSymbol::names();
    ASSERT_GE(names.size(), 90);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(ZRSymbol::exists(name));
        for (const double size : {16.0, 48.0}) {
            const QPixmap pixmap = ZRSymbol::pixmap(name, size, Qt::white, 1);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.width(), int(size));
            EXPECT_TRUE(hasInk(pixmap));
        }
    }
}

TEST(SymbolTest, TintColoursEveryDrawnPixelAndDevicePixelsFollowTheRatio) {
    const QPixmap pixmap = ZRSymbol::pixmap(QStringLiteral("heart"), 24, QColor(255, 0, 0), 2);
    EXPECT_EQ(pixmap.width(), 48);
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Partly covered edge pixels are skipped, since rounding at low alpha can shift their
            // colour.
            if (qAlpha(pixel) < 255) continue;
            ++inked;
            EXPECT_EQ(qRed(pixel), 255);
            EXPECT_EQ(qGreen(pixel), 0);
            EXPECT_EQ(qBlue(pixel), 0);
        }
    }
    // Without this, an empty pixmap would pass, as the loop would have compared nothing.
    EXPECT_GT(inked, 20);
}

TEST(SymbolTest, UnknownSymbolDrawsNothing) {
    EXPECT_FALSE(ZRSymbol::exists(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(ZRSymbol::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::white, 1).isNull());
}

}  // namespace
}  // namespace zr::ui::design
