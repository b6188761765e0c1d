// The inspector column over a workspace of two photographs with stand-in sessions, against the
// floor F in the same run: building the column with every group open (made, laid out and painted
// once) costs at most 0.1 F; selecting the other photograph, whose settings reach every card, at
// most 0.05 F.
// oneTBB first: Qt's "emit" keyword would break its headers.
#include "BenchMain.h"
#include "BestOfRuns.h"
#include "ViewApplication.h"

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "Floor.h"
#include "FloorPortrait.h"
#include "StandInWorkspace.h"
#include "desktop/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/work/BatchMemoryGate.h"
#include "session/cache/SessionCache.h"
#include "settings/DavurodSettings.h"
#include "settings/PresetStore.h"
#include "support/ManualLane.h"
#include "ui/toolcolumn/ToolColumnView.h"
#include "workspace/WorkspaceModel.h"

namespace {

// Measures the inspector column in two ways: making, laying out and painting it, and changing the
// selection under a column already shown. Both benchmarks work on one static workspace, whose
// files live under the folder named here. Each passes its work to timed under a name, and main
// looks up "column" and "select" to set them against "F", so the strings must agree in both
// places. The application object has to exist before the workspace and widgets, and the floor is
// fetched once the benchmarks are done.
std::filesystem::path columnScratch() { return std::filesystem::temp_directory_path() / "zr-bench-inspector"; }

struct ColumnWorkspace : zr::bench::StandInWorkspace<zr::desktop::QtClock> {
    ColumnWorkspace() : StandInWorkspace(columnScratch()) {
        std::filesystem::remove_all(columnScratch());
        // Every group opens; the stored preference decides.
        defaults.setString("inspectorSections", "face:1,shape:1,skin:1,surroundings:1");
        makeModel();
        zr::workspace::WorkspaceSeams seams;
        // When the model asks for a photograph to be opened, a session of 6000 × 4000 is installed
        // on the spot and no file is read. The captured pointer relies on the workspace staying at
        // one address, which the static in columnWorkspace gives it.
        seams.openPhoto = [this](const zr::workspace::PhotoItem&, std::int64_t,
                                 std::shared_ptr<zr::session::SessionSnapshot>) {
            model->installOpenSession({nullptr, 6000, 4000, 1, true, false});
        };
        seams.startBuild = [] {};
        model->setSeams(std::move(seams));
        std::vector<zr::workspace::PhotoItem> photos(2);
        // The two photographs differ in heal, teeth and master (0.4, 0.2, 0.9 against 0.8, 0.7,
        // 1.1), so changing the selection gives the cards new values to show.
        for (int i = 0; i < 2; ++i) {
            photos[i].url = columnScratch() / ("photo" + std::to_string(i) + ".jpg");
            auto s = zr::settings::DavurodSettings::defaults();
            s.volume.enabled = s.backdrop.enabled = s.fabric.enabled = s.powder.enabled = true;
            s.heal.amount = i == 0 ? 0.4 : 0.8;
            s.teeth.amount = i == 0 ? 0.2 : 0.7;
            s.master = i == 0 ? 0.9 : 1.1;
            photos[i].settings = s;
        }
        model->setPhotos(std::move(photos));
        // The seams and photographs must be in place by now. The id is read back from the model
        // because the local vector was moved into it.
        model->selectPhoto(model->photos()[0].id);
    }
};

ColumnWorkspace& columnWorkspace() {
    static ColumnWorkspace workspace;
    return workspace;
}

void BM_BuildColumn(benchmark::State& state) {
    auto& workspace = columnWorkspace();
    zr::ui::toolcolumn::ToolColumnView::Setup setup;
    setup.defaults = &workspace.defaults;
    QImage target(QSize(zr::ui::toolcolumn::ToolColumnView::columnWidth, 900) * qApp->devicePixelRatio(),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(qApp->devicePixelRatio());
    // The column is local to the timed body, so its destruction is counted too.
    zr::bench::timed(state, "column", 0, [&] {
        zr::ui::toolcolumn::ToolColumnView column(*workspace.model, setup);
        column.resize(zr::ui::toolcolumn::ToolColumnView::columnWidth, 900);
        column.show();
        QApplication::processEvents();
        column.render(&target);
    });
}

void BM_SelectOtherPhoto(benchmark::State& state) {
    auto& workspace = columnWorkspace();
    zr::ui::toolcolumn::ToolColumnView::Setup setup;
    setup.defaults = &workspace.defaults;
    zr::ui::toolcolumn::ToolColumnView column(*workspace.model, setup);
    column.resize(zr::ui::toolcolumn::ToolColumnView::columnWidth, 900);
    column.show();
    QApplication::processEvents();
    QImage target(column.size() * column.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(column.devicePixelRatioF());
    int next = 1;
    // The index runs 1, 0, 1, 0, so within the loop a selection differs from the one before it.
    zr::bench::timed(state, "select", 0, [&] {
        workspace.model->selectPhoto(workspace.model->photos()[std::size_t(next)].id);
        next = 1 - next;
        QApplication::processEvents();
        column.render(&target);
    });
}

BENCHMARK(BM_BuildColumn)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SelectOtherPhoto)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    zr::bench::ViewApplication application(argc, argv);
    // Making the workspace in the setup callback keeps its cost out of the first benchmark that
    // uses it.
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { columnWorkspace(); });
    if (cores < 0) return 1;
    // The floor must be stored under "F" before the ratios below look it up.
    zr::bench::keepBest("F", zr::bench::sharedFloor().seconds);
    zr::bench::printRatio("building the inspector column, every group open", "column", "F", 0.1);
    zr::bench::printRatio("selecting the other photograph under the column", "select", "F", 0.05);
    zr::bench::removePortrait();
    std::filesystem::remove_all(columnScratch());
    return 0;
}
