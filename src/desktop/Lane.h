#pragma once
// A lane as the application sees it: somewhere blocking work runs one item at a time, with its
// outcome handed back to the main thread. The product's lanes are work::WorkQueue; tests put a
// manual lane in their place and run its items in the order they pick.
//
// The rule every lane keeps: an item's stop token is read once, just before its body would
// start. Stopped by then, the body never runs and the delivery receives
// platform::CancellationError; once started, the body runs to its end and its value or error
// is delivered whatever the token says later.
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "desktop/MainThreadHandoff.h"
#include "platform/PlatformError.h"

namespace zr::work {
class WorkQueue;
}

namespace zr::desktop {

class Lane {
public:
    // One item: exactly one of run and cancel is called, once.
    class Item {
    public:
        virtual ~Item() = default;
        virtual void run() noexcept = 0;
        virtual void cancel() noexcept = 0;
    };

    virtual ~Lane() = default;
    virtual void enqueue(std::stop_token token, std::shared_ptr<Item> item) = 0;
};

// A work::WorkQueue as a lane; the queue must outlive it.
class WorkQueueLane final : public Lane {
public:
    explicit WorkQueueLane(work::WorkQueue& queue) : queue_(queue) {}
    void enqueue(std::stop_token token, std::shared_ptr<Item> item) override;

private:
    work::WorkQueue& queue_;
};

// Runs `body` on `lane` and hands its outcome to `deliver` (called with a ready
// std::future of the body's result) on the main thread while `context` lives. The body and
// its captures are destroyed off the main thread, before the delivery is posted.
template <class Body, class Deliver>
void runThenDeliver(Lane& lane, std::stop_token token, QObject* context, Body body, Deliver deliver) {
    using Result = std::invoke_result_t<Body&>;

    class DeliveringItem final : public Lane::Item {
    public:
        DeliveringItem(Body b, Deliver d, QObject* context)
            : body_(std::move(b)), deliver_(std::move(d)), handoff_(context) {}

        void run() noexcept override {
            try {
                if constexpr (std::is_void_v<Result>) {
                    (*body_)();
                    promise_.set_value();
                } else {
                    promise_.set_value((*body_)());
                }
            } catch (...) {
                promise_.set_exception(std::current_exception());
            }
            hand();
        }

        void cancel() noexcept override {
            promise_.set_exception(std::make_exception_ptr(platform::CancellationError{}));
            hand();
        }

    private:
        void hand() noexcept {
            body_.reset();
            handoff_.post([deliver = std::move(*deliver_), outcome = promise_.get_future()]() mutable {
                deliver(std::move(outcome));
            });
            deliver_.reset();
        }

        std::optional<Body> body_;
        std::optional<Deliver> deliver_;
        MainThreadHandoff handoff_;
        std::promise<Result> promise_;
    };

    lane.enqueue(std::move(token), std::make_shared<DeliveringItem>(std::move(body), std::move(deliver), context));
}

}  // namespace zr::desktop
