#pragma once
// Soft shadows as blurred pixmaps, made once per shape, colour, blur and device pixel ratio and
// then only blitted (an effect on the widget would blur again on every paint).
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace zr::ui::design {

// Paints the shadow of the rounded rectangle `shape` (corner `radius`; half its height makes a
// capsule, of its size a circle) blurred by `blur` points and moved by `offset`, under where
// the shape itself will be painted.
void paintShadow(QPainter& painter, const QRectF& shape, double radius, const QColor& color, double blur,
                 QPointF offset);

// The alpha of `shape` blurred with a Gaussian of `sigma` device pixels and filled with `color`
// (its opacity scaling the result); `shape` must leave room around its ink for the spread.
QImage blurredShadow(const QImage& shape, double sigma, const QColor& color);

}  // namespace zr::ui::design
