#pragma once
// The round handle on the before/after line: a layer over the whole stage that draws the knob
// at half height where the controller's split fraction puts the line. It takes no pointer
// events; the line itself is dragged on the canvas.
#include <QPointF>
#include <QWidget>

namespace zr::workspace {
class CanvasController;
}

namespace zr::ui::editor {

class SplitKnob : public QWidget {
    Q_OBJECT
public:
    static constexpr double diameter = 34;

    explicit SplitKnob(workspace::CanvasController& canvas, QWidget* parent = nullptr);

    // The knob's centre in this widget's coordinates.
    QPointF centre() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF knobRect(double fraction) const;

    workspace::CanvasController& canvas_;
    double shownFraction_;
};

}  // namespace zr::ui::editor
