#pragma once
// The shapes the editor's floating pieces share: capsules and rounded rectangles with a 1 pt
// border drawn inside their edge.
#include <QBrush>
#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace zr::ui::editor::detail {

// A rounded rectangle filled with `fill` and bordered 1 pt inside its edge with `border`
// (no border when it is Qt::NoBrush); a radius of half the height makes a capsule.
void paintRounded(QPainter& painter, const QRectF& shape, double radius, const QBrush& fill, const QBrush& border);
void paintCapsule(QPainter& painter, const QRectF& shape, const QBrush& fill, const QBrush& border);

}  // namespace zr::ui::editor::detail

namespace zr::ui::editor::detail {

// Hides the widget, or shows it again after it was hidden; never shows a widget that was not
// hidden before, so one without a parent never opens as a window.
void showIf(QWidget* widget, bool shown);

}  // namespace zr::ui::editor::detail
