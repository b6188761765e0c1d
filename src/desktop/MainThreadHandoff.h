#pragma once
// Results of work done elsewhere reach the main thread through a context object that lives
// there: the delivery runs on the main thread while the context is alive, and is dropped (its
// captures destroyed, nothing run) when the context has gone by then.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

namespace zr::desktop {

class MainThreadHandoff {
public:
    // Made on the main thread, with a context that lives there.
    explicit MainThreadHandoff(QObject* context) : context_(context) {}

    // May be called from any thread. `deliver` runs later on the main thread, at most once.
    template <class Deliver>
    void post(Deliver deliver) const {
        auto held = std::make_shared<Deliver>(std::move(deliver));
        postErased([held]() mutable {
            (*held)();
            held.reset();
        });
    }

private:
    void postErased(std::function<void()> deliver) const;

    QPointer<QObject> context_;
};

}  // namespace zr::desktop
