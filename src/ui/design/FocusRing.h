#pragma once
// The one look of keyboard focus: a ring inside a control's edge (there may be no room around
// it), drawn only when the keyboard brought the focus, as a click or a window opening gives
// focus too and a ring then would only distract.
//
// Controls that paint themselves call `paintFocusRing`; a control that paints no ring of its own
// (a canvas, a scroll area, a card built of children) gets a `FocusRingFrame` laid over it.
#include <QPointer>
#include <QWidget>

class QPainter;
class QRectF;

namespace zr::ui::design {

// Strokes the ring inside `shape`, whose corners have `radius`.
void paintFocusRing(QPainter& painter, const QRectF& shape, double radius);

// A ring over `control` while it, or a child it hands focus to through its focus proxy, holds
// focus the keyboard brought. A child of the control, raised over its content, transparent for
// the pointer and hidden whenever no ring shows, so it costs nothing then.
class FocusRingFrame : public QWidget {
    Q_OBJECT
public:
    FocusRingFrame(QWidget* control, double radius);

    // Lays a frame over `control`; the control owns it.
    static FocusRingFrame* attach(QWidget* control, double radius = 6);
    // Shows round the control while `holder` has the focus too (a control that takes the focus
    // for the one the ring is laid over).
    void followFocusOf(QWidget* holder) { holder->installEventFilter(this); }
    bool showsRing() const { return isVisible(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool focused, Qt::FocusReason reason);

    QPointer<QWidget> control_;
    double radius_;
    bool keyboard_ = false;
};

}  // namespace zr::ui::design
