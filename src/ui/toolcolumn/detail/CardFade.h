#pragma once
// Shows and hides one part of a card, fading its opacity when asked to take time. The opacity
// effect lives only while a fade runs, so a part at rest is painted directly; a part that
// already carries an effect of its own is shown or hidden at once.
#include <QEasingCurve>
#include <QObject>

#include <chrono>

class QGraphicsOpacityEffect;
class QWidget;

namespace zr::ui::design {
class ZRMotion;
}

namespace zr::ui::toolcolumn::detail {

class CardFade : public QObject {
    Q_OBJECT
public:
    // `owner` is the card: while it is hidden every change shows at once.
    CardFade(QWidget* part, QWidget* owner);

    // A zero duration shows or hides at once; a hidden part stays visible until it faded out.
    void setShown(bool shown, std::chrono::milliseconds duration = {}, const QEasingCurve& curve = {});
    bool isShown() const { return shown_; }
    double opacity() const;
    bool isFading() const { return effect_ != nullptr; }

private:
    void finish();

    QWidget* part_;
    design::ZRMotion* motion_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    bool shown_;
};

}  // namespace zr::ui::toolcolumn::detail
