// Saving the open 6000 × 4000 JPEG over itself through the workspace model (the destination
// chosen, the export on the interactive lane, the delivery and the bookkeeping afterwards),
// against the session's exportTo of the same photograph with the same settings and options, in
// the same run (budget: 1.2 times). Neither loads nor renders anything more than the export does.
// oneTBB's headers first: Qt's "emit" keyword would clash with them.
#include "BenchMain.h"
#include "HeldLane.h"
#include "FloorPortrait.h"

#include <QCoreApplication>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "engine/DavurodEngine.h"
#include "engine/export/InPlaceSaving.h"
#include "session/DavurodSession.h"
#include "support/TestKernelSource.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;

// Runs its items when told, on the calling thread: the export is timed where it runs.
using CallerLane = zr::bench::HeldLane;

class NoLooks final : public looks::LookResolving {
public:
    looks::LookResolution resolve(const looks::LookSettings&) override { return looks::LookResolution::none(); }
};

struct SavingBench {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-workspace-saving";
    std::filesystem::path photo = folder / "portrait.jpg";
    NoLooks looks;
    std::shared_ptr<engine::DavurodEngine> engine;
    std::shared_ptr<session::DavurodSession> opened;
    settings::DavurodSettings chosen = settings::DavurodSettings::defaults();
    engine::ExportOptions inPlace;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<settings::PresetStore> presets;
    desktop::QtClock clock;
    CallerLane probes;
    CallerLane interactive;
    std::unique_ptr<workspace::WorkspaceModel> model;

    void prepare() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(bench::portrait(), photo);
        engine = std::make_shared<engine::DavurodEngine>(
            engine::test::makeTestKernelSource({}, engine::test::builtInBodies()));
        // Opening and the first build are not timed: both saves find the corrections built.
        opened = session::DavurodSession::open(photo, engine, looks);
        chosen.master = 0.8;
        opened->buildCorrectionsWithRecovery(chosen);

        defaults = std::make_unique<platform::UserDefaults>(folder / "defaults.json");
        presets = std::make_unique<settings::PresetStore>(folder / "Presets");
        workspace::WorkspaceServices s;
        s.defaults = defaults.get();
        s.presets = presets.get();
        s.appFolder = folder / "app";
        s.temporaryFolder = folder / "tmp";
        s.sessionCache = std::make_shared<session::SessionCache>(session::SessionCache::Limits{4, 1LL << 40});
        s.probeLane = &probes;
        s.interactiveLane = &interactive;
        s.clock = &clock;
        s.registerRelief = false;
        s.isWritable = [](const std::filesystem::path& file) { return ::access(file.c_str(), W_OK) == 0; };
        model = std::make_unique<workspace::WorkspaceModel>(std::move(s));
        const double width = opened->source().pixelSize.width, height = opened->source().pixelSize.height;
        workspace::WorkspaceSeams seams;
        // Opening the photograph again hands back the open session: nothing is loaded twice.
        seams.openPhoto = [this, width, height](const workspace::PhotoItem&, std::int64_t,
                                                std::shared_ptr<session::SessionSnapshot>) {
            model->installOpenSession({opened, width, height});
        };
        seams.startBuild = [] {};
        model->setSeams(std::move(seams));
        model->addPhotos({photo}, workspace::PhotoItem::Origin::editInPlace, true);
        probes.runAll();
        QCoreApplication::processEvents();
        model->selectPhoto(model->photos().front().id);
        reopen();

        // The options the model picks for a JPEG saved over itself.
        inPlace.format = *engine::inPlaceFormatForImage(opened->source());
        inPlace.bitDepth = engine::ExportBitDepth::automatic;
        inPlace.jpegQuality =
            std::max(model->exportOptions().jpegQuality, workspace::WorkspaceModel::inPlaceLeastQuality);
        inPlace.colorSpace = engine::ExportColorSpace::original;
        inPlace.keepMetadata = true;
    }
    // The open session handed back at once, as the opener would once it has loaded it.
    void reopen() {
        if (model->session() && model->session()->session == opened) return;
        const auto size = opened->source().pixelSize;
        model->installOpenSession({opened, double(size.width), double(size.height)});
    }
    void finish() {
        model.reset();
        opened.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

SavingBench saving;
double exportSeconds = 0;
double saveSeconds = 0;
bool everySaveDone = true;

double best(double current, double measured) { return current > 0 ? std::min(current, measured) : measured; }

void BM_ExportTo(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = saving.opened->exportTo(saving.chosen, saving.photo, saving.inPlace);
        benchmark::DoNotOptimize(result.written);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    exportSeconds = best(exportSeconds, total / double(state.iterations()));
}

void BM_SaveInPlace(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        // A saved photograph starts over: each round has it open and edits it again first.
        saving.reopen();
        saving.model->editor().apply(saving.chosen, std::nullopt);
        const auto start = std::chrono::steady_clock::now();
        saving.model->saveSelectedPhoto();
        saving.interactive.runAll();
        QCoreApplication::processEvents();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        everySaveDone = everySaveDone && !saving.model->isSaving() && saving.model->photos().front().isSaved &&
                        !saving.model->photos().front().isEdited;
    }
    saveSeconds = best(saveSeconds, total / double(state.iterations()));
}

// By turns, so that a change in the machine's load reaches both.
BENCHMARK(BM_ExportTo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { saving.prepare(); });
    if (cores < 0) return 1;
    if (exportSeconds > 0 && saveSeconds > 0) {
        std::printf("exportTo of the open photograph: %.3f s\n", exportSeconds);
        std::printf("saved in place through the workspace: %.3f s = %.2f times exportTo (budget 1.2)%s\n", saveSeconds,
                    saveSeconds / exportSeconds, everySaveDone ? "" : " -- A SAVE DID NOT FINISH");
    }
    saving.finish();
    zr::bench::removePortrait();
    return 0;
}
