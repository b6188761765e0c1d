/*
 * Places and paints the brush mark outlines and the brush cursor, and tells the caller which part
 * of the view each change touches. The setters store the new state and return a region to repaint;
 * paint later draws what is stored, skipping outlines outside the exposed region. Marks are kept
 * in image pixels and converted at each use, so the zoom and view height passed to a setter should
 * match what is on screen. Outlines and the label come from pixmaps kept between frames, which
 * paint, though const, fills through mutable members.
 */
#include "ui/canvas/BrushOverlay.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "ui/canvas/detail/OverlayStroke.h"
#include "ui/design/Metrics.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"

namespace zr::ui::canvas {

namespace {

constexpr double circleWidth = 1.5;
constexpr double outlineWidth = 1;
constexpr double circleShadowOpacity = 0.8;
constexpr double labelRadius = design::Radius::pt5;
constexpr double labelCharWidth = 6.2;
constexpr double labelPadding = 12;
// Stroke and shadow reach this far outside a circle's square.
constexpr double strokeReach = circleWidth / 2 + detail::shadowBlur + 1;

QColor removalColor() { return design::ZRPalette::brushRemovalStroke(); }
QColor protectionColor() { return design::ZRPalette::brushProtectionStroke(); }

// Compares protect as well, so two marks of the same place and size but different kind count as
// different in setMarks.
bool lessMark(const workspace::BrushMark& a, const workspace::BrushMark& b) {
    return std::tie(a.x, a.y, a.radius, a.protect) < std::tie(b.x, b.y, b.radius, b.protect);
}

}  // namespace

// One rectangle around circle and label, including the gap between them, widened for stroke and
// shadow.
QRectF BrushOverlay::Cursor::bounds() const {
    const QRectF circle(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    return circle.united(label).adjusted(-strokeReach, -strokeReach, strokeReach, strokeReach);
}

// The texts are looked up under CanvasView's translation context, so that name must match the one
// in the translations. `remove` leaves the switch and takes the last return.
QString BrushOverlay::modeTitle(settings::BrushMode mode) {
    switch (mode) {
        case settings::BrushMode::protect:
            return QCoreApplication::translate("zr::ui::canvas::CanvasView", "Защитить");
        case settings::BrushMode::erase:
            return QCoreApplication::translate("zr::ui::canvas::CanvasView", "Ластик");
        case settings::BrushMode::remove:
            break;
    }
    return QCoreApplication::translate("zr::ui::canvas::CanvasView", "Убрать");
}

QColor BrushOverlay::circleColor(settings::BrushMode mode) {
    switch (mode) {
        case settings::BrushMode::protect:
            return design::ZRPalette::brushProtect();
        case settings::BrushMode::erase:
            return design::ZRPalette::brushErase();
        case settings::BrushMode::remove:
            break;
    }
    return design::ZRPalette::white();
}

BrushOverlay::Cursor BrushOverlay::cursorAt(QPointF pointer, double diameter, double z, settings::BrushMode mode,
                                            QSizeF size) {
    Cursor cursor;
    cursor.center = pointer;
    // The diameter is in image pixels: 40 at zoom 0.5 gives a radius of 10 points. The floor of 1
    // keeps a tiny brush visible.
    cursor.radius = std::max(1.0, diameter * z * 0.5);
    cursor.mode = mode;
    cursor.text = QStringLiteral("%1 · %2 px").arg(modeTitle(mode)).arg(std::llround(diameter));
    // The width is estimated from the character count, not measured. "Убрать · 40 px" has 14
    // characters, so 6.2 * 14 + 12 = 98.8, rounded to 99 below.
    const double w = std::max(labelMinWidth, labelCharWidth * double(cursor.text.size()) + labelPadding);
    double x = std::max(labelMargin, pointer.x() - w / 2);
    double bound = size.width() - w - labelMargin;
    // In a view too narrow for the label the left margin wins, and the label runs over the right
    // edge instead of the left.
    if (bound <= labelMargin) bound = labelMargin;
    x = std::min(x, bound);
    // Above the circle on screen; below it where the label would leave the top.
    double top = pointer.y() - cursor.radius - labelGap - labelHeight;
    // With radius 10 and the pointer at y 100, the top is 100 - 10 - 7 - 20 = 63. At y 30 it would
    // be -7, so the label goes below, at 30 + 10 + 7 = 47.
    if (top < 0) top = pointer.y() + cursor.radius + labelGap;
    cursor.label = QRectF(std::round(x), std::round(top), std::round(w), labelHeight);
    return cursor;
}

QRectF BrushOverlay::markRect(const workspace::BrushMark& mark, const ZoomModel& zoom, double viewHeight) {
    const double r = std::max(2.0, mark.radius * zoom.effectiveZoom());
    const ZoomPoint c = zoom.viewPoint({mark.x, mark.y});
    // The zoom model's y is flipped against the view height: in a view 600 high, y 100 with r 10
    // gives a top of 490 and a centre at 500.
    return {c.x - r, viewHeight - c.y - r, 2 * r, 2 * r};
}

QRegion BrushOverlay::setMarks(std::vector<workspace::BrushMark> marks, const ZoomModel& zoom, double viewHeight) {
    if (marks == marks_) return {};
    // Only the marks that came or went repaint: a dab usually adds one.
    std::vector<workspace::BrushMark> before = marks_, after = marks;
    std::sort(before.begin(), before.end(), lessMark);
    std::sort(after.begin(), after.end(), lessMark);
    std::vector<workspace::BrushMark> changed;
    // Both lists must be sorted by the same order for this. Repeated marks are counted, so going
    // from two equal marks to one reports one change, and a mere reordering reports none.
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(changed),
                                  lessMark);
    marks_ = std::move(marks);
    // Hidden outlines need no repaint; the marks are stored all the same, and setOutlinesShown
    // returns their full region later.
    if (!outlinesShown_) return {};
    return outlinesRegion(changed, zoom, viewHeight);
}

QRegion BrushOverlay::setOutlinesShown(bool shown, const ZoomModel& zoom, double viewHeight) {
    if (shown == outlinesShown_) return {};
    outlinesShown_ = shown;
    return outlinesRegion(marks_, zoom, viewHeight);
}

// Up to 16 marks give a region of separate rectangles, which spares the space between them; beyond
// that a single bounding rectangle keeps the region simple. No marks give an empty region.
QRegion BrushOverlay::outlinesRegion(const std::vector<workspace::BrushMark>& marks, const ZoomModel& zoom,
                                     double viewHeight) {
    QRectF bounds;
    QRegion region;
    for (const workspace::BrushMark& mark : marks) {
        const QRectF rect =
            markRect(mark, zoom, viewHeight).adjusted(-strokeReach, -strokeReach, strokeReach, strokeReach);
        bounds = bounds.united(rect);
        if (marks.size() <= 16) region += rect.toAlignedRect();
    }
    return marks.size() <= 16 ? region : QRegion(bounds.toAlignedRect());
}

const QPixmap& BrushOverlay::sprite(double radius, bool protect, qreal ratio) const {
    return sprites_.get(protect ? 1 : 0, radius, ratio, strokeReach, [&](QPainter& painter, QPointF centre, double r) {
        QPen pen(protect ? protectionColor() : removalColor(), outlineWidth);
        // Dash lengths count in pen widths, so at width 1 this is 3 points drawn and 2 left out.
        if (protect) pen.setDashPattern({3, 2});
        detail::strokeWithShadow(painter, pen, circleShadowOpacity, [&] { painter.drawEllipse(centre, r, r); });
    });
}

// The region covers the old place as well as the new one, otherwise the previous circle and label
// would stay on screen.
QRegion BrushOverlay::setCursor(std::optional<Cursor> cursor) {
    if (cursor == cursor_) return {};
    QRegion region;
    if (cursor_) region += cursor_->bounds().toAlignedRect();
    if (cursor) region += cursor->bounds().toAlignedRect();
    cursor_ = std::move(cursor);
    return region;
}

void BrushOverlay::paint(QPainter& painter, const ZoomModel& zoom, QSizeF size, const QRegion& exposed) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (outlinesShown_ && !marks_.empty()) {
        const QRectF view(QPointF(0, 0), size);
        const QRect reach = exposed.boundingRect();
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        for (const workspace::BrushMark& mark : marks_) {
            const QRectF rect = markRect(mark, zoom, size.height());
            if (!rect.intersects(view)) continue;
            const QRect outer = rect.adjusted(-strokeReach, -strokeReach, strokeReach, strokeReach).toAlignedRect();
            // The cheap test against the bounding rectangle comes first; the exact region is
            // consulted only for marks that pass it.
            if (!outer.intersects(reach) || !exposed.intersects(outer)) continue;
            detail::CircleSprites::stamp(painter, sprite(rect.width() / 2, mark.protect, ratio), rect.center(), ratio);
        }
    }
    if (cursor_) {
        const Cursor& c = *cursor_;
        const QRectF circle(c.center.x() - c.radius, c.center.y() - c.radius, 2 * c.radius, 2 * c.radius);
        detail::strokeWithShadow(painter, QPen(circleColor(c.mode), circleWidth), circleShadowOpacity,
                                 [&] { painter.drawEllipse(circle); });
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The text names the diameter in image pixels, so moving the pointer or zooming reuses the
        // pixmap. Its size is in device pixels: a label of 99 by 20 points at ratio 2 needs 198 by
        // 40. A changed ratio, as on another screen, redraws it.
        if (labelText_ != c.text || labelPixmap_.size() != (c.label.size() * ratio).toSize() ||
            labelPixmap_.devicePixelRatio() != ratio) {
            // The label is drawn once per text: text is the costliest part of a brush frame.
            labelText_ = c.text;
            labelPixmap_ = QPixmap((c.label.size() * ratio).toSize());
            labelPixmap_.setDevicePixelRatio(ratio);
            // A new pixmap's content is undefined, and the corners outside the rounded plate are
            // not painted over.
            labelPixmap_.fill(Qt::transparent);
            QPainter label(&labelPixmap_);
            label.setRenderHint(QPainter::Antialiasing);
            const QRectF rect(QPointF(0, 0), c.label.size());
            label.setPen(Qt::NoPen);
            label.setBrush(design::ZRPalette::brushPlate());
            label.drawRoundedRect(rect, labelRadius, labelRadius);
            label.setPen(design::ZRPalette::white());
            label.setFont(design::ZRFont::microEmphasis());
            label.drawText(rect, Qt::AlignCenter, c.text);
        }
        // cursorAt rounded the label's corner to whole points, so the pixmap isn't placed at a
        // fraction of a point, which could blur its text.
        painter.drawPixmap(c.label.topLeft(), labelPixmap_);
    }
    painter.restore();
}

}  // namespace zr::ui::canvas
