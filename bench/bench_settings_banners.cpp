// The settings window and the update banner, against the floors of the same run: opening the
// settings window the first time (made, laid out and painted) costs at most 0.1 F; a download's
// progress reaches the banner at most every 0.12 s, and each such update (refreshed and painted)
// costs at most 1 B, one 1:1 blit of a drawable-sized image (the main window's 1440 × 900).
// oneTBB first: Qt's "emit" keyword would break its headers.
#include "BenchMain.h"
#include "BestOfRuns.h"
#include "ViewApplication.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Floor.h"
#include "FloorPortrait.h"
#include "StandInWorkspace.h"
#include "app/SettingsWindow.h"
#include "desktop/Clock.h"
#include "host/PluginInstallation.h"
#include "host/plugins/PluginInstaller.h"
#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionCache.h"
#include "settings/PresetStore.h"
#include "support/FakeDesktop.h"
#include "support/ManualLane.h"
#include "support/SteppedClock.h"
#include "ui/presets/QuestionPort.h"
#include "ui/updates/UpdateBanner.h"
#include "updates/FakeUpdateFramework.h"
#include "updates/UpdateManager.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace std::chrono_literals;

std::filesystem::path scratch() { return std::filesystem::temp_directory_path() / "zr-bench-settings"; }

constexpr int bannerWidth = 900;

class NoQuestions final : public zr::ui::presets::QuestionPort {
public:
    std::unique_ptr<Asked> ask(QWidget*, const zr::ui::presets::Question&, Answer) override { return nullptr; }
};

struct Services : zr::bench::StandInWorkspace<zr::test::SteppedClock> {
    zr::test::FakeWindow window;
    zr::test::FakeDesktopOpener opener;
    std::shared_ptr<zr::test::FakeUpdateFramework::State> framework =
        std::make_shared<zr::test::FakeUpdateFramework::State>();
    std::unique_ptr<zr::updates::UpdateManager> updates;
    NoQuestions questions;

    Services() : StandInWorkspace(scratch()) {
        makeModel();
        // Five presets: the list at its full height.
        for (int i = 0; i < 5; ++i) model->savePreset("Preset " + std::to_string(i + 1), i == 0);
        updates = std::make_unique<zr::updates::UpdateManager>(
            zr::updates::UpdateManager::Services{clock, window, opener, defaults, "1.5", "100", QUrl(), {}},
            zr::test::FakeUpdateFramework::factory(framework));
    }

    zr::app::SettingsWindow::Services settings() {
        return {*model,
                *updates,
                defaults,
                questions,
                [] { return zr::host::productPluginInstaller()->pluginStatuses(); },
                [](zr::host::plugins::PluginHost, std::function<void(QString)> done) { done({}); },
                [] { return QStringLiteral("Processor"); },
                [] {},
                "1.5",
                "100"};
    }
};

Services& services() {
    static Services all;
    return all;
}

// One settings window made, shown, laid out and painted, then closed.
void openSettings(QImage& target) {
    zr::app::SettingsWindow window(services().settings());
    window.show();
    QApplication::processEvents();
    window.render(&target);
}

QImage windowTarget() {
    QImage target(QSize(600, 520) * qApp->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(qApp->devicePixelRatio());
    return target;
}

// The first settings window of the process. In the program the main window is up by then; a
// stand-in of it (the update banner, painted) has loaded the fonts, the style and the symbols.
void measureFirstOpen() {
    QImage target = windowTarget();
    {
        const auto start = std::chrono::steady_clock::now();
        zr::ui::updates::UpdateBanner standIn(*services().updates);
        standIn.resize(bannerWidth, zr::ui::updates::UpdateBanner::bannerHeight);
        standIn.show();
        QApplication::processEvents();
        standIn.render(&target);
        std::printf("the first widget of the process (a stand-in of the main window): %.3f ms\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3);
    }
    const auto statusesStart = std::chrono::steady_clock::now();
    const auto statuses = zr::host::productPluginInstaller()->pluginStatuses();
    std::printf("plug-in statuses read in %.3f ms\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - statusesStart).count() * 1e3);
    const auto start = std::chrono::steady_clock::now();
    openSettings(target);
    zr::bench::keepBest("settings first",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_OpenSettings(benchmark::State& state) {
    QImage target = windowTarget();
    zr::bench::timed(state, "settings", 0, [&] { openSettings(target); });
}

void BM_BannerBlit(benchmark::State& state) {
    const qreal ratio = qApp->devicePixelRatio();
    QImage source(QSize(1440, 900) * ratio, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::darkCyan);
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    zr::bench::timed(state, "banner blit", 0, [&] {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, source);
    });
}

// A live download of known length, a packet every 10 ms of the stepped clock: how often the
// banner hears of it, and what one update costs (refresh and repaint of the strip).
void BM_BannerProgress(benchmark::State& state) {
    auto& all = services();
    zr::updates::UpdateItem item;
    item.versionText = "200";
    item.displayVersion = "2.0";
    item.contentLength = 100'000'000;
    item.download = QUrl("https://updates.example/zorvika-davurod.deb");
    all.updates->showUpdateFound(item, {true, zr::updates::UpdateStage::notDownloaded},
                                 [](zr::updates::UpdateChoice) {});
    all.updates->install();
    all.updates->showDownloadInitiated([] {});
    all.updates->showDownloadExpectedLength(100'000'000);
    zr::ui::updates::UpdateBanner banner(*all.updates);
    banner.resize(bannerWidth, zr::ui::updates::UpdateBanner::bannerHeight);
    banner.show();
    QApplication::processEvents();
    QImage target(banner.size() * banner.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(banner.devicePixelRatioF());

    int updates = 0;
    auto counting = QObject::connect(all.updates.get(), &zr::updates::UpdateManager::phaseChanged, [&] { ++updates; });
    for (int i = 0; i < 1000; ++i) {
        all.clock.advance(10ms);
        all.updates->showDownloadReceivedData(10'000);
    }
    QObject::disconnect(counting);
    // 1000 packets over 10 s.
    zr::bench::keepBest("banner updates per second", updates / 10.0);

    zr::bench::timed(state, "banner update", 0, [&] {
        all.clock.advance(130ms);
        all.updates->showDownloadReceivedData(1'000);
        banner.render(&target);
    });
    all.updates->cancel();
}

BENCHMARK(BM_OpenSettings)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_BannerBlit)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_BannerProgress)->Unit(benchmark::kMicrosecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    zr::bench::ViewApplication application(argc, argv);
    std::filesystem::remove_all(scratch());
    const int cores = zr::bench::runBenchmarks(argc, argv, [] {
        services();
        measureFirstOpen();
    });
    if (cores < 0) return 1;
    zr::bench::keepBest("F", zr::bench::sharedFloor().seconds);
    zr::bench::printRatio("opening the settings window the first time", "settings first", "F", 0.1);
    zr::bench::printRatio("opening the settings window again", "settings", "F", 0.1);
    zr::bench::printRatio("one progress update of the update banner", "banner update", "banner blit", 1);
    const auto& figures = zr::bench::figures();
    if (const auto rate = figures.find("banner updates per second"); rate != figures.end())
        std::printf("banner updates during a download: %.1f per second (at most %.1f: one per 0.12 s)\n",
                    rate->second.seconds, 1 / 0.12);
    zr::bench::removePortrait();
    std::filesystem::remove_all(scratch());
    return 0;
}
