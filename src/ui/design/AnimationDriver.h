#pragma once
// The frames every motion of the process moves on, taken from the control clock: one timer while
// anything moves, none at rest, firing every frame and at the moment a motion ends. A test that
// steps its clock steps every motion with it, to the millisecond. Main thread.
#include <memory>
#include <optional>
#include <vector>

#include "desktop/Clock.h"

namespace zr::ui::design {

class AnimationDriver {
public:
    using Duration = desktop::Clock::Duration;
    static constexpr Duration frameInterval{16};

    // Something that moves: told of every frame while it is added.
    class Animated {
    public:
        virtual void frame(Duration now) = 0;
        // The control clock was replaced: times taken from the old one move by `shift` to keep
        // what has elapsed.
        virtual void shiftTimes(Duration shift) = 0;
        // When it ends, if it does: a frame falls exactly then.
        virtual std::optional<Duration> endsAt() const { return std::nullopt; }

    protected:
        ~Animated() = default;
    };

    static AnimationDriver& instance();

    // The control clock's time.
    Duration now();
    // Frames go to `animated` until it is removed; adding it twice adds it once.
    void add(Animated* animated);
    void remove(Animated* animated);
    bool isRunning() const { return !animated_.empty(); }
    // The control clock is about to change, and has changed: the frames move to the new one, and
    // what moves keeps its place.
    void clockChanging();
    void clockChanged();

private:
    void frame();
    // Arms the timer for the next frame, or the end of a motion before it.
    void scheduleFrame();

    std::vector<Animated*> animated_;
    std::unique_ptr<desktop::Clock::Timer> timer_;
    Duration lastNow_{0};
    Duration nextFrame_{0};
};

}  // namespace zr::ui::design
