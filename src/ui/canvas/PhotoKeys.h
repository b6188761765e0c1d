#pragma once
// The editor's single-key shortcuts while the canvas does not have the keyboard: an invisible
// widget behind the editor area that, while shown in a window, watches that window's key
// presses and releases through one filter on the application. The arrows step through the
// photographs; the canvas's own keys reach the canvas from anywhere in the window. Nothing is
// routed while a text field or a slider focused from the keyboard takes the keys, or while a
// modal dialog or popup is open.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace zr::ui::canvas {

class CanvasView;

class PhotoKeys : public QWidget {
    Q_OBJECT

public:
    explicit PhotoKeys(QWidget* parent = nullptr);
    ~PhotoKeys() override;

    // The canvas of the editor, or none: asked at each key, as the editor's canvas may change.
    void setCanvas(std::function<CanvasView*()> canvas) { canvas_ = std::move(canvas); }
    // Whether the filter is installed (the widget is shown in a window).
    bool watching() const { return watching_; }

    // Whether `widget` takes typed text (the single-key shortcuts leave it alone).
    static bool editsText(QWidget* widget);

    // The offset a key press steps by, or none.
    std::optional<int> stepFor(const QKeyEvent& event) const;
    // The canvas a key press or release goes to, or none.
    CanvasView* canvasFor(const QKeyEvent& event) const;

signals:
    // An arrow asks to step through the photographs (−1 previous, +1 next).
    void stepped(int offset);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(bool on);
    bool sheetOpen() const;
    QWidget* focusWidget() const;

    std::function<CanvasView*()> canvas_;
    bool watching_ = false;
};

}  // namespace zr::ui::canvas
