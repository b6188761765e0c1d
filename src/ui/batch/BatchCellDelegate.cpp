/*
 * Paints one cell of the batch grid: the picture, the file name on one line, and below it either a
 * progress bar or up to two lines of status. The rectangles build on each other from cellRect()
 * down to statusRect(), so a change to one moves those below it. paint() takes the photograph and
 * its status from the model and draws text through two caches of prepared layouts, which it fills
 * as cells come up.
 */
#include "ui/batch/BatchCellDelegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/batch/BatchGridModel.h"
#include "ui/batch/BatchThumbnails.h"
#include "ui/design/ProgressSweep.h"
#include "ui/design/ZRFont.h"
#include "ui/design/ZRPalette.h"
#include "ui/photo/ThumbnailCellPainter.h"

namespace zr::ui::batch {
namespace {

using Kind = workspace::PhotoItem::Status::Kind;

constexpr int statusLineCount = 2;
}  // namespace

BatchCellDelegate::BatchCellDelegate(BatchThumbnails& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}

QFont BatchCellDelegate::nameFont() { return design::ZRFont::caption(); }

QFont BatchCellDelegate::statusFont() { return design::ZRFont::micro(); }

// Room for two status lines is reserved whatever the cell shows, so the height does not depend on
// the photograph. Each text part is rounded up to whole units.
double BatchCellDelegate::cellHeight() {
    const double name = std::ceil(QFontMetricsF(nameFont()).height());
    const double status = std::ceil(QFontMetricsF(statusFont()).lineSpacing() * statusLineCount);
    return pictureHeight + spacing + name + spacing + status;
}

// Centres the cell in its item both ways: an item 10 taller than the cell leaves 5 above and 5
// below.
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
    // Takes what is left down to the bottom of the cell, which is the height cellHeight() reserved
    // for the status.
    return QRectF(name.left(), name.bottom() + spacing, cellWidth, cell.bottom() - name.bottom() - spacing);
}

// sideCopy matters only for a finished photograph; a failed one is shown as failed either way.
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

// The layout breaks the first line; the second takes all the remaining text and is elided. A text
// that would fill three lines thus gives its first line and one shortened line holding the start
// of the rest, or both its ends with elideMiddle.
QStringList BatchCellDelegate::statusLines(const QString& text, bool elideMiddle, double width) {
    const QFontMetricsF metrics(statusFont());
    QTextLayout layout(text, statusFont());
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Setting the width is what breaks the line, so textLength() is meaningful only after it.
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

namespace {

QStaticText shaped(const QString& text, const QFont& font) {
    QStaticText laidOut(text);
    // The default format guesses from the content, and a file name that looks like markup would be
    // drawn as rich text.
    laidOut.setTextFormat(Qt::PlainText);
    // Does the layout now instead of at the first draw. It is reused only while the painter has
    // this same font, so paint() sets the font before drawing.
    laidOut.prepare(QTransform(), font);
    return laidOut;
}

// Drawn where drawing the text in `area` with `alignment` (left, and top or centred down) would.
void drawLaidOut(QPainter& painter, const QRectF& area, Qt::Alignment alignment, const QStaticText& text) {
    // Centred by the font's line height, as drawing the text in the rectangle does.
    const double top = alignment.testFlag(Qt::AlignVCenter)
                           ? area.top() + (area.height() - QFontMetricsF(painter.font()).height()) / 2
                           : area.top();
    // drawStaticText() takes the top left corner, not the baseline, so no ascent is added.
    painter.drawStaticText(QPointF(area.left(), top), text);
}

}  // namespace

// The result refers into the cache, and a later call that adds or clears entries may invalidate
// it. Use it at once, as paint() does, and do not keep it.
const QList<QStaticText>& BatchCellDelegate::laidOutStatus(const QString& text, bool elideMiddle, double width) const {
    // Most cells share a few texts ("queued", "done"): each is laid out once per width.
    const StatusKey key{text, elideMiddle, width};
    const auto found = statusLayouts_.constFind(key);
    if (found != statusLayouts_.constEnd()) return found.value();
    // A full cache is emptied as a whole; the texts still on screen are laid out again at their
    // next painting.
    if (statusLayouts_.size() >= maxStatusLayouts) statusLayouts_.clear();
    QList<QStaticText> lines;
    for (const QString& line : statusLines(text, elideMiddle, width)) lines << shaped(line, statusFont());
    return statusLayouts_.insert(key, lines).value();
}

// Names have a map of their own because the key does not hold the font: a file named like a status
// text would otherwise get the layout made in the status font. The flag in the key is fixed, as
// names are always elided in the middle.
const QStaticText& BatchCellDelegate::laidOutName(const QString& name, double width) const {
    const StatusKey key{name, true, width};
    const auto found = nameLayouts_.constFind(key);
    if (found != nameLayouts_.constEnd()) return found.value();
    if (nameLayouts_.size() >= maxStatusLayouts) nameLayouts_.clear();
    return nameLayouts_
        .insert(key, shaped(QFontMetricsF(nameFont()).elidedText(name, Qt::ElideMiddle, width), nameFont()))
        .value();
}

void BatchCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The view must use BatchGridModel directly. With a proxy model in between, the cast gives
    // null and the cell stays blank.
    const auto* model = qobject_cast<const BatchGridModel*>(index.model());
    if (model == nullptr) return;
    const workspace::PhotoItem photo = model->photoAt(index.row());
    const bool sideCopy = model->isSideCopy(index.row());
    const QRectF item = option.rect;

    // The font, pen and render hint set below must not leak into the next cell. The early return
    // above comes before this call, so save and restore stay paired.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // At rest: a hovered cell's scale and shadow would reach past the row the grid repaints.
    const photo::ThumbnailCellLook look =
        thumbnails_.look(photo, QSizeF(cellWidth, pictureHeight), painter->device()->devicePixelRatioF());
    thumbnails_.paintPicture(*painter, pictureRect(item), photo.id, look);

    const QRectF name = nameRect(item);
    painter->setFont(nameFont());
    painter->setPen(design::ZRPalette::textSecondary());
    drawLaidOut(*painter, name, Qt::AlignVCenter, laidOutName(look.fileName, name.width()));

    const QRectF status = statusRect(item);
    // While a photograph is processed the bar replaces the status text. It moves only as
    // sweepPhase_ changes and the cell is painted again.
    if (photo.status.kind() == Kind::processing) {
        const QRectF bar(status.left(), status.top() + 2, status.width(), barHeight);
        design::paintProgress(*painter, bar, design::progressSweep(bar, sweepPhase_));
    } else {
        painter->setFont(statusFont());
        painter->setPen(statusColor(photo.status.kind(), sideCopy));
        const double lineHeight = QFontMetricsF(statusFont()).lineSpacing();
        const QList<QStaticText>& lines =
            laidOutStatus(model->statusText(index.row()), photo.status.kind() == Kind::done, status.width());
        for (int i = 0; i < lines.size(); ++i)
            drawLaidOut(*painter, QRectF(status.left(), status.top() + i * lineHeight, status.width(), lineHeight),
                        Qt::AlignTop, lines[i]);
    }
    painter->restore();
}

// An itemWidth_ below the cell's own width is ignored. Extra width becomes equal margins, because
// cellRect() centres the cell.
QSize BatchCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(std::max(itemWidth_, int(cellWidth)), int(std::ceil(cellHeight())));
}

}  // namespace zr::ui::batch
