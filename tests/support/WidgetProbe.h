#pragma once
// Looking at painted widgets in tests: a grab at the widget's device pixel ratio, colours read at
// points given in the widget's own coordinates, and pictures written where ZR_SCREENSHOTS asks.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zr::test {

// The widget as painted (shown first, laid out), at its device pixel ratio.
QImage grabbed(QWidget& widget);
// The colour at a point of the widget, in points (scaled by the image's ratio).
QColor colorAt(const QImage& image, QPointF point);
// The mean luminance (0…255) over a rectangle in points.
double meanLuminance(const QImage& image, const QRectF& rect);
// Whether the image has any pixel that is not fully transparent.
bool hasInk(const QImage& image);

// The folder of ZR_SCREENSHOTS, empty when unset.
QString screenshotFolder();
// Writes `image` as <folder>/<name>.png when ZR_SCREENSHOTS is set.
void saveScreenshot(const QImage& image, const QString& name);

// Clicks `widget` at `at` (its centre when none) with the left button, as a person would: refused
// (a failure, nothing sent) when the widget is not visible on screen or not enabled, where no
// person could click it. Use as ASSERT_TRUE(clicked(button)).
testing::AssertionResult clicked(QWidget* widget, std::optional<QPoint> at = std::nullopt);

// The shown labels under `root` whose text does not fit: a wrapped one lower than its text at its
// width, a one-line one narrower than its text (elided texts fit), and any other widget without
// children that is lower than its height for its width. One line each, for a failure message;
// empty when every text fits.
std::vector<std::string> clippedLabels(QWidget& root);

}  // namespace zr::test
