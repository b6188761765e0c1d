#pragma once
// The decision map's legend: how many marks were removed, kept (moles and freckles), removed
// with the brush and protected, and, while the brush is off, the hint that a marker can be clicked. A capsule
// painted by the canvas; never takes the mouse.
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

#include "workspace/DecisionMap.h"

class QPainter;

namespace zr::ui::canvas {

class DecisionLegend {
public:
    // Shadow reach around the capsule, for repainting.
    static constexpr double shadowReach = 16;

    // True when the content changed (and the size was taken again).
    bool setContent(const workspace::DecisionCounts& counts, bool interactive);
    const workspace::DecisionCounts& counts() const { return counts_; }
    bool interactive() const { return interactive_; }
    // The items' texts in order, then the hint when shown.
    QStringList texts() const;
    QSizeF size() const { return size_; }
    void paint(QPainter& painter, QPointF topLeft) const;

private:
    struct Item {
        QString text;
        bool ring = true;  // an item with its style's ring; else the hint
        int style = 0;
    };
    std::vector<Item> items() const;

    workspace::DecisionCounts counts_;
    bool interactive_ = true;
    bool known_ = false;
    QSizeF size_;
};

}  // namespace zr::ui::canvas
