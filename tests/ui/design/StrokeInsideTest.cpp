// An outline lies wholly inside its shape, whatever the pen's width: nothing outside the rounded
// shape is touched, and the edge's own pixels carry the pen.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include "ui/design/StrokeInside.h"

namespace zr::ui::design {
namespace {

struct Outline {
    double penWidth;
    double radius;
};

class StrokeInsideTest : public ::testing::TestWithParam<Outline> {};

TEST_P(StrokeInsideTest, InkStaysInsideTheShapeAndReachesItsEdge) {
    const Outline outline = GetParam();
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF shape(5, 5, 30, 20);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::red);  // left as none: the outline is not filled
        strokeInside(painter, shape, outline.radius, QPen(Qt::black, outline.penWidth));
    }
    QPainterPath inside;
    inside.addRoundedRect(shape, outline.radius, outline.radius);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0) continue;
            // Pixels wholly outside the shape stay untouched, corners included.
            EXPECT_TRUE(inside.intersects(QRectF(x + 0.05, y + 0.05, 0.9, 0.9))) << "ink outside at " << x << "," << y;
            EXPECT_EQ(qRed(pixel), 0) << "filled at " << x << "," << y;
        }
    }
    // The edge's own column and row, halfway along, carry the pen.
    EXPECT_GT(qAlpha(image.pixel(5, 15)), 0);
    EXPECT_GT(qAlpha(image.pixel(34, 15)), 0);
    EXPECT_GT(qAlpha(image.pixel(20, 5)), 0);
    EXPECT_GT(qAlpha(image.pixel(20, 24)), 0);
    // The middle is empty.
    EXPECT_EQ(qAlpha(image.pixel(20, 15)), 0);
}

INSTANTIATE_TEST_SUITE_P(PenWidths, StrokeInsideTest,
                         ::testing::Values(Outline{1, 6}, Outline{1.5, 10}, Outline{2, 8}, Outline{3, 1}));

}  // namespace
}  // namespace zr::ui::design
