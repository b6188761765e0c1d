// The workspace model's main-thread work, each against a floor measured in the same run:
// - a brush stroke of 1,000 overlapping dabs on a photograph holding 600 marks, against 1,000
//   copies of its settings (budget: 5 times);
// - adding a folder of 2,000 photographs to a list of 2,000, the insertion on the main thread
//   (the probe runs beforehand, as it does on its worker), against building an index of those
//   4,000 standardised paths (budget: 10 times).
// oneTBB's headers first: Qt's "emit" keyword would clash with them.
#include "BenchMain.h"
#include "BestOfRuns.h"
#include "HeldLane.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/Clock.h"
#include "desktop/Lane.h"
#include "session/StandardizedPath.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;
using zr::bench::figures;
using zr::bench::timed;

// Counts both the dabs of the stroke and the copies of its floor, so the ratio reads as copies per
// dab: a budget of 5 allows each dab the time of five copies.
constexpr int kDabs = 1000;
constexpr int kMarks = 600;
constexpr int kListed = 2000;
constexpr int kAdded = 2000;

using zr::bench::HeldLane;

// Models made here hold plain pointers to defaults, presets, clock and probes, so this object must
// outlive them. It does: it is a static, while each model is local to one benchmark.
struct Bench {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-workspace-model";
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<settings::PresetStore> presets;
    desktop::QtClock clock;
    HeldLane probes;
    std::vector<std::filesystem::path> listedFiles;
    std::vector<std::filesystem::path> allFiles;  // listed, then the added folder's

    Bench() {
        // Clears what an interrupted run may have left, so that the added folder holds exactly
        // kAdded files and the count checked in BM_AddFolder comes out right.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "listed");
        std::filesystem::create_directories(folder / "added");
        defaults = std::make_unique<platform::UserDefaults>(folder / "defaults.json");
        presets = std::make_unique<settings::PresetStore>(folder / "Presets");
        // Read once and written 4,000 times, so each probe meets a real image file and not just a
        // name.
        const std::string png = tinyPng();
        for (int i = 0; i < kListed; ++i) listedFiles.push_back(write(folder / "listed", i, png));
        // Copied before the second loop, which gives indices 0 to 1999 to the listed files and
        // 2000 to 3999 to the added ones.
        allFiles = listedFiles;
        for (int i = 0; i < kAdded; ++i) allFiles.push_back(write(folder / "added", i, png));
    }
    ~Bench() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Each call gives a fresh model with a session cache of its own, so no list or session carries
    // over between passes. Defaults, presets, lane and clock are shared.
    std::unique_ptr<workspace::WorkspaceModel> makeModel() {
        workspace::WorkspaceServices s;
        s.defaults = defaults.get();
        s.presets = presets.get();
        s.appFolder = folder;
        s.sessionCache = std::make_shared<session::SessionCache>(session::SessionCache::Limits{4, 1LL << 40});
        // Work put on this lane waits until runAll is called, which lets BM_AddFolder decide when
        // the probe happens.
        s.probeLane = &probes;
        s.clock = &clock;
        s.registerRelief = false;
        return std::make_unique<workspace::WorkspaceModel>(std::move(s));
    }

