#pragma once
// The one widget laid over a slider-like control that takes its pointer, key and wheel input
// and turns it into the operations of the control's `ZRSurface` (see ZRSurfaceMachine). It
// draws nothing; the control draws hover, press and focus from the state it reports.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "desktop/Clock.h"
#include "ui/design/ZRSurfaceMachine.h"

class QWheelEvent;

namespace zr::ui::design {

class FocusRingFrame;

class ZRSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit ZRSurfaceView(QWidget* parent = nullptr);
    ~ZRSurfaceView() override;

    // The current description; none (or the interaction switch off) takes no input.
    void setSurface(std::optional<ZRSurface> surface);
    const ZRSurfaceMachine& machine() const { return machine_; }
    const ZRSurfaceState& state() const { return machine_.state(); }
    // Focus reached by Tab or Backtab (not by a press): the photo keys leave arrows to it.
    bool keyboardFocus() const { return machine_.keyboardFocus(); }
    // Where Escape and unhandled keys send focus back.
    QWidget* handoff() const { return handoff_; }
    // Lets `control` (the surface's parent) hold the keyboard focus in the surface's place, so
    // that screen readers find focus on the named control itself; its focus and key events still
    // drive the surface.
    void holdFocusIn(QWidget* control);
    // The widget that takes focus for this surface: the holding control, else the surface.
    QWidget* focusTarget() const;
    // The surface whose focus `widget` holds (a surface itself, or a control holding one).
    static ZRSurfaceView* holdingFocus(QWidget* widget);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool takesInput() const;
    void press(QMouseEvent* event, int clickCount);
    void takeFocus();
    void giveFocusBack();
    // Sends a copy to the enclosing scroll area's viewport; false when there is none.
    bool sendOn(const QWheelEvent& event);

    ZRSurfaceMachine machine_;
    QPointer<QWidget> holder_;
    FocusRingFrame* ring_ = nullptr;
    QPointer<QWidget> handoff_;
    QPointer<QWidget> focusBefore_;
    bool focusedByPress_ = false;
    bool keyboardBeforeLeaving_ = false;
    std::unique_ptr<desktop::Clock::Timer> clickTimer_;
    std::vector<std::unique_ptr<QWheelEvent>> held_;
    bool momentumRunning_ = false;
};

}  // namespace zr::ui::design
