/*
 * Watches the application's events with a filter and calls the listeners when one is new input.
 * `watch` keeps only a weak reference and gives the strong one to the returned subscription, so
 * dropping that ends the listening. `eventFilter` picks out input by type, skips repeat deliveries
 * as an event climbs to parent objects, and leaves the return value to the base filter.
 */
#include "desktop/QtInputActivity.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace zr::desktop {

namespace {

struct Watch final : InputActivity::Subscription {
    explicit Watch(std::shared_ptr<std::function<void()>> held) : held(std::move(held)) {}
    std::shared_ptr<std::function<void()>> held;
};

}  // namespace

QtInputActivity::QtInputActivity(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance()) application->installEventFilter(this);
}

QtInputActivity::~QtInputActivity() {
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

std::unique_ptr<InputActivity::Subscription> QtInputActivity::watch(std::function<void()> onInput) {
    auto listener = std::make_shared<std::function<void()>>(std::move(onInput));
    // Ended subscriptions are cleared only here; until then `eventFilter` passes over them, as
    // `lock` gives null.
    std::erase_if(listeners_, [](const auto& weak) { return weak.expired(); });
    listeners_.push_back(listener);
    return std::make_unique<Watch>(listener);
}

bool QtInputActivity::isInput(int eventType) {
    switch (eventType) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
    }
}

bool QtInputActivity::eventFilter(QObject* watched, QEvent* event) {
    if (!isInput(event->type())) return QObject::eventFilter(watched, event);
    // The same event object delivered again to a parent of its last receiver is the input
    // propagating, not a new one (a new event may reuse the address of the last).
    bool propagating = false;
    // A key press that a button ignores reaches its panel as the same event, and the panel is an
    // ancestor of the button, so listeners are not called again.
    if (event == lastEvent_ && lastReceiver_)
        for (QObject* parent = lastReceiver_->parent(); parent && !propagating; parent = parent->parent())
            propagating = parent == watched;
    lastEvent_ = event;
    lastReceiver_ = watched;
    if (!propagating) {
        // A copy, because a listener may call `watch` and change `listeners_` during the loop.
        const auto listeners = listeners_;
        for (const auto& weak : listeners)
            if (auto listener = weak.lock()) (*listener)();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zr::desktop
