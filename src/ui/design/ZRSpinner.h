#pragma once
// The one indeterminate progress indicator: an arc turning once in 900 ms over a faint ring.
// Painted views own a `SpinnerTurn` and draw with `paintSpinner`; widgets use `ZRSpinner`, which
// turns only while shown. With the animation factor 0 it stands still.
#include <QColor>
#include <QObject>
#include <QRectF>
#include <QWidget>

#include "ui/design/Motion.h"

class QPainter;

namespace zr::ui::design {

// The indicator's turn: `setRunning` starts or stops it (stop it while the owner is hidden);
// `changed` asks the owner to repaint on every step.
class SpinnerTurn : public ZRLoop {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds period{900};
    explicit SpinnerTurn(QObject* parent = nullptr) : ZRLoop(period, parent) {}
};

// Draws the indicator centred in `rect`, as large as its shorter side, at `phase` (0…1 of a turn).
void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color, double phase);

class ZRSpinner : public QWidget {
    Q_OBJECT
public:
    ZRSpinner(const QColor& color, int side, QWidget* parent = nullptr);
    bool isTurning() const { return turn_->isRunning(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    SpinnerTurn* turn_;
};

}  // namespace zr::ui::design
