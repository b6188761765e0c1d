#pragma once
// A batch controller over a workspace on fakes: a fake engine whose jobs the test scripts, one
// hand-run lane behind every worker, the stepped clock and fake desktop ports.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/BatchController.h"
#include "batch/BatchPortRelay.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/WorkspaceModelFixture.h"

namespace zr::batch::test {

// What the fake engine throws for a job that runs out of memory.
struct MemoryShortage : std::runtime_error {
    MemoryShortage() : std::runtime_error("out of memory") {}
};

class FakeBatchEngine final : public BatchEngine {
public:
    bool available = true;
    std::string reason = "Нет видеокарты";
    int plan = 2;  // workers while the gate is not throttled
    std::optional<engine::ExportFormat> inPlace = engine::ExportFormat::jpeg;
    // By the source's file name; a missing entry writes the result.
    std::map<std::string, std::function<engine::ExportResult()>> outcomes;
    std::vector<BatchJob> jobs;
    int cacheClears = 0;

    bool isAvailable() const override { return available; }
    std::string unavailableReason() const override { return reason; }
    engine::ExportResult runJob(const BatchJob& job) override {
        jobs.push_back(job);
        const auto scripted = outcomes.find(job.source.filename().string());
        if (scripted != outcomes.end()) return scripted->second();
        return {true, {}};
    }
    std::optional<engine::ExportFormat> inPlaceFormat(const std::filesystem::path&) override { return inPlace; }
    void clearCaches() override { ++cacheClears; }
    bool isMemoryFailure(const std::exception_ptr& error) override {
        try {
            std::rethrow_exception(error);
        } catch (const MemoryShortage&) {
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    session::BatchWeight heaviestWeight(const std::vector<std::filesystem::path>&) override { return {}; }
    int parallelism(bool throttled, int, session::BatchWeight) override { return throttled ? 1 : plan; }
};

// Hands every item to the test's one manual lane.
class ForwardingLane final : public desktop::Lane {
public:
    explicit ForwardingLane(zr::test::ManualLane& target) : target_(target) {}
    void enqueue(std::stop_token token, std::shared_ptr<Item> item) override {
        target_.enqueue(std::move(token), std::move(item));
    }

private:
    zr::test::ManualLane& target_;
};

class BatchControllerFixture : public workspace::test::WorkspaceModelFixture {
protected:
    FakeBatchEngine engine;
    zr::test::ManualLane lanes;
    std::vector<std::string> laneLabels;
    zr::test::FakeNotifications notifications;
    zr::test::FakeLauncherProgress launcher;
    zr::test::FakeSleepInhibitor inhibitor;
    zr::test::FakeWindow window;
    zr::test::FakeFileDialogs dialogs;
    bool applicationActive = true;
    BatchPortRelay relay;
    std::unique_ptr<BatchController> controller;

    ~BatchControllerFixture() override {
        relay.setController(nullptr);
        controller.reset();
    }

    BatchServices batchServices() {
        BatchServices s;
        s.defaults = &defaults;
        s.clock = &clock;
        s.engine = &engine;
        s.gate = &gate;
        s.makeLane = [this](const std::string& label) {
            laneLabels.push_back(label);
            return std::make_unique<ForwardingLane>(lanes);
        };
        s.notifications = &notifications;
        s.launcher = &launcher;
        s.inhibitor = &inhibitor;
        s.window = &window;
        s.dialogs = &dialogs;
        s.isApplicationActive = [this] { return applicationActive; };
        return s;
    }

    // A workspace of `count` photographs "p0.png" … and its controller.
    void makeWithPhotos(int count) {
        relay.setController(nullptr);
        controller.reset();
        workspace::WorkspaceServices s = services();
        s.batch = &relay;
        make(std::move(s));
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < count; ++i) files.push_back(photoFile("p" + std::to_string(i) + ".png"));
        if (!files.empty()) addAndSettle(files);
        controller = std::make_unique<BatchController>(model.get(), batchServices());
        relay.setController(controller.get());
    }

    // Runs the waiting lane item at `index` and hands its outcome to the main thread.
    void runLaneItem(std::size_t index = 0) {
        lanes.runAt(index);
        zr::test::processPendingEvents();
    }
    void runLanesToEnd() {
        while (lanes.waitingCount() > 0) runLaneItem();
    }

    std::vector<workspace::PhotoItem::Status::Kind> statusKinds() const {
        std::vector<workspace::PhotoItem::Status::Kind> kinds;
        for (const auto& photo : model->photos()) kinds.push_back(photo.status.kind());
        return kinds;
    }
    long long counted() const { return controller->completed() + controller->failed() + controller->skipped(); }
};

}  // namespace zr::batch::test
