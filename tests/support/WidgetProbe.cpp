/*
 * Renders widgets into images and reads those back by points, using the pixel ratio stored in the
 * image itself. It also sends a click only after checking that the widget is there, visible and
 * enabled, and walks a widget tree comparing the size each text needs with the size it was given.
 * A QApplication must exist, since the functions show widgets, handle events and measure fonts.
 */
#include "support/WidgetProbe.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zr::test {

QImage grabbed(QWidget& widget) {
    if (!widget.isVisible()) widget.show();
    QApplication::processEvents();
    const qreal ratio = widget.devicePixelRatioF();
    // Rounded up so that a fractional ratio keeps the last row and column: 101 points at ratio 1.5
    // are 151.5, hence 152 pixels.
    QImage image(QSize(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels. Starting from transparent is also what lets hasInk tell
    // painted places from untouched ones.
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out, so a background the widget does not fill itself stays
    // transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor colorAt(const QImage& image, QPointF point) {
    const qreal ratio = image.devicePixelRatio();
    // The pixel that holds the point: at ratio 2, x = 10.4 becomes 20.8 and so column 20. Points
    // outside read the nearest edge pixel, which needs an image that is not empty.
    const int x = std::clamp(int(std::floor(point.x() * ratio)), 0, image.width() - 1);
    const int y = std::clamp(int(std::floor(point.y() * ratio)), 0, image.height() - 1);
    return image.pixelColor(x, y);
}

double meanLuminance(const QImage& image, const QRectF& rect) {
    const qreal ratio = image.devicePixelRatio();
    // Widened outwards to whole pixels, then cut to the image, so a pixel the rectangle only
    // partly covers counts in full.
    const QRect pixels = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect() & image.rect();
    double sum = 0;
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // Rec. 709 weights put on the stored 8-bit values as they are: pure green gives 0.7152
            // × 255, about 182. Alpha plays no part.
            sum += 0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue();
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) return true;
        }
    }
    return false;
}

QString screenshotFolder() {
    const char* folder = std::getenv("ZR_SCREENSHOTS");
    return folder != nullptr ? QString::fromLocal8Bit(folder) : QString();
}

void saveScreenshot(const QImage& image, const QString& name) {
    const QString folder = screenshotFolder();
    // A variable set to nothing counts as unset here: no folder is made and no picture written.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

testing::AssertionResult clicked(QWidget* widget, std::optional<QPoint> at) {
    // Tested first, because the name used in the later messages is read from the widget.
    if (widget == nullptr) return testing::AssertionFailure() << "no widget to click";
    const QString name =
        widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
    if (!widget->isVisible()) return testing::AssertionFailure() << name.toStdString() << " is not visible";
    if (!widget->isEnabled()) return testing::AssertionFailure() << name.toStdString() << " is not enabled";
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.value_or(widget->rect().center()));
    return testing::AssertionSuccess();
}

}  // namespace zr::test

namespace zr::test {

std::vector<std::string> clippedLabels(QWidget& root) {
    std::vector<std::string> clipped;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        const QString text = label->text();
        // isVisibleTo asks whether the label would show if root did, so the check also works on a
        // root that has not been shown.
        if (text.isEmpty() || !label->isVisibleTo(&root) || label->width() <= 0) continue;
        const QString name = text.left(40) + QStringLiteral(" (") + QString::number(label->width()) +
                             QStringLiteral("×") + QString::number(label->height()) + QStringLiteral(")");
        const QRect inner = label->contentsRect();
        if (label->wordWrap()) {
            // One pixel is allowed for rounding: a label 60 high passes when its text needs 61 and
            // is reported at 62.
            if (label->heightForWidth(label->width()) > label->height() + 1)
                clipped.push_back("wrapped text cut at the bottom: " + name.toStdString());
        } else {
            // Without wrapping only line breaks in the text start a new line, so the widest of
            // these lines must fit between the label's margins.
            int widest = 0;
            for (const QString& line : text.split(QLatin1Char('\n')))
                widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
            if (widest > inner.width() + 1) clipped.push_back("line cut at the side: " + name.toStdString());
        }
        // Cut by its parent: a label reaching out of it is not drawn there.
        if (QWidget* parent = label->parentWidget()) {
            const QRect place = label->geometry();
            // Only the direct parent is looked at, and a label placed straight in root is exempt.
            if (!parent->rect().contains(place) && parent != &root)
                clipped.push_back("outside its parent: " + name.toStdString());
        }
    }
    // Painted texts that wrap: a leaf widget lower than its text at its width.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // Labels were handled above, and a widget with child widgets is skipped because its height
        // comes from its layout rather than from one text.
        if (qobject_cast<QLabel*>(widget) || !widget->hasHeightForWidth() || !widget->isVisibleTo(&root) ||
            widget->width() <= 0 || !widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            continue;
        if (widget->heightForWidth(widget->width()) > widget->height() + 1)
            clipped.push_back(std::string("wrapped text cut at the bottom: ") + widget->metaObject()->className() + " " +
                              widget->accessibleName().left(40).toStdString() + " (" + std::to_string(widget->width()) +
                              "×" + std::to_string(widget->height()) + ")");
    }
    return clipped;
}

}  // namespace zr::test
