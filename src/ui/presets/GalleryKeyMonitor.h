#pragma once
// Turns Up, Down, Return and keypad Enter into gallery commands while the gallery is on screen:
// an event filter on the application, installed while the watched view is shown and removed
// when it hides or goes away. It reads only key presses of the view's window or of that
// window's parent, with none of Ctrl, Alt and Meta held, and swallows a key only when the
// handler answers true.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/presets/GalleryKey.h"

class QKeyEvent;

namespace zr::ui::presets {

class GalleryKeyMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(GalleryKey)>;

    explicit GalleryKeyMonitor(QWidget* view);
    ~GalleryKeyMonitor() override;

    // The newest handler is always the one used.
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    bool isInstalled() const { return installed_; }

    // The gallery key of a key press, or none.
    static std::optional<GalleryKey> classify(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install();
    void remove();
    bool isGalleryWindow(const QWidget* receiver) const;

    QPointer<QWidget> view_;
    Handler handler_;
    bool installed_ = false;
};

}  // namespace zr::ui::presets
