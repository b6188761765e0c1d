#include "ui/batch/BatchCellDelegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/batch/BatchGridModel.h"
#include "ui/batch/BatchThumbnails.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/photo/ThumbnailCellPainter.h"

namespace zr::ui::batch {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;

constexpr int statusLineCount = 2;
// The sweeping segment of the processing bar, as fractions of its width.
constexpr double sweepFrom = -0.4;
constexpr double sweepTo = 0.75;
constexpr double sweepWidth = 0.32;

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

BatchCellDelegate::BatchCellDelegate(BatchThumbnails& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}

QFont BatchCellDelegate::nameFont() { return design::ZRFont::caption(); }

QFont BatchCellDelegate::statusFont() { return design::ZRFont::micro(); }

double BatchCellDelegate::cellHeight() {
    const double name = std::ceil(QFontMetricsF(nameFont()).height());
    const double status = std::ceil(QFontMetricsF(statusFont()).lineSpacing() * statusLineCount);
    return pictureHeight + spacing + name + spacing + status;
}

QRectF BatchCellDelegate::cellRect(const QRectF& item) {
    return QRectF(item.center().x() - cellWidth / 2, item.top() + (item.height() - cellHeight()) / 2, cellWidth,
                  cellHeight());
}

QRectF BatchCellDelegate::pictureRect(const QRectF& item) {
    const QRectF cell = cellRect(item);
    return QRectF(cell.left(), cell.top(), cellWidth, pictureHeight);
}

QRectF BatchCellDelegate::nameRect(const QRectF& item) {
    const QRectF picture = pictureRect(item);
    return QRectF(picture.left(), picture.bottom() + spacing, cellWidth, std::ceil(QFontMetricsF(nameFont()).height()));
}

QRectF BatchCellDelegate::statusRect(const QRectF& item) {
    const QRectF name = nameRect(item);
    const QRectF cell = cellRect(item);
    return QRectF(name.left(), name.bottom() + spacing, cellWidth, cell.bottom() - name.bottom() - spacing);
}

QColor BatchCellDelegate::statusColor(Kind kind, bool sideCopy) {
    switch (kind) {
        case Kind::done:
            return sideCopy ? design::ZRPalette::warning() : design::ZRPalette::success();
        case Kind::failed:
            return design::ZRPalette::danger();
        default:
            return design::ZRPalette::textTertiary();
    }
}

QStringList BatchCellDelegate::statusLines(const QString& text, bool elideMiddle, double width) {
    const QFontMetricsF metrics(statusFont());
    QTextLayout layout(text, statusFont());
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == statusLineCount - 1) {
            // The last line takes the rest, cut where it does not fit.
            const QString rest = text.mid(line.textStart()).trimmed();
            lines << metrics.elidedText(rest, elideMiddle ? Qt::ElideMiddle : Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

const QStringList& BatchCellDelegate::laidOutStatus(const QString& text, bool elideMiddle, double width) const {
    // Most cells share a few texts ("queued", "done"): each is laid out once per width.
    const StatusKey key{text, elideMiddle, width};
    const auto found = statusLayouts_.constFind(key);
    if (found != statusLayouts_.constEnd()) return found.value();
    if (statusLayouts_.size() >= maxStatusLayouts) statusLayouts_.clear();
    return statusLayouts_.insert(key, statusLines(text, elideMiddle, width)).value();
}

void BatchCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const BatchGridModel*>(index.model());
    if (model == nullptr) return;
    const workspace::PhotoItem photo = model->photoAt(index.row());
    const bool sideCopy = model->isSideCopy(index.row());
    const QRectF item = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // At rest: a hovered cell's scale and shadow would reach past the row the grid repaints.
    const photo::ThumbnailCellLook look =
        thumbnails_.look(photo, QSizeF(cellWidth, pictureHeight), painter->device()->devicePixelRatioF());
    thumbnails_.paintPicture(*painter, pictureRect(item), photo.id, look);

    const QRectF name = nameRect(item);
    painter->setFont(nameFont());
    painter->setPen(design::ZRPalette::textSecondary());
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(nameFont()).elidedText(look.fileName, Qt::ElideMiddle, name.width()));

    const QRectF status = statusRect(item);
    if (photo.status.kind() == Kind::processing) {
        const QRectF bar(status.left(), status.top() + 2, status.width(), barHeight);
        const QPainterPath track = capsule(bar);
        painter->fillPath(track, design::ZRPalette::progressTrack());
        painter->setClipPath(track);
        // There and back, easing at both ends.
        const double swing = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * sweepPhase_);
        const double left = sweepFrom + (sweepTo - sweepFrom) * swing;
        const QRectF segment(bar.left() + left * bar.width(), bar.top(), sweepWidth * bar.width(), barHeight);
        painter->fillPath(capsule(segment), design::ZRPalette::accentGradient(segment));
    } else {
        painter->setFont(statusFont());
        painter->setPen(statusColor(photo.status.kind(), sideCopy));
        const double lineHeight = QFontMetricsF(statusFont()).lineSpacing();
        const QStringList& lines =
            laidOutStatus(model->statusText(index.row()), photo.status.kind() == Kind::done, status.width());
        for (int i = 0; i < lines.size(); ++i)
            painter->drawText(QRectF(status.left(), status.top() + i * lineHeight, status.width(), lineHeight),
                              Qt::AlignLeft | Qt::AlignTop, lines[i]);
    }
    painter->restore();
}

QSize BatchCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(std::max(itemWidth_, int(cellWidth)), int(std::ceil(cellHeight())));
}

}  // namespace zr::ui::batch
