#pragma once
// A session backend for the workspace's tests: sessions are stand-ins (pointers that only name a
// fake session and are never followed), every call is counted, failures are planted per call,
// and a heavy call made outside a lane item fails the test: nothing heavy runs on the main
// thread. The lane it checks against is the MarkingLane below, wrapped around a manual lane.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "desktop/Lane.h"
#include "platform/PlatformError.h"
#include "workspace/SessionBackend.h"

namespace zr::workspace::test {

inline thread_local bool insideLaneItem = false;

// Marks the running of its lane's items, so the fake can tell lane work from the main thread.
class MarkingLane final : public desktop::Lane {
public:
    explicit MarkingLane(desktop::Lane& inner) : inner_(inner) {}
    void enqueue(std::stop_token token, std::shared_ptr<Item> item) override {
        inner_.enqueue(std::move(token), std::make_shared<Marked>(std::move(item)));
    }

private:
    class Marked final : public Item {
    public:
        explicit Marked(std::shared_ptr<Item> item) : item_(std::move(item)) {}
        void run() noexcept override {
            insideLaneItem = true;
            item_->run();
            insideLaneItem = false;
        }
        void cancel() noexcept override { item_->cancel(); }

    private:
        std::shared_ptr<Item> item_;
    };
    desktop::Lane& inner_;
};

class FakeSessionBackend final : public SessionBackend {
public:
    struct FakeSession {
        std::filesystem::path url;
        SessionFacts facts;
    };

    // What the sessions of a file report; 600 × 400 with two faces unless set.
    std::map<std::string, SessionFacts> factsOf;
    // Planted failures, each thrown by every call of its kind until cleared.
    std::map<std::string, std::exception_ptr> loadFailures;  // by file name
    std::exception_ptr previewFailure;
    std::exception_ptr autoFailure;
    std::exception_ptr buildFailure;
    // Called inside each build, before it looks at its stop token; and the builds that stopped.
    std::function<void()> duringBuild;
    int stoppedBuilds = 0;
    std::exception_ptr detailFailure;
    // What automatic settings return.
    settings::DavurodSettings automatic = [] {
        settings::DavurodSettings s;
        s.heal.keepMoles = false;
        s.master = 0.8;
        return s;
    }();

    // The first look's picture; with neither it nor its failure, first looks are not made.
    std::optional<imaging::Image> firstLookImage;
    std::exception_ptr firstLookFailure;
    std::vector<session::FirstLookRequest> firstLookRequests;

    std::vector<std::string> loads;  // file names, in call order
    int previewCalls = 0;
    int autoCalls = 0;
    std::vector<settings::DavurodSettings> builds;  // settings of each build, in call order
    std::vector<std::string> detailLevels;          // file names, in call order
    std::vector<PreviewRequest> previewRequests;
    std::vector<double> previewScales{1};  // the levels makePreviews gives
    int mainThreadCalls = 0;
    // Every heavy call as "<what> <file name>", in call order.
    std::vector<std::string> heavyCalls;

    Session load(const std::filesystem::path& url) override {
        heavyCall("load");
        const std::string name = url.filename().string();
        heavyCalls.push_back("load " + name);
        loads.push_back(name);
        if (auto failure = loadFailures.find(name); failure != loadFailures.end())
            std::rethrow_exception(failure->second);
        auto facts = factsOf.find(name);
        return standIn(url, facts == factsOf.end() ? SessionFacts{600, 400, 2} : facts->second);
    }
    // A session of the file as this backend's load makes it, made by someone else.
    static Session standIn(const std::filesystem::path& url, SessionFacts facts = {600, 400, 2}) {
        auto fake = std::make_shared<FakeSession>();
        fake->url = url;
        fake->facts = facts;
        // A stand-in: the pointer names the fake session and is never followed.
        return Session(fake, reinterpret_cast<session::DavurodSession*>(fake.get()));
    }
    std::vector<session::SessionPreview> makePreviews(const Session& session) override {
        heavyCall("previews");
        logCall("previews", session);
        ++previewCalls;
        if (previewFailure) std::rethrow_exception(previewFailure);
        std::vector<session::SessionPreview> levels;
        for (double scale : previewScales) levels.push_back({{}, {}, scale});
        return levels;
    }
    settings::DavurodSettings autoSettings(const Session& session) override {
        heavyCall("automatic settings");
        logCall("automatic settings", session);
        ++autoCalls;
        if (autoFailure) std::rethrow_exception(autoFailure);
        return automatic;
    }
    corrections::WorkCorrections buildCorrections(const Session& session, const settings::DavurodSettings& settings,
                                                  std::stop_token stop) override {
        heavyCall("build");
        logCall("build", session);
        builds.push_back(settings);
        if (duringBuild) duringBuild();
        // As the builder does at the end of a stage.
        if (stop.stop_requested()) {
            ++stoppedBuilds;
            throw platform::CancellationError{};
        }
        if (buildFailure) std::rethrow_exception(buildFailure);
        corrections::WorkCorrections built;
        built.maxDonor = static_cast<double>(builds.size());
        return built;
    }
    session::DetailLevel makeDetailLevel(const Session& session) override {
        heavyCall("detail level");
        logCall("detail level", session);
        detailLevels.push_back(fake(session).url.filename().string());
        if (detailFailure) std::rethrow_exception(detailFailure);
        return {};
    }
    imaging::Image composePreview(const Session& session, const PreviewRequest& request) override {
        (void)fake(session);
        previewRequests.push_back(request);
        return {};
    }
    bool makesFirstLooks() const override { return firstLookImage.has_value() || firstLookFailure; }
    std::optional<session::FirstLook> firstLook(const std::filesystem::path& url,
                                                const session::FirstLookRequest& request) override {
        heavyCall("first look");
        heavyCalls.push_back("first look " + url.filename().string());
        firstLookRequests.push_back(request);
        if (firstLookFailure) std::rethrow_exception(firstLookFailure);
        // Its session is one of the small photograph, told apart by name.
        session::FirstLook look{*firstLookImage, request.settings.value_or(automatic),
                                standIn(url.parent_path() / ("small " + url.filename().string())),
                                request.settings ? std::nullopt : std::optional(automatic)};
        if (!request.settings && request.tune) look.settings = request.tune(look.settings);
        return look;
    }
    SessionFacts facts(const Session& session) override { return fake(session).facts; }
    const engine::DavurodEngine* engineOf(const Session&) override { return nullptr; }
    std::int64_t estimateCost(const Session&, const std::vector<session::SessionPreview>&) override { return 100; }
    // The file names of the sessions put aside, in call order.
    std::vector<std::string> putAsides;
    void putAside(const Session& session) override { putAsides.push_back(fake(session).url.filename().string()); }

    // The fake behind a session this backend made.
    static const FakeSession& fake(const Session& session) {
        if (!session) throw std::logic_error("no session");
        return *reinterpret_cast<const FakeSession*>(session.get());
    }

private:
    void logCall(const char* what, const Session& session) {
        heavyCalls.push_back(std::string(what) + " " + fake(session).url.filename().string());
    }
    void heavyCall(const char* what) {
        if (insideLaneItem) return;
        ++mainThreadCalls;
        ADD_FAILURE() << what << " ran outside a lane";
        throw std::logic_error(std::string(what) + " on the main thread");
    }
};

}  // namespace zr::workspace::test
