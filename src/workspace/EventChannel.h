#pragma once
// A typed list of handlers called in order with each emitted value. Main thread only. (The
// operation is `send`: Qt takes the word "emit" for itself.)
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace zr::workspace {

template <class Payload = void>
class EventChannel {
public:
    using Handler = std::function<void(const Payload&)>;

    // Appends a handler; there is no removal.
    void subscribe(Handler handler) { handlers_.push_back(std::make_shared<Handler>(std::move(handler))); }

    // Emits: calls the handlers subscribed at this moment, first to last. A handler subscribed by one
    // of them waits for the next emission; each is kept alive while it runs.
    void send(const Payload& value) const {
        const auto snapshot = handlers_;
        for (const auto& handler : snapshot) (*handler)(value);
    }

    std::size_t handlerCount() const { return handlers_.size(); }

private:
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// A channel without a payload.
template <>
class EventChannel<void> {
public:
    using Handler = std::function<void()>;

    void subscribe(Handler handler) { handlers_.push_back(std::make_shared<Handler>(std::move(handler))); }

    void send() const {
        const auto snapshot = handlers_;
        for (const auto& handler : snapshot) (*handler)();
    }

    std::size_t handlerCount() const { return handlers_.size(); }

private:
    std::vector<std::shared_ptr<Handler>> handlers_;
};

}  // namespace zr::workspace
