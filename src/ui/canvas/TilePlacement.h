#pragma once
// Where a pass puts the picture, in device pixels: the scale, where image pixel (0, 0)'s grid
// corner lies (y up from the drawable's bottom), the drawable and the visible part of the
// picture (y down); and the conversions between a layer's pixels and the drawable's.
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <cmath>

#include "platform/imaging/Rect.h"

namespace zr::ui::canvas {

struct TilePlacement {
    double scale = 0;
    QPoint origin;
    QSize drawable;
    QRect visible;

    // A rectangle of a layer's pixels (y up) in device pixels (y down); `factor` is the drawn
    // scale over the layer's.
    QRectF deviceRect(const imaging::PixelRect& r, double factor = 1) const {
        const double top = drawable.height() - (origin.y() + (r.y + r.height) * factor);
        return {origin.x() + r.x * factor, top, r.width * factor, r.height * factor};
    }
    // The layer pixels, scale `factor` times below the drawn one, that cover a device rectangle.
    imaging::PixelRect layerRect(const QRect& device, double factor = 1) const {
        const double x0 = (device.x() - origin.x()) / factor;
        const double x1 = (device.x() + device.width() - origin.x()) / factor;
        const double y0 = (drawable.height() - (device.y() + device.height()) - origin.y()) / factor;
        const double y1 = (drawable.height() - device.y() - origin.y()) / factor;
        const int left = int(std::floor(x0)), bottom = int(std::floor(y0));
        return {left, bottom, int(std::ceil(x1)) - left, int(std::ceil(y1)) - bottom};
    }
};

}  // namespace zr::ui::canvas
