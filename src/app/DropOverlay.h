#pragma once
// What covers the window while photographs are dragged over it: the content dimmed, a marching
// dashed frame and a card that says what letting go does. It takes no mouse, so the drag reaches
// the targets below. Made anew for each drag; it fades in when shown and fades out before it goes.
// While shown, one reversing 1.1 s ease-in-out pulse moves the dashes (phase 0 ↔ 36) and breathes
// the badge (0.94 ↔ 1.08); each step repaints only the dashed band and the badge.
#include <QRegion>
#include <QWidget>

#include <QPixmap>

namespace zr::ui::design {
class ZRLoop;
class ZRMotion;
}

namespace zr::app {

class DropOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double frameInset = 18;
    static constexpr double frameWidth = 2.5;
    static constexpr double badgeSide = 96;

    explicit DropOverlay(bool batch, QWidget* parent = nullptr);
    ~DropOverlay() override;

    bool isBatch() const { return batch_; }
    QString title() const;
    static QString subtitle();

    // 0…1 along the pulse: dash phase 36 × pulse, badge scale 0.94 + 0.14 × pulse.
    double pulse() const { return pulse_; }
    void setPulse(double pulse);
    double dashPhase() const { return 36 * pulse_; }
    double badgeScale() const { return 0.94 + 0.14 * pulse_; }
    bool isPulsing() const;
    double opacity() const;

    // Where the card and the badge lie, and what one pulse step repaints.
    QRectF cardRect() const;
    QRectF badgeRect() const;
    QRegion pulseRegion() const;

    // Draws what lies within `region` (the paint event's, or a pulse step's) with `painter`.
    void paintFrame(QPainter& painter, const QRegion& region);

    // Fades out and deletes itself; at once with the animation factor 0.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintStill(QPainter& painter);
    void startPulse();

    bool batch_;
    double pulse_ = 0;
    bool leaving_ = false;
    ui::design::ZRMotion* fade_;
    ui::design::ZRLoop* pulseLoop_ = nullptr;
    // The dimming, the card and its texts at device pixels, keyed on title, size and ratio.
    QPixmap still_;
    QString stillKey_;
};

}  // namespace zr::app
