#pragma once
// A stand-in for the update framework: counts the calls the manager makes and lets the test
// answer as the framework would, through the manager's user-driver and delegate callbacks.
#include <memory>
#include <optional>

#include "updates/UpdateFramework.h"

namespace zr::test {

class FakeUpdateFramework final : public updates::UpdateFramework {
public:
    struct State {
        int starts = 0;
        int userChecks = 0;
        int backgroundChecks = 0;
        bool automaticChecks = true;
        bool inSession = false;
        bool canCheck = true;
        QUrl feed;
        std::optional<updates::UpdateError> startError;
        updates::UpdateUserDriver* driver = nullptr;
        updates::UpdateDelegate* delegate = nullptr;
    };

    explicit FakeUpdateFramework(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // A factory that makes a fake sharing `state` and notes the driver and delegate in it.
    static updates::UpdateFrameworkFactory factory(std::shared_ptr<State> state) {
        return [state](updates::UpdateUserDriver& driver, updates::UpdateDelegate& delegate) {
            state->driver = &driver;
            state->delegate = &delegate;
            return std::make_unique<FakeUpdateFramework>(state);
        };
    }

    void start() override {
        ++state_->starts;
        if (state_->startError) throw *state_->startError;
    }
    bool automaticallyChecksForUpdates() const override { return state_->automaticChecks; }
    bool sessionInProgress() const override { return state_->inSession; }
    bool canCheckForUpdates() const override { return state_->canCheck; }
    QUrl feedAddress() const override { return state_->feed; }
    void checkForUpdates() override { ++state_->userChecks; }
    void checkForUpdatesInBackground() override { ++state_->backgroundChecks; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace zr::test
