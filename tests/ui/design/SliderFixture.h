#pragma once
// A window for slider tests: a focusable button that holds focus first, and a scroll area whose
// tall column holds the controls under test; models that count their writes; and helpers that
// send pointer, hover and wheel events with chosen time stamps.
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/design/ValueBinding.h"

namespace zr::ui::design {
class ZRSurfaceView;
}

namespace zr::test {

// A number in a caller's model, counting the writes made through its binding.
struct CountedValue {
    double value = 0;
    int writes = 0;
    ui::design::ValueBinding binding() {
        return {[this] { return value; },
                [this](double v) {
                    value = v;
                    ++writes;
                }};
    }
};

class SliderWindow : public QWidget {
public:
    SliderWindow();
    // Adds a control near the top of the scrolling column.
    void add(QWidget* control);
    // Shows and activates the window and gives the button focus.
    void open();

    QPushButton* button;
    QScrollArea* area;
    QWidget* column;
    QVBoxLayout* layout;
    int pressesBelow = 0;  // presses that reached the column
};

// Event times in milliseconds, later than any used before in this program.
ulong freshTime();

// The surface's point at a track fraction, for a track inset.
QPoint surfacePoint(const ui::design::ZRSurfaceView& surface, double fraction, double inset);

// The pointer entering the surface and resting at `at`, at `time`.
void hoverAt(ui::design::ZRSurfaceView& surface, QPointF at, ulong time);
// A press, moves and a release through the surface, with modifiers and time stamps.
void dragAcross(ui::design::ZRSurfaceView& surface, QPointF from, QPointF to, int moves,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A wheel event at the surface's centre; `angle` in eighths of a degree, `pixels` in points.
bool sendWheel(QWidget& target, QPoint angle, QPoint pixels, Qt::ScrollPhase phase, ulong time,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace zr::test