    static std::filesystem::path write(const std::filesystem::path& dir, int i, const std::string& bytes) {
        // Starting at 10000 gives every name five digits, so sorting by name is also sorting by
        // number.
        auto file = dir / ("IMG_" + std::to_string(10000 + i) + ".png");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed back.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // The smallest PNG of the loaders' fixtures.
    static std::string tinyPng() {
        std::ifstream in(std::filesystem::path(ZR_LOADING_FIXTURES) / "size_16x16.png", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

Bench& workspaceBench() {
    static Bench b;
    return b;
}

// Lays the marks out as a grid of 30 columns and 20 rows. The division i / 30 is an integer one
// and gives the row: mark 45 is column 15 of row 1, at 0.5 and 0.05. The last, 599, lies at 29/30
// and 19/20.
settings::DavurodSettings markedSettings() {
    settings::DavurodSettings marked = settings::DavurodSettings::defaults();
    for (int i = 0; i < kMarks; ++i)
        marked.heal.spots.push_back({(i % 30) / 30.0, (i / 30) / 20.0, 0.002, i % 3 == 0, std::nullopt});
    return marked;
}

void BM_CopySettings(benchmark::State& state) {
    const settings::DavurodSettings marked = markedSettings();
    timed(state, "1000 settings copies", 0, [&] {
        for (int i = 0; i < kDabs; ++i) {
            settings::DavurodSettings copy = marked;
            // Nothing reads the copy, so without this the compiler could drop it and leave an
            // empty loop as the floor.
            benchmark::DoNotOptimize(copy);
        }
    });
}
BENCHMARK(BM_CopySettings)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

void BM_BrushStroke(benchmark::State& state) {
    auto model = workspaceBench().makeModel();
    // Gives the model a photograph size but a null session: the dabs have a 6000 × 4000 area to
    // fall in, with no pixels behind it.
    model->installOpenSession({nullptr, 6000, 4000});
    const settings::DavurodSettings marked = markedSettings();
    const QUuid photo = QUuid::createUuid();
    timed(state, "stroke", 0, [&] {
        // Puts the 600 marks back at the start of each pass. Otherwise every stroke would begin
        // with what the earlier ones left behind. The switch is part of the measured time.
        model->editor().switchPhoto(marked, std::nullopt, photo, std::nullopt);
        // A slow drag: dabs 1 px apart with a 20 px radius.
        for (int i = 0; i < kDabs; ++i) model->applyBrushMark(settings::BrushMode::remove, 2000 + i, 1500, 20);
    });
}
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

void BM_PathIndex(benchmark::State& state) {
    const auto& files = workspaceBench().allFiles;
    timed(state, "index of 4000 paths", 0, [&] {
        std::unordered_map<std::string, std::size_t> index;
        // Reserving up front keeps rehashing out of the floor, which leaves standardising the
        // paths and inserting them.
        index.reserve(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) index.emplace(session::standardizedPath(files[i]), i);
        benchmark::DoNotOptimize(index);
    });
}
BENCHMARK(BM_PathIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// Keeps its own clock instead of using timed, because each pass needs a new model, a full list and
// a finished probe before the part to be measured.
void BM_AddFolder(benchmark::State& state) {
    Bench& b = workspaceBench();
    // Larger than any real pass, so the first measurement replaces it.
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = b.makeModel();
        std::vector<workspace::PhotoItem> listed;
        for (const auto& file : b.listedFiles) {
            workspace::PhotoItem photo;
            photo.url = file;
            listed.push_back(std::move(photo));
        }
        model->setPhotos(std::move(listed));
        model->addPhotos({b.folder / "added"}, workspace::PhotoItem::Origin::added, false);
        // The order matters. addPhotos queues the probe, runAll carries it out here, untimed, and
        // its result then waits in the event queue. Called after the clock starts, this would add
        // the probing of 2,000 files to the figure.
        b.probes.runAll();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();  // the delivery: the insertion on the main thread
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        // Guards against a flattering time: if the delivery had not inserted the whole folder, the
        // list would fall short of 4,000 and the row is reported as an error.
        if (model->photos().size() != std::size_t(kListed + kAdded)) state.SkipWithError("the folder was not added");
        // Destroys the model and its 4,000 photographs while timing is paused.
        model.reset();
        state.ResumeTiming();
    }
    // The benchmark may run more than once, as with repetitions. The first run creates the entry
    // and later ones can only lower it: 3 ms followed by 2 ms leaves 2 ms.
    auto [entry, fresh] = figures().try_emplace("add folder", zr::bench::Figure{best, 0});
    if (!fresh) entry->second.seconds = std::min(entry->second.seconds, best);
}
// A fixed count, because under a minimum time only the short timed part would add up, and the long
// untimed set-up would be repeated many times over.
BENCHMARK(BM_AddFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since BM_AddFolder depends on its event processing.
    QCoreApplication application(argc, argv);
    if (zr::bench::runBenchmarks(argc, argv, [] { workspaceBench(); }) < 0) return 1;
    // The second and third arguments are the names under which the rows stored their figures, so
    // renaming a row means changing it here too.
    zr::bench::printRatio("stroke of 1000 dabs over 600 marks", "stroke", "1000 settings copies", 5);
    zr::bench::printRatio("adding 2000 photographs to 2000", "add folder", "index of 4000 paths", 10);
    return 0;
}
