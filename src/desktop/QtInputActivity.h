#pragma once
// The input port on Qt: one event filter on the application object that tells every watcher
// about key, mouse, wheel, touch and tablet input. An event travelling up to parent widgets
// counts once.
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

#include "desktop/InputActivity.h"

namespace zr::desktop {

class QtInputActivity final : public QObject, public InputActivity {
    Q_OBJECT
public:
    // Filters the application object's events; needs one to exist.
    explicit QtInputActivity(QObject* parent = nullptr);
    ~QtInputActivity() override;

    std::unique_ptr<Subscription> watch(std::function<void()> onInput) override;
    static bool isInput(int eventType);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::weak_ptr<std::function<void()>>> listeners_;
    const QEvent* lastEvent_ = nullptr;
    QPointer<QObject> lastReceiver_;
};

}  // namespace zr::desktop
