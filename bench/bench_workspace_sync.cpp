// Syncing the selected photograph's settings to 2,000 others, against a plain copy of the same
// 2,000 settings records (budget: 10 times). Each pass alternates between two sources, so every
// photograph changes and gains an undo step, as in a real sync.
// oneTBB's headers first: Qt's "emit" keyword would clash with them.
#include "BenchMain.h"
#include "BestOfRuns.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "desktop/Clock.h"
#include "workspace/WorkspaceModel.h"

namespace {

using namespace zr;
using zr::bench::figures;
using zr::bench::timed;

// The list holds one photograph more than this, the source at index 0.
constexpr int kOthers = 2000;

settings::DavurodSettings photoSettings(int i) {
    settings::DavurodSettings s = settings::DavurodSettings::defaults();
    s.heal.amount = 0.3 + (i % 50) / 100.0;
    s.master = 0.5 + (i % 7) / 10.0;
    for (int spot = 0; spot < 8; ++spot)
        s.heal.spots.push_back({(i % 10) / 10.0, spot / 10.0, 0.01, false, std::nullopt});
    return s;
}

// Owns what the models point to, including the lane at the end, and so has to outlive them. Each
// model is local to its benchmark, while this object is a static.
struct SyncBench {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-workspace-sync";
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<settings::PresetStore> presets;
    desktop::QtClock clock;
    std::vector<settings::DavurodSettings> records;

    SyncBench() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<platform::UserDefaults>(folder / "defaults.json");
        presets = std::make_unique<settings::PresetStore>(folder / "Presets");
        // Made once: the same records are the input of the copy row and the starting settings of
        // the photographs in every model.
        for (int i = 0; i < kOthers; ++i) records.push_back(photoSettings(i));
    }
    ~SyncBench() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Builds a full list with photograph 0 selected as the source. The rest are shifted by one
    // against the records: photograph 1 takes record 0, and photograph 2000 takes record 1999.
    std::unique_ptr<workspace::WorkspaceModel> makeModel() {
        workspace::WorkspaceServices s;
        s.defaults = defaults.get();
        s.presets = presets.get();
        s.appFolder = folder;
        s.sessionCache = std::make_shared<session::SessionCache>(session::SessionCache::Limits{4, 1LL << 40});
        s.probeLane = &unusedLane;
        s.clock = &clock;
        s.registerRelief = false;
        auto model = std::make_unique<workspace::WorkspaceModel>(std::move(s));
        std::vector<workspace::PhotoItem> photos(kOthers + 1);
        for (int i = 0; i <= kOthers; ++i) {
            // Only a path: the bench writes no image files, as syncing is about settings and not
            // pixels.
            photos[i].url = folder / ("IMG_" + std::to_string(10000 + i) + ".jpg");
            photos[i].settings = i == 0 ? photoSettings(9999) : records[i - 1];
            photos[i].isEdited = true;
        }
        model->setPhotos(std::move(photos));
        // Has to follow setPhotos, because the id is read from the list the model now holds.
        model->selectPhoto(model->photos()[0].id);
        return model;
    }

    class UnusedLane final : public desktop::Lane {
    public:
        // Drops the item, so work handed to this lane does not run and cannot disturb the timings.
        void enqueue(std::stop_token, std::shared_ptr<Item>) override {}
    } unusedLane;
};

SyncBench& syncBench() {
    static SyncBench b;
    return b;
}

void BM_CopyRecords(benchmark::State& state) {
    const auto& records = syncBench().records;
    timed(state, "copy of 2000 settings", 0, [&] {
        // Copies the whole vector, its allocation included, so the floor also pays for the memory
        // of 2,000 new records.
        std::vector<settings::DavurodSettings> copy = records;
        benchmark::DoNotOptimize(copy);
    });
}
BENCHMARK(BM_CopyRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// Keeps one model for all passes, so each sync starts from the settings the one before it left on
// the photographs.
void BM_SyncToAll(benchmark::State& state) {
    auto model = syncBench().makeModel();
    std::set<settings::DavurodTool> tools;
    // Collects every tool by casting the indices of the names table. This relies on the enum's
    // values running from zero without gaps, in step with that table.
    for (std::size_t i = 0; i < settings::RawValues<settings::DavurodTool>::names.size(); ++i)
        tools.insert(static_cast<settings::DavurodTool>(i));
    settings::DavurodSettings sources[2] = {photoSettings(1), photoSettings(2)};
    // Moves the second source's amount from 0.32 to 0.95, beyond the 0.30 to 0.79 that
    // photoSettings can give.
    sources[1].heal.amount = 0.95;
    int pass = 0;
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        // The index goes 0, 1, 0, 1, so the selected photograph differs from what the previous
        // pass spread. Applying it is preparation and stays outside the timing.
        model->editor().apply(sources[pass++ % 2], std::string("natural"));
        state.ResumeTiming();
        // Taken after ResumeTiming, so the cost of pausing and resuming the benchmark's own timer
        // does not enter this figure.
        const auto start = std::chrono::steady_clock::now();
        model->syncSettings(tools, true, true, true, workspace::SyncScope::all);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // A first run creates the entry, and a repeated run replaces it only with a shorter time.
    auto [entry, fresh] = figures().try_emplace("sync to 2000", zr::bench::Figure{best, 0});
    if (!fresh) entry->second.seconds = std::min(entry->second.seconds, best);
}
// Few passes: each one adds an undo step to every photograph.
BENCHMARK(BM_SyncToAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// What the list's observer costs alone: the part of a sync that any assignment of the list pays.
void BM_AssignList(benchmark::State& state) {
    // A model of its own, so the undo steps piled up by BM_SyncToAll do not weigh on this row.
    auto model = syncBench().makeModel();
    timed(state, "assign the list", 0, [&] { model->setPhotos(model->photos()); });
}
BENCHMARK(BM_AssignList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (zr::bench::runBenchmarks(argc, argv, [] { syncBench(); }) < 0) return 1;
    zr::bench::printRatio("syncing one photograph's settings to 2000", "sync to 2000", "copy of 2000 settings", 10);
    // No budget of its own: shows how much of the sync the list's observer takes.
    const auto& all = figures();
    // A filter may have left out either row, and at() would throw for a missing name.
    if (all.contains("assign the list") && all.contains("copy of 2000 settings"))
        std::printf("of which assigning the list once: %.3f ms (%.2f times the copy)\n",
                    all.at("assign the list").seconds * 1e3,
                    all.at("assign the list").seconds / all.at("copy of 2000 settings").seconds);
    // Reached whether or not the budget was met: only a negative result from runBenchmarks makes
    // the program fail.
    return 0;
}
