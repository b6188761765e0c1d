#pragma once
// The one indeterminate progress indicator: an arc turning once in 900 ms over a faint ring.
// Painted views own a `SpinnerTurn` and draw with `paintSpinner`; widgets use `ZRSpinner`, which
// turns only while shown. With the animation factor 0 it stands still.
#include <QColor>
#include <QObject>
#include <QRectF>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace zr::ui::design {

class SpinnerTurn : public QObject {
    Q_OBJECT
public:
    explicit SpinnerTurn(QObject* parent = nullptr);

    bool isRunning() const { return running_; }
    // Starts or stops the turning (stop it while the owner is hidden); `changed` asks the owner
    // to repaint on every step.
    void setRunning(bool running);
    double phase() const { return phase_; }

signals:
    void changed();

private:
    bool running_ = false;
    double phase_ = 0;
    QVariantAnimation* turn_ = nullptr;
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
