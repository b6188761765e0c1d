#pragma once
// Serial lanes for blocking image work. A lane is one thread of its own that runs the bodies
// handed to it one at a time, in the order they were handed over; different lanes run in
// parallel. The caller is never blocked by the lane: it gets a future (or a completion
// callback) that receives the body's value or error.
//
// Thread model: run, submit and close may be called from any thread. Bodies and completions
// run on the lane's thread, never on the caller's. A body must not wait for a later item of
// its own lane (that item cannot start before the body returns), and no body may destroy its
// own lane.
//
// Cancellation: each item carries the caller's std::stop_token, read exactly once, just
// before its body would start. When stop was requested by then, the body never runs and the
// caller receives platform::CancellationError; once the body has started it runs to its end
// and its value or error is delivered, whatever the token says later. A body that must stop
// early watches a ticket of its own.
//
// Thread state: what the caller's thread has bound of the kinds registered with
// platform::CarriedContext (the engine's record of failed kernels) is captured when the work
// is handed over and bound around its body on the lane, so the body sees the caller's state.
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/CarriedContext.h"
#include "platform/PlatformError.h"

namespace zr::work {

class WorkQueue {
public:
    // The lane thread's scheduling share: utility lanes (prefetching) yield to the others, and
    // so do the parallel loops of their bodies.
    enum class Priority { userInitiated, utility };

    // The labels of the program's lanes; a batch lane's label is batchLabelPrefix + a UUID.
    static constexpr const char* interactiveLabel = "net.zorvika.davurod.interactive";
    static constexpr const char* detailLabel = "net.zorvika.davurod.detail";
    static constexpr const char* prefetchLabel = "net.zorvika.davurod.prefetch";
    static constexpr const char* bridgeLabel = "net.zorvika.davurod.bridge.work";
    static constexpr const char* batchLabelPrefix = "net.zorvika.davurod.batch.";

    // Starts the lane's thread.
    WorkQueue(std::string label, Priority priority);
    // close(), then the thread is joined.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // The process's interactive lane, made on first use (safely under concurrent first use)
    // and never released.
    static WorkQueue& shared();

    const std::string& label() const { return label_; }
    Priority priority() const { return priority_; }

    // Hands `body` (a callable without arguments) to the lane. The future receives the body's
    // value or the error it threw, or CancellationError when `token` was stopped before the
    // body started or the lane was closed before its turn came. The body and everything it
    // captured are destroyed on the lane before the future becomes ready.
    template <class Body>
    auto run(std::stop_token token, Body body) -> std::future<std::invoke_result_t<Body&>> {
        using Result = std::invoke_result_t<Body&>;
        std::promise<Result> promise;
        auto future = promise.get_future();
        enqueue(std::make_unique<Item<Result, Body, NoCompletion>>(std::move(token), std::move(body),
                                                                   std::move(promise), NoCompletion{}));
        return future;
    }
    template <class Body>
    auto run(Body body) -> std::future<std::invoke_result_t<Body&>> {
        return run(std::stop_token{}, std::move(body));
    }

    // As run, but instead of returning the future it hands the ready future to `done`
    // (callable with std::future<Result>&&), on the lane, once per call: after the body ran,
    // after it was skipped, or (on the closing thread) when the lane closed before its turn.
    // `done` must not throw.
    template <class Body, class Done>
    void submit(std::stop_token token, Body body, Done done) {
        using Result = std::invoke_result_t<Body&>;
        enqueue(std::make_unique<Item<Result, Body, Done>>(std::move(token), std::move(body), std::promise<Result>{},
                                                           std::move(done)));
    }

    // Stops taking work: items that have not started are cancelled (CancellationError), work
    // handed over later is cancelled at once, and the call returns when the running body (if
    // any) has ended (called from a body of this lane: at once; the lane stops after that
    // body). After it returns no other body of this lane runs. Idempotent.
    void close();
    // close() has begun.
    bool isClosed() const;

private:
    struct ItemBase {
        virtual ~ItemBase() = default;
        // Reads the token once, then runs the body or skips it, and delivers the outcome.
        virtual void execute() noexcept = 0;
        // Delivers CancellationError without running the body.
        virtual void abandon() noexcept = 0;
    };

    struct NoCompletion {
        template <class F>
        void operator()(F&&) const noexcept {}
    };

    template <class Result, class Body, class Done>
    struct Item final : ItemBase {
        // Made on the caller's thread: its bound state is captured here.
        Item(std::stop_token t, Body b, std::promise<Result> p, Done d)
            : token(std::move(t)), context(platform::CarriedContext::capture()), body(std::move(b)),
              promise(std::move(p)), done(std::move(d)) {}

        void execute() noexcept override {
            if (token.stop_requested()) return abandon();
            std::exception_ptr failure;
            std::optional<Stored> value;
            try {
                const platform::CarriedContext::Binding bound = context.bind();
                if constexpr (std::is_void_v<Result>) {
                    (*body)();
                    value.emplace();
                } else {
                    value.emplace(Stored{(*body)()});
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // The captures go before the caller hears back, so images held by the work are
            // given back by the time the result arrives; so does the carried state.
            body.reset();
            context = {};
            if (failure) {
                promise.set_exception(failure);
            } else if constexpr (std::is_void_v<Result>) {
                promise.set_value();
            } else {
                promise.set_value(std::move(value->value));
            }
            finish();
        }

        void abandon() noexcept override {
            body.reset();
            context = {};
            promise.set_exception(std::make_exception_ptr(platform::CancellationError{}));
            finish();
        }

        void finish() noexcept {
            if constexpr (!std::is_same_v<Done, NoCompletion>) done(promise.get_future());
        }

        struct Empty {};
        struct Holder {
            Result value;
        };
        using Stored = std::conditional_t<std::is_void_v<Result>, Empty, Holder>;

        std::stop_token token;
        platform::CarriedContext context;
        std::optional<Body> body;
        std::promise<Result> promise;
        Done done;
    };

    void enqueue(std::unique_ptr<ItemBase> item);
    void loop();

    std::string label_;
    Priority priority_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::unique_ptr<ItemBase>> items_;
    bool closed_ = false;
    bool running_ = false;  // a body is executing
    std::thread thread_;
};

}  // namespace zr::work
