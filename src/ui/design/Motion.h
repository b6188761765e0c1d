#pragma once
// How controls move: one process-wide animation factor (0 in tests: every motion ends at once),
// the design's springs as precomputed easing curves, and a 0…1 progress a control owns.
#include <QEasingCurve>
#include <QObject>
#include <QPointer>

#include <chrono>

class QVariantAnimation;
class QWidget;

namespace zr::ui::design {

// Durations are multiplied by this; 0 makes every motion jump to its end.
double animationFactor();
void setAnimationFactor(double factor);

// A spring by its response (seconds) and damping fraction, as a curve over its settling time.
struct Spring {
    double response;
    double damping;

    std::chrono::milliseconds settlingTime() const;
    QEasingCurve curve() const;
};
// The design's three springs.
inline constexpr Spring quickSpring{0.24, 0.78};
inline constexpr Spring softSpring{0.32, 0.86};
inline constexpr Spring gentleSpring{0.36, 0.84};

// A 0…1 progress toward a target, moved along a curve. A reversal starts from where the
// progress stands and takes the remaining share of the time; with the animation factor 0 or the
// owner hidden it jumps to the end. Each arrival emits `finished` once.
class ZRMotion : public QObject {
    Q_OBJECT
public:
    ZRMotion(QWidget* owner, std::chrono::milliseconds duration, QEasingCurve curve, double start = 0);
    ~ZRMotion() override;

    double value() const { return value_; }
    double target() const { return target_; }
    void setDuration(std::chrono::milliseconds duration, QEasingCurve curve);
    // Moves toward `target` (0 or 1, or any value between).
    void moveTo(double target);
    // Stands at `value` at once.
    void jumpTo(double value);

signals:
    void changed();
    void finished();

private:
    QPointer<QWidget> owner_;
    std::chrono::milliseconds duration_;
    QEasingCurve curve_;
    double value_;
    double target_;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace zr::ui::design
