#pragma once
// Paints one batch cell without a widget of its own: the thumbnail cell (not selected, 180 × 124)
// through the cell painter, the file name elided in the middle and the status line: a grey,
// green, amber or red text of at most two lines, or a thin sweeping bar while processing.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QStringList>
#include <QStyledItemDelegate>

#include "workspace/PhotoItem.h"

namespace zr::ui::batch {

class BatchThumbnails;

class BatchCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double cellWidth = 180;
    static constexpr double pictureHeight = 124;
    static constexpr double spacing = 6;
    static constexpr double barHeight = 3;

    explicit BatchCellDelegate(BatchThumbnails& thumbnails, QObject* parent = nullptr);

    // The cell's height: picture, name and two lines of status.
    static double cellHeight();
    // Where the parts of a cell lie in an item rectangle `item` (the cell centred in it).
    static QRectF cellRect(const QRectF& item);
    static QRectF pictureRect(const QRectF& item);
    static QRectF nameRect(const QRectF& item);
    static QRectF statusRect(const QRectF& item);

    static QFont nameFont();
    static QFont statusFont();
    // The status line's colour by the photograph's state and the side-copy flag.
    static QColor statusColor(workspace::PhotoItem::Status::Kind kind, bool sideCopy);
    // The status text as drawn: wrapped into at most two lines, the second elided.
    static QStringList statusLines(const QString& text, bool elideMiddle, double width);

    // 0…1 of the processing bar's sweep, moved by the grid while a processing cell is shown.
    void setSweepPhase(double phase) { sweepPhase_ = phase; }
    double sweepPhase() const { return sweepPhase_; }

    // The width the grid gives each item: the cell is centred in it.
    void setItemWidth(int width) { itemWidth_ = width; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct StatusKey {
        QString text;
        bool elideMiddle = false;
        double width = 0;
        friend bool operator==(const StatusKey&, const StatusKey&) = default;
        friend size_t qHash(const StatusKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.elideMiddle, key.width);
        }
    };
    static constexpr qsizetype maxStatusLayouts = 512;
    const QList<QStaticText>& laidOutStatus(const QString& text, bool elideMiddle, double width) const;
    // The file name cut in the middle to `width` and shaped, once per name and width.
    const QStaticText& laidOutName(const QString& name, double width) const;

    BatchThumbnails& thumbnails_;
    mutable QHash<StatusKey, QList<QStaticText>> statusLayouts_;
    mutable QHash<StatusKey, QStaticText> nameLayouts_;
    // Where the segment rests while motion is off: inside the bar, a quarter of the way along.
    double sweepPhase_ = 0.25;
    int itemWidth_ = int(cellWidth);
};

}  // namespace zr::ui::batch
