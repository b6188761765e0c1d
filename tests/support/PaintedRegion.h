#pragma once
// Paint events a widget receives, and where: installed as an event filter, it tells what the next
// frames repaint of the widget.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

namespace zr::test {

class PaintedRegion : public QObject {
public:
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace zr::test
