/*
 * Builds a FeedbackCenter whose surroundings a test controls, so that sending, queueing and
 * reconnecting can be driven step by step. The fixture owns the fakes; the centre gets plain
 * pointers to the clock, lane, defaults, input and dialogs, and shared ownership of the transport,
 * connectivity and workspace. A test prepares the fakes, calls attach if the workspace or dialogs
 * are needed, and then acts on the centre. With the manual lane, runLane carries out the waiting
 * work and lets its results arrive.
 */
#pragma once
// A feedback centre on fakes: stepped clock, manual or real lane, scripted connectivity, a
// workspace stand-in and a temporary folder for the defaults and the queue.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "FeedbackFixtures.h"
#include "support/ManualLane.h"
#include "support/SteppedClock.h"
#include "feedback/FeedbackCenter.h"

namespace zr::feedback::test {

class FakeConnectivity final : public FeedbackConnectivity {
public:
    std::atomic<bool> online{true};
    int starts = 0;

    bool isOnline() const override { return online.load(); }
    void start(std::function<void(bool online)> report) override {
        ++starts;
        // The first callback is kept; a later start raises the count and changes nothing else.
        if (!report_) report_ = std::move(report);
    }
    void report(bool isOnline) {
        // Set before the callback runs, so code that asks isOnline from inside it gets the new
        // state. Before start has supplied a callback, this is all a report does.
        online = isOnline;
        if (report_) report_(isOnline);
    }

private:
    std::function<void(bool)> report_;
};

class FakeWorkspace final : public FeedbackWorkspace {
public:
    Mode currentMode = Mode::editor;
    bool sessionOpen = true;
    std::optional<ReportPhoto> photo;
    bool batchBusy = false;
    std::vector<std::pair<bool, double>> renders;
    // Left unset, or returning nothing, it makes a rendering end without a picture.
    std::function<std::optional<engine::RenderedImage>(bool before)> picture;

    Mode mode() const override { return currentMode; }
    bool hasOpenSession() const override { return sessionOpen; }
    std::optional<ReportPhoto> selectedPhoto() const override { return photo; }
    std::int64_t photoCount() const override { return photo ? 1 : 0; }
    std::string settingsSummary() const override { return "master=0.80"; }
    bool batchIsBusy() const override { return batchBusy; }
    // Counts a render when it runs, not when it is asked for.
    PreviewRendering previewRendering(bool before, double scale) override {
        // The closure holds a bare pointer to this workspace, which must still exist when the
        // rendering runs.
        return [this, before, scale]() -> std::optional<engine::RenderedImage> {
            renders.emplace_back(before, scale);
            return picture ? picture(before) : std::nullopt;
        };
    }
};

// A flat grey picture of the given size, 8-bit, no profile.
inline engine::RenderedImage greyPicture(int width, int height, std::uint8_t level = 128) {
    engine::RenderedImage image;
    image.width = width;
    image.height = height;
    image.rowBytes = static_cast<std::size_t>(width) * 4;
    auto pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[image.rowBytes * height]);
    // The fourth byte of each pixel is 255, the other three are the level. A 200 by 150 picture
    // has rows of 800 bytes and 120,000 bytes in all, with no padding.
    for (std::size_t i = 0; i < image.rowBytes * height; ++i) pixels[i] = (i % 4 == 3) ? 255 : level;
    // Shares ownership with the array pointer, so the memory is still released as an array
    // although this pointer's type no longer says so.
    image.pixels = std::shared_ptr<const std::uint8_t>(pixels, pixels.get());
    return image;
}

struct CentreFixture {
    std::filesystem::path folder;
    std::unique_ptr<platform::UserDefaults> defaults;
    zr::test::SteppedClock clock;
    zr::test::ManualLane manualLane;
    desktop::Lane* lane = &manualLane;
    std::shared_ptr<FeedbackTransport> transport;
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    FeedbackTime now = FeedbackTime(std::chrono::seconds(1'800'000'000));
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    zr::test::FakeInputActivity input;
    zr::test::FakeFileDialogs dialogs;
    std::unique_ptr<FeedbackCenter> centre;

    explicit CentreFixture(std::shared_ptr<FeedbackTransport> usedTransport = std::make_shared<ScriptedTransport>(),
                           desktop::Lane* usedLane = nullptr)
        : transport(std::move(usedTransport)) {
        if (usedLane) lane = usedLane;
        // The process number keeps test programs running side by side apart, and the counter does
        // the same for fixtures within one process.
        folder = std::filesystem::temp_directory_path() /
                 ("zr-centre-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<platform::UserDefaults>(folder / "defaults.json");
        FeedbackCenterServices services;
        services.clock = &clock;
        services.lane = lane;
        services.defaults = defaults.get();
        // Reads the member at each call, so a test moves the centre's time by assigning to now.
        services.now = [this] { return now; };
        services.transport = transport;
        services.delay = [](int) {};
        services.queueDirectory = folder / "pending";
        services.connectivity = connectivity;
        services.device = [] { return sampleDevice(); };
        centre = std::make_unique<FeedbackCenter>(std::move(services));
    }
    ~CentreFixture() {
        // The centre goes before the folder, because its defaults and queue live there.
        centre.reset();
        std::filesystem::remove_all(folder);
    }

    // Valid only while the transport is a ScriptedTransport, as it is by default; the cast is not
    // checked.
    ScriptedTransport& script() { return static_cast<ScriptedTransport&>(*transport); }
    void attach() { centre->attach(workspace, {&input, &dialogs, {}, {}}); }
    // Runs the lane's waiting work and delivers its outcome.
    void runLane() {
        // Drains the fixture's own lane. Work on a lane passed to the constructor is not run from
        // here.
        manualLane.runAll();
        zr::test::processPendingEvents();
    }
    // The submissions the queue holds on disk.
    std::size_t queued() const {
        // A second queue over the same folder sees what reached the disk, whatever the centre
        // holds in memory.
        FeedbackQueue reader(
            folder / "pending", [] { return false; }, [] { return FeedbackTime{}; },
            FeedbackClient(std::make_shared<ScriptedTransport>()));
        return reader.loadAll().size();
    }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
};

}  // namespace zr::feedback::test
