#pragma once
// Fakes of the desktop ports: each records what it was asked, and the dialogs answer what the
// test queued.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "desktop/CanvasRedraw.h"
#include "desktop/DesktopOpener.h"
#include "desktop/EditSessionCentre.h"
#include "desktop/FileDialogs.h"
#include "desktop/FileManager.h"
#include "desktop/InputActivity.h"
#include "desktop/LauncherProgress.h"
#include "desktop/Notifications.h"
#include "desktop/SleepInhibitor.h"
#include "desktop/Window.h"
#include "desktop/WindowCompositing.h"

namespace zr::test {

// Answers each chooser at once with the next queued answer (cancelled when none is queued).
class FakeFileDialogs final : public desktop::FileDialogs {
public:
    // One outer entry answers one dialog; its inner list is the files picked there. An empty inner
    // list looks the same to the caller as an empty queue.
    std::deque<std::vector<std::filesystem::path>> openAnswers;
    // A queued std::nullopt cancels one dialog in the middle of a sequence: {nullopt, p} cancels
    // the first call and gives p to the second.
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::deque<std::optional<std::filesystem::path>> folderAnswers;
    std::vector<desktop::OpenFilesRequest> openRequests;
    std::vector<desktop::SaveFileRequest> saveRequests;
    std::vector<QString> folderTitles;

