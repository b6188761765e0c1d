#pragma once
// The look group's card: its fill follows whether the look is active, it paints the title row's
// icon tile, and it takes dropped files (only local .cube files; others pass on to the window).
#include <QUrl>
#include <QWidget>

#include "ui/design/PaintCache.h"

namespace zr::ui::toolcolumn::detail {

class LookCard : public QWidget {
    Q_OBJECT
public:
    explicit LookCard(QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return active_; }
    // Where the icon tile stands (a placeholder in the title row).
    void setTile(QWidget* tile) { tile_ = tile; }
    static bool holdsCube(const QList<QUrl>& urls);

signals:
    // Files holding a .cube file were dropped (and the drop taken).
    void cubesDropped(const QList<QUrl>& urls);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool active_ = false;
    QWidget* tile_ = nullptr;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn::detail
