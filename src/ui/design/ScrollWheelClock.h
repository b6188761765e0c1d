#pragma once
// When the application last saw the scroll wheel: one event filter on the application reads the
// time stamp of every wheel event before it reaches its widget, so a surface can tell how long
// the wheel rested before a gesture began, wherever the earlier events went. Main thread only.
#include <QObject>

namespace zr::ui::design {

class ScrollWheelClock final : public QObject {
    Q_OBJECT
public:
    // Installs the one clock on the application; later calls do nothing.
    static void install();
    static bool isInstalled();
    // Seconds in the events' time base; 0 before the first wheel event.
    static double latest();
    static double previous();

    // While one lives, wheel events the controls send on (replayed or forwarded copies) leave
    // the clock where it is.
    class Forwarding {
    public:
        Forwarding();
        ~Forwarding();
        Forwarding(const Forwarding&) = delete;
        Forwarding& operator=(const Forwarding&) = delete;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ScrollWheelClock(QObject* parent) : QObject(parent) {}
};

}  // namespace zr::ui::design
