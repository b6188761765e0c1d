#pragma once
// One photograph of the workspace as a small rounded picture with its status badge, loaded from
// the thumbnail cache while the cell is shown. The widget is larger than the cell by the
// painter's outset, so the hover scale and the shadows have room.
#include <QSizeF>
#include <QWidget>

#include "session/cache/ThumbnailCache.h"
#include "ui/photo/ThumbnailCellPainter.h"
#include "workspace/PhotoItem.h"

namespace zr::ui::design {
class SpinnerTurn;
class ZRMotion;
}  // namespace zr::ui::design

namespace zr::ui::photo {

class ThumbnailLoader;

class ThumbnailCell : public QWidget {
    Q_OBJECT
public:
    // The batch grid's cells.
    static constexpr QSizeF gridSize{180, 124};

    ThumbnailCell(workspace::PhotoItem item, bool selected, QSizeF size, int revision,
                  session::ThumbnailCache& cache = session::ThumbnailCache::shared(), QWidget* parent = nullptr);
    ~ThumbnailCell() override;

    const workspace::PhotoItem& item() const { return item_; }
    // A new item or revision loads again when the identity changed.
    void setItem(workspace::PhotoItem item, int revision);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    int revision() const { return revision_; }
    bool isHovering() const { return hovering_; }

    // Where the cell lies inside the widget.
    QRectF cellRect() const;
    // What the painter draws now.
    ThumbnailCellLook look() const;
    const ThumbnailLoader& loader() const { return *loader_; }

    QSize sizeHint() const override;

    // The file name of a path as the cell shows it.
    static QString fileName(const workspace::PhotoItem& item);
    // What a screen reader says of the photograph's state; empty when there is nothing to say.
    static QString statusText(const workspace::PhotoItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void describe();
    void setHovering(bool hovering);
    void followLoader();

    workspace::PhotoItem item_;
    bool selected_;
    QSizeF size_;
    int revision_;
    bool hovering_ = false;
    ThumbnailLoader* loader_;
    design::SpinnerTurn* spinner_;
    design::ZRMotion* hover_;
    design::ZRMotion* selection_;
};

}  // namespace zr::ui::photo
