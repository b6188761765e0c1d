#pragma once
// A diagnostic for start-up measurements, off unless ZR_DIAG_FIRST_PAINT is set: one line on
// standard error, with the monotonic clock's seconds, once the main window has painted for the
// first time ("first paint: window <seconds>"), once the canvas has painted a photograph's first
// look whole (retouched small before its full-size work: "first paint: first look <seconds>";
// photographs that get none go without the line) and once it has painted the retouched
// photograph whole ("first paint: retouched photo <seconds>"). It watches paints from an event
// filter on the application and lets go of it when the window's and the photograph's lines are
// out.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zr::workspace {
class WorkspaceModel;
}

namespace zr::app {

class FirstPaintDiagnostic final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* variable = "ZR_DIAG_FIRST_PAINT";
    // Whether the variable is set.
    static bool wanted();

    // `workspace` gives the workspace model once it exists.
    FirstPaintDiagnostic(QWidget& window, std::function<const workspace::WorkspaceModel*()> workspace);
    ~FirstPaintDiagnostic() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After the paint under way and its flush: the line, then, with both out, no more watching.
    void markAfterThisPaint(const char* what);

    QPointer<QWidget> window_;
    std::function<const workspace::WorkspaceModel*()> workspace_;
    bool windowMarked_ = false;
    bool firstLookMarked_ = false;
    bool photoMarked_ = false;
};

}  // namespace zr::app
