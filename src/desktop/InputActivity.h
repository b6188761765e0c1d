#pragma once
// Port: tells when the person uses the keyboard, mouse or tablet in the application, so that
// background work can yield to them.
#include <functional>
#include <memory>

namespace zr::desktop {

class InputActivity {
public:
    // Listening lasts while the object lives.
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };

    virtual ~InputActivity() = default;
    // `onInput` runs on the main thread after each input event.
    virtual std::unique_ptr<Subscription> watch(std::function<void()> onInput) = 0;
};

}  // namespace zr::desktop
