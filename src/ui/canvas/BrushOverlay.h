#pragma once
// The brush over the canvas: the outlines of the photograph's brush marks (removal solid,
// protection dashed) and the circle under the pointer with its label. Geometry in the view's
// points, y down; the marks come in image pixels and are placed through the zoom model.
#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "settings/DavurodTool.h"
#include "ui/canvas/ZoomModel.h"
#include "ui/canvas/detail/CircleSprites.h"
#include "workspace/BrushMarks.h"

class QPainter;

namespace zr::ui::canvas {

class BrushOverlay {
public:
    static constexpr double labelHeight = 20;
    static constexpr double labelMinWidth = 70;
    static constexpr double labelMargin = 4;
    static constexpr double labelGap = 7;

    // The circle and its label at one pointer position.
    struct Cursor {
        QPointF center;
        double radius = 0;
        settings::BrushMode mode = settings::BrushMode::remove;
        QString text;
        QRectF label;
        // Everything the two paint, shadows included.
        QRectF bounds() const;
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };

    // The circle of a `diameter`-pixel brush at zoom `z` under `pointer` in a view of `size`.
    static Cursor cursorAt(QPointF pointer, double diameter, double z, settings::BrushMode mode, QSizeF size);
    static QColor circleColor(settings::BrushMode mode);
    // "Убрать", "Защитить" or "Ластик", in the interface language.
    static QString modeTitle(settings::BrushMode mode);

    // ---- The marks' outlines.
    const std::vector<workspace::BrushMark>& marks() const { return marks_; }
    // Takes the marks; the region of the view (at `zoom`, height `viewHeight`) whose outlines
    // changed.
    QRegion setMarks(std::vector<workspace::BrushMark> marks, const ZoomModel& zoom, double viewHeight);
    // A mark's circle in view points: radius at least 2 points.
    static QRectF markRect(const workspace::BrushMark& mark, const ZoomModel& zoom, double viewHeight);

    // ---- Showing.
    bool outlinesShown() const { return outlinesShown_; }
    // Shows or hides the outlines; the region of the view they cover, to repaint.
    QRegion setOutlinesShown(bool shown, const ZoomModel& zoom, double viewHeight);
    const std::optional<Cursor>& cursor() const { return cursor_; }
    // Shows the cursor, or hides it with none; the region to repaint, empty when nothing moved.
    QRegion setCursor(std::optional<Cursor> cursor);

    // Outlines meeting `exposed`, then the circle and label.
    void paint(QPainter& painter, const ZoomModel& zoom, QSizeF size, const QRegion& exposed) const;

private:
    // A mark's outline with its shadow, drawn once per radius, kind and pixel ratio: stroked afresh
    // the outlines near a 600-mark stroke took 7–8 B a frame, drawn from these 1.5 B.
    const QPixmap& sprite(double radius, bool protect, qreal ratio) const;
    // Where the outlines of `marks` reach: their rectangles for a few, their bounds for many.
    static QRegion outlinesRegion(const std::vector<workspace::BrushMark>& marks, const ZoomModel& zoom,
                                  double viewHeight);

    std::vector<workspace::BrushMark> marks_;
    bool outlinesShown_ = false;
    std::optional<Cursor> cursor_;
    mutable detail::CircleSprites sprites_;
    mutable QString labelText_;
    mutable QPixmap labelPixmap_;
};

}  // namespace zr::ui::canvas
