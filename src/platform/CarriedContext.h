#pragma once
// State bound to a thread that work handed to another thread must run with (the engine's
// record of failed kernels). A kind of such state registers once how it is read on the
// handing thread and bound on the running one; whoever hands work over (the lanes) captures
// every registered kind at once and binds the capture around the work. The registry lives
// here, at the bottom, so that the lanes carry state of libraries they cannot know.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zr::platform {

class CarriedContext {
public:
    // Reads the calling thread's state (null: nothing bound).
    using Capture = std::function<std::shared_ptr<void>()>;
    // Binds captured state to the calling thread; destroying what it returns puts the
    // previous binding back.
    using Bind = std::function<std::shared_ptr<void>(const std::shared_ptr<void>&)>;

    struct Kind {
        Capture capture;
        Bind bind;
    };

    // Adds a kind: every capture made afterwards carries it. Any thread; never removed.
    static void registerKind(Capture capture, Bind bind);

    // The calling thread's state of every registered kind.
    static CarriedContext capture();

    // Binds the captured state to the calling thread until it is destroyed, then puts back
    // what was bound before, in reverse order.
    class Binding {
    public:
        Binding(Binding&&) = default;
        Binding& operator=(Binding&&) = delete;
        ~Binding();

    private:
        friend class CarriedContext;
        Binding() = default;
        std::vector<std::shared_ptr<void>> undo_;
    };
    [[nodiscard]] Binding bind() const;

private:
    std::vector<std::pair<std::shared_ptr<const Kind>, std::shared_ptr<void>>> values_;
};

}  // namespace zr::platform
