#pragma once
// How one photograph's cell is drawn: the picture (or its placeholder), the status badge, the
// file name while hovered, the border, and the hover and selection looks. Shared by the cell
// widget and the batch grid's delegate, which paint many cells without a widget each.
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

#include "ui/design/Metrics.h"
#include "ui/photo/ThumbnailBadge.h"

class QPainter;

namespace zr::ui::photo {

struct ThumbnailCellLook {
    QString fileName;
    std::optional<ThumbnailBadge> badge;
    QImage image;              // null: the placeholder
    bool unavailable = false;  // without an image: the exclamation mark, else the spinner
    double hover = 0;          // 0…1
    double selection = 0;      // 0…1
    double spinnerPhase = 0;
};

class ThumbnailCellPainter {
public:
    static constexpr double cornerRadius = design::Radius::pt9;
    static constexpr double badgeSide = 18;
    static constexpr double badgeInset = 5;
    // How far the hovered scale and the shadows reach outside the cell: callers leave this room.
    static constexpr double outset = 14;

    static double opacity(const ThumbnailCellLook& look);
    static double scale(const ThumbnailCellLook& look);
    // Where the badge lies, for a cell at its resting scale.
    static QRectF badgeRect(const QRectF& cell);

    static void paint(QPainter& painter, const QRectF& cell, const ThumbnailCellLook& look);
};

}  // namespace zr::ui::photo
