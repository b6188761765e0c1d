#pragma once
// The small indeterminate progress indicator drawn inside painted views: an arc that turns
// while running. With the animation factor 0 it stands still.
#include <QColor>
#include <QObject>
#include <QRectF>

class QPainter;
class QVariantAnimation;

namespace zr::ui::photo {

class ActivitySpinner : public QObject {
    Q_OBJECT
public:
    explicit ActivitySpinner(QObject* parent = nullptr);

    bool isRunning() const { return running_; }
    // Starts or stops the turning; `changed` asks the owner to repaint on every step.
    void setRunning(bool running);
    double phase() const { return phase_; }

    // Draws the indicator centred in `rect`, as large as its shorter side.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color, double phase);

signals:
    void changed();

private:
    bool running_ = false;
    double phase_ = 0;
    QVariantAnimation* turn_ = nullptr;
};

}  // namespace zr::ui::photo
