#pragma once
// The tag beside the hovered marker: a dot in the marker's colour and the sentence of what was
// decided, on a dark capsule. Painted by the canvas; never takes the mouse.
#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "workspace/DecisionMap.h"

class QPainter;

namespace zr::ui::canvas {

class DecisionTag {
public:
    // Shows the marker; true when its sentence or colour changed (the size may have too).
    bool setMarker(const workspace::DecisionMarker& marker);
    const QString& sentence() const { return sentence_; }
    QColor swatch() const { return swatch_; }
    QSizeF size() const { return size_; }
    void paint(QPainter& painter, QPointF topLeft) const;

private:
    void paintTag(QPainter& painter) const;

    QString sentence_;
    QColor swatch_;
    QSizeF size_;
    mutable QString pictureSentence_;
    mutable QPixmap picture_;
};

}  // namespace zr::ui::canvas
