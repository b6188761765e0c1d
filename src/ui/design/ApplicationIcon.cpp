/*
 * Draws the SVG resource afresh at eight square sizes, 16 to 512 pixels, into one QIcon; an
 * unreadable resource gives a null icon.
 */
#include "ui/design/ApplicationIcon.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace zr::ui::design {

QIcon applicationIcon() {
    QSvgRenderer renderer(QStringLiteral(":/zr/app/zorvika-davurod.svg"));
    if (!renderer.isValid()) return {};
    QIcon icon;
    for (const int edge : {16, 24, 32, 48, 64, 128, 256, 512}) {
        QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, edge, edge));
        // The painter must let go of the image before its pixels are moved out.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

}  // namespace zr::ui::design
