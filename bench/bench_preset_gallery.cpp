// The preset gallery with 300 of the user's own presets, against the floor F in the same run:
// opening it (made, laid out and painted once) may cost at most 0.1 F, and each letter typed
// into its search (the list filtered and painted again) at most 0.03 F.
// oneTBB first: Qt's "emit" keyword would break its headers.
#include "BenchMain.h"
#include "BestOfRuns.h"
#include "ViewApplication.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "Floor.h"
#include "FloorPortrait.h"
#include "StandInWorkspace.h"
#include "desktop/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionCache.h"
#include "settings/PresetStore.h"
#include "support/ManualLane.h"
#include "ui/presets/PresetGallery.h"
#include "ui/presets/PresetSearchField.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;

constexpr int kPresets = 300;

std::filesystem::path scratch() { return std::filesystem::temp_directory_path() / "zr-bench-preset-gallery"; }

// A workspace over a preset folder of `kPresets` presets, made once.
struct Workspace : bench::StandInWorkspace<desktop::QtClock> {
    Workspace() : StandInWorkspace(scratch()) {
        for (int i = 0; i < kPresets; ++i) {
            auto s = settings::DavurodSettings::defaults();
            s.volume.enabled = i % 3 == 0;
            s.master = i % 5 == 0 ? 1.2 : 1;
            presets.create(s, "Пресет " + std::to_string(i + 1) + (i % 7 == 0 ? " ёлочка" : ""),
                           i % 4 == 0 ? std::optional<std::string>("для съёмок в студии") : std::nullopt);
        }
        makeModel();
        model->reloadUserPresets();
    }
};

Workspace& workspaceModel() {
    static Workspace workspace;
    return workspace;
}

void paintOnce(QWidget& widget, QImage& target) {
    QPainter painter(&target);
    widget.render(&painter);
}

void BM_OpenGallery(benchmark::State& state) {
    auto& model = *workspaceModel().model;
    QImage target(QSize(324, 700) * qApp->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(qApp->devicePixelRatio());
    bench::timed(state, "open", 0, [&] {
        ui::presets::PresetGallery gallery(model, ui::presets::PresetGalleryMode::apply, {});
        gallery.show();
        QApplication::processEvents();
        paintOnce(gallery, target);
    });
}

void BM_TypeLetter(benchmark::State& state) {
    auto& model = *workspaceModel().model;
    ui::presets::PresetGallery gallery(model, ui::presets::PresetGalleryMode::apply, {});
    gallery.show();
    QApplication::processEvents();
    QImage target(gallery.size() * gallery.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(gallery.devicePixelRatioF());
    // Typing "пресет 12 ёлочка" letter by letter, then starting again.
    const QString typed = QStringLiteral("пресет 12 ёлочка");
    int length = 0;
    QLineEdit* field = gallery.searchField()->field();
    bench::timed(state, "letter", 0, [&] {
        length = length % int(typed.size()) + 1;
        field->setText(typed.left(length));
        QApplication::processEvents();
        paintOnce(gallery, target);
    });
}

BENCHMARK(BM_OpenGallery)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TypeLetter)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    bench::ViewApplication application(argc, argv);
    std::filesystem::remove_all(scratch());
    const int cores = bench::runBenchmarks(argc, argv, [] { workspaceModel(); });
    if (cores < 0) return 1;
    std::printf("%d own presets\n", kPresets);
    bench::keepBest("F", bench::sharedFloor().seconds);
    bench::printRatio("opening the gallery", "open", "F", 0.1);
    bench::printRatio("one typed letter", "letter", "F", 0.03);
    bench::removePortrait();
    std::filesystem::remove_all(scratch());
    return 0;
}
