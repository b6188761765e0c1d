#pragma once
// Shows and hides one part of a view, fading its opacity when asked to take time. The opacity
// effect lives only while a fade runs, so a part at rest is painted directly; a part that
// already carries an effect of its own is shown or hidden at once. With `Room::follows` the
// part's height follows its opacity, so what stands below it moves during the fade rather than
// jumping at its end.
#include <QEasingCurve>
#include <QObject>

#include <chrono>

class QGraphicsOpacityEffect;
class QWidget;

namespace zr::ui::design {

class ZRMotion;

class ZRFade : public QObject {
    Q_OBJECT
public:
    enum class Room { kept, follows };

    // `owner` is the view the part belongs to: while it is hidden every change shows at once.
    ZRFade(QWidget* part, QWidget* owner, Room room = Room::kept);

    // A zero duration shows or hides at once; a hidden part stays visible until it faded out.
    void setShown(bool shown, std::chrono::milliseconds duration = {}, const QEasingCurve& curve = {});
    bool isShown() const { return shown_; }
    double opacity() const;
    bool isFading() const { return effect_ != nullptr; }

signals:
    // A fade came to its end (also a change made at once).
    void settled();

private:
    void follow();
    void finish();
    int naturalHeight() const;

    QWidget* part_;
    Room room_;
    ZRMotion* motion_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    bool shown_;
    int fullHeight_ = 0;
    int ownMaximumHeight_ = 0;
};

}  // namespace zr::ui::design