    void chooseFilesToOpen(const desktop::OpenFilesRequest& request,
                           std::function<void(std::vector<std::filesystem::path>)> done) override {
        openRequests.push_back(request);
        // The answer leaves the queue before `done` starts, so a callback that opens another
        // chooser gets the next answer, not this one again.
        done(take(openAnswers, {}));
    }
    void chooseSaveLocation(const desktop::SaveFileRequest& request,
                            std::function<void(std::optional<std::filesystem::path>)> done) override {
        saveRequests.push_back(request);
        done(take(saveAnswers, std::nullopt));
    }
    void chooseFolder(const QString& title, std::function<void(std::optional<std::filesystem::path>)> done) override {
        folderTitles.push_back(title);
        done(take(folderAnswers, std::nullopt));
    }

private:
    // std::type_identity_t keeps `cancelled` out of the deduction, so T comes from the deque
    // alone. Otherwise std::nullopt would deduce a second, conflicting type.
    template <class T>
    static T take(std::deque<T>& answers, std::type_identity_t<T> cancelled) {
        if (answers.empty()) return cancelled;
        // Moved out first, because pop_front destroys the element.
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

class FakeFileManager final : public desktop::FileManager {
public:
    std::vector<std::vector<std::filesystem::path>> revealed;
    std::vector<std::filesystem::path> opened;
    // Empty until setFailureHandler is called, and a later handler replaces the earlier. A test
    // plays a failure by calling it; calling it while empty throws std::bad_function_call.
    std::function<void()> failed;  // the handler a failure would call
    void reveal(const std::vector<std::filesystem::path>& files) override { revealed.push_back(files); }
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
    void setFailureHandler(std::function<void()> handler) override { failed = std::move(handler); }
};

// Records what it was given and answers whether the desktop took it: at once, or, while
// `holds`, only when the test answers a held request (a handler that hangs).
class FakeDesktopOpener final : public desktop::DesktopOpener {
public:
    std::vector<QUrl> opened;
    // Read at the moment of each open, so a change affects later requests and not those already
    // held.
    bool accepts = true;
    bool holds = false;
    // In the order of the requests. The test ends a hang by calling an entry with its verdict; the
    // fake does not remove entries itself.
    std::vector<Answer> held;
    void open(const QUrl& address, Answer answered) override {
        opened.push_back(address);
        if (holds) {
            held.push_back(std::move(answered));
        } else if (answered) {
            answered(accepts);
        }
    }
};

class FakeNotifications final : public desktop::Notifications {
public:
    std::vector<desktop::Notification> posted;
    std::vector<QString> withdrawn;
    void post(const desktop::Notification& notification) override { posted.push_back(notification); }
    void withdraw(const QString& identifier) override { withdrawn.push_back(identifier); }
};

class FakeLauncherProgress final : public desktop::LauncherProgress {
public:
    // Keeps the last value only. An empty value can mean either that nothing was set yet or that
    // the progress was cleared.
    std::optional<double> progress;
    std::optional<long long> count;
    void setProgress(std::optional<double> fraction) override { progress = fraction; }
    void setCount(std::optional<long long> value) override { count = value; }
};

// Counts the holds alive.
class FakeSleepInhibitor final : public desktop::SleepInhibitor {
public:
    // Grows with each hold and does not shrink on release: after two holds with one released,
    // there are two reasons and one active hold.
    std::vector<QString> reasons;
    int activeHolds() const { return *active_; }

    std::unique_ptr<Hold> holdOffSleep(const QString& reason) override {
        reasons.push_back(reason);
        return std::make_unique<CountedHold>(active_);
    }

private:
    // Shares ownership of the counter, so a hold that outlives the fake still has a valid number
    // to decrement.
    struct CountedHold final : Hold {
        // Counts through the member, since the parameter has been moved from by the time the body
        // runs.
        explicit CountedHold(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
        ~CountedHold() override { --*count_; }
        std::shared_ptr<int> count_;
    };
    std::shared_ptr<int> active_ = std::make_shared<int>(0);
};

class FakeWindow final : public desktop::Window {
public:
    int shown = 0;
    int attentionRequests = 0;
    void show() override { ++shown; }
    void requestAttention() override { ++attentionRequests; }
};

class FakeCanvasRedraw final : public desktop::CanvasRedraw {
public:
    int redraws = 0;
    void requestRedraw() override { ++redraws; }
};

// The test plays the person's input with `input()`.
class FakeInputActivity final : public desktop::InputActivity {
public:
    // The returned subscription owns the callback and the list keeps only a weak reference, so
    // destroying the subscription is what ends delivery.
    std::unique_ptr<Subscription> watch(std::function<void()> onInput) override {
        auto listener = std::make_shared<std::function<void()>>(std::move(onInput));
        listeners_.push_back(listener);
        return std::make_unique<Watch>(listener);
    }
    void input() {
        // Iterates over a copy, because a callback may call watch() and so reallocate the list. A
        // listener added that way is first called on the next input().
        auto listeners = listeners_;
        // Locking keeps a callback alive while it runs, even if it drops its own subscription.
        // Entries of ended subscriptions stay in the list and are skipped.
        for (auto& weak : listeners)
            if (auto listener = weak.lock()) (*listener)();
    }

private:
    struct Watch final : Subscription {
        explicit Watch(std::shared_ptr<std::function<void()>> held) : held_(std::move(held)) {}
        std::shared_ptr<std::function<void()>> held_;
    };
    std::vector<std::weak_ptr<std::function<void()>>> listeners_;
};

// A window system with or without a compositing manager, the views' while it lives.
class FakeWindowCompositing final : public desktop::WindowCompositing {
public:
    explicit FakeWindowCompositing(bool blends) : blends_(blends) { setCurrent(this); }
    // Leaves no current compositing rather than bringing back an earlier one, so a test should
    // keep one of these alive at a time.
    ~FakeWindowCompositing() override { setCurrent(nullptr); }
    // A copy's destructor would clear the current pointer while the original still lives.
    FakeWindowCompositing(const FakeWindowCompositing&) = delete;
    FakeWindowCompositing& operator=(const FakeWindowCompositing&) = delete;
    bool blendsTranslucentWindows() const override { return blends_; }

private:
    bool blends_;
};

class FakeEditSessionCentre final : public desktop::EditSessionCentre {
public:
    std::vector<std::string> accepted;
    int cancelAllCalls = 0;
    bool openSessions = false;
    void accept(const std::string& sessionID) override { accepted.push_back(sessionID); }
    // Acts as if the sessions ended at once. accept() leaves `openSessions` alone, so a test that
    // wants it to fall after an accept must clear it itself.
    void cancelAll() override {
        ++cancelAllCalls;
        openSessions = false;
    }
    bool hasOpenSessions() const override { return openSessions; }
};

}  // namespace zr::test
