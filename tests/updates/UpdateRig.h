/*
 * Lets a test play the update framework's side of the conversation: it hands items to the manager
 * through driver(), then reads phase() and the recorded answers to see what the manager made of
 * them. driver() and delegate() are the manager itself, seen through two interfaces. Constructing
 * the rig already builds a manager; make() and makeWith() replace it with another one over the
 * same defaults, clock and framework state, while the recorded answers and counts carry over.
 */
#pragma once
// An update manager on a fake framework, a stepped clock, a wall clock the test sets and user
// defaults in a temporary folder, with counters for every reply and action handed to it.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeDesktop.h"
#include "support/SteppedClock.h"
#include "support/TempHome.h"
#include "updates/FakeUpdateFramework.h"
#include "updates/UpdateManager.h"

namespace zr::test {

// The display version is fixed at "2.0", so two items differ by their build, and offer() can
// announce several releases by varying that alone.
inline updates::UpdateItem releaseItem(const std::string& build, std::uint64_t length = 5000) {
    updates::UpdateItem item;
    item.versionText = build;
    item.displayVersion = "2.0";
    item.contentLength = length;
    item.download = QUrl("https://updates.example/zorvika-davurod.deb");
    item.packageType = "application/vnd.debian.binary-package";
    return item;
}

// Carries a page to read but no download, length or package type, in contrast to releaseItem().
inline updates::UpdateItem informationItem(const std::string& build) {
    updates::UpdateItem item;
    item.versionText = build;
    item.displayVersion = "2.0";
    item.infoPage = QUrl("https://zorvika.example/news");
    return item;
}

// Member order matters: defaults reads folder.path() while it is initialised, and the manager
// comes after the services it is given, so it is destroyed before them.
struct UpdateRig {
    TempDir folder;
    platform::UserDefaults defaults{folder.path() / "defaults.json"};
    SteppedClock clock;
    FakeWindow window;
    FakeDesktopOpener opener;
    std::shared_ptr<FakeUpdateFramework::State> framework = std::make_shared<FakeUpdateFramework::State>();
    // Read through a lambda at the moment the manager asks, so a test can move it after the
    // manager is built.
    std::chrono::system_clock::time_point wallNow{std::chrono::seconds(1'700'000'000)};
    std::unique_ptr<updates::UpdateManager> manager;

    std::vector<updates::UpdateChoice> answers;
    int cancels = 0;
    int acknowledgements = 0;
    int retries = 0;
    int installNows = 0;

    struct Options {
        bool withFramework = true;
        std::string build = "100";
        QUrl builtInFeed;
    };

    // A separate constructor rather than a default argument, since compilers reject Options{}
    // there until the enclosing class is complete.
    UpdateRig() : UpdateRig(Options{}) {}
    explicit UpdateRig(Options options) { make(std::move(options)); }

    void make(Options options) {
        makeWith(options.withFramework ? FakeUpdateFramework::factory(framework) : nullptr, options.build,
                 options.builtInFeed);
    }

    // A manager on the given framework (none when empty).
    void makeWith(updates::UpdateFrameworkFactory factory, const std::string& build = "100",
                  const QUrl& builtInFeed = {}) {
        // The old manager goes before the new one is built, so two of them do not share the
        // defaults and window at once.
        manager.reset();
        updates::UpdateManager::Services services{clock, window, opener,      defaults,
                                                  "1.5", build,  builtInFeed, [this] { return wallNow; }};
        manager = std::make_unique<updates::UpdateManager>(std::move(services), std::move(factory));
    }

    updates::UpdateUserDriver& driver() { return *manager; }
    updates::UpdateDelegate& delegate() { return *manager; }
    const updates::UpdatePhase& phase() const { return manager->phase(); }

    updates::UpdateReply reply() {
        return [this](updates::UpdateChoice choice) { answers.push_back(choice); };
    }
    // The action keeps a reference, so the count must outlive it; the rig's own counters are meant
    // for this.
    updates::UpdateAction counter(int& count) {
        return [&count] { ++count; };
    }

    void found(const updates::UpdateItem& item, bool userInitiated,
               updates::UpdateStage stage = updates::UpdateStage::notDownloaded) {
        driver().showUpdateFound(item, updates::UpdateState{userInitiated, stage}, reply());
    }
    void offer(bool userInitiated = true, updates::UpdateStage stage = updates::UpdateStage::notDownloaded,
               const std::string& build = "200") {
        found(releaseItem(build), userInitiated, stage);
    }
};

}  // namespace zr::test
