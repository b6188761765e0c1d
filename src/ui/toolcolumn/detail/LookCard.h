#pragma once
// The look group's card: its fill follows whether the look is active, it paints the title row's
// icon tile, and it takes dropped files (only local .cube files; others pass on to the window).
#include <QUrl>
#include <QWidget>

#include <functional>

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
    // Given the dropped URLs; true when it took them.
    void setDrop(std::function<bool(const QList<QUrl>&)> drop) { drop_ = std::move(drop); }

    static bool holdsCube(const QList<QUrl>& urls);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool active_ = false;
    QWidget* tile_ = nullptr;
    std::function<bool(const QList<QUrl>&)> drop_;
    design::PaintCache look_;
};

}  // namespace zr::ui::toolcolumn::detail
