// Saving the workspace archive of 2,000 photographs, each with its own settings, against what
// the same document costs through nlohmann's dump plus a write and fsync of its bytes, in the
// same run. Budget: one save at most 3 times that. Loading is measured beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchMain.h"
#include "BestOfRuns.h"
#include "platform/Base64.h"
#include "workspace/WorkspaceArchive.h"

namespace {

using namespace zr;
using zr::bench::figures;
using zr::bench::timed;

constexpr int kPhotos = 2000;

// The members initialise in the order they are declared, and both file paths are built from
// folder, so folder has to stay first.
struct Archives {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-workspace-archive";
    std::filesystem::path file = folder / workspace::WorkspaceArchive::fileName;
    std::filesystem::path plainFile = folder / "dumped.json";
    workspace::WorkspaceArchive archive;
    nlohmann::ordered_json document;  // the same archive as a tree
    std::size_t bytes = 0;

    // Builds the same data twice, as the archive and as a JSON tree, so that both rows write out
    // equal content. All of it happens before any timing.
    Archives() {
        std::filesystem::create_directories(folder);
        archive.savedAt = 787'000'000.25;
        archive.selectedIndex = 7;
        document = {{"version", 1}, {"savedAt", archive.savedAt}, {"photos", nlohmann::ordered_json::array()}};
        for (int i = 0; i < kPhotos; ++i) {
            workspace::WorkspaceArchive::Photo photo;
            // The number starts at 1000, so the paths run from IMG_1000.jpg to IMG_2999.jpg and
            // all have the same length.
            photo.path = (folder / "Pictures" / ("IMG_" + std::to_string(1000 + i) + ".jpg")).string();
            auto settings = settings::DavurodSettings::defaults();
            // Steps from 0 to 1.49 and then starts over: photograph 149 gets 1.49, photograph 150
            // gets 0 again.
            settings.master = (i % 150) / 100.0;
            // This and presetID must be set before the tree is filled, because both are
            // dereferenced there.
            photo.settingsData = workspace::WorkspaceArchive::Photo::encodeSettings(settings);
            photo.presetID = "natural";
            photo.isEdited = i % 2 == 0;
            archive.photos.push_back(photo);
            // The Base64 text is made here, outside the timed part, so the dump row pays only for
            // writing out finished strings.
            document["photos"].push_back({{"path", photo.path},
                                          {"origin", "added"},
                                          {"settingsData", platform::encodeBase64(*photo.settingsData)},
                                          {"presetID", *photo.presetID},
                                          {"isEdited", photo.isEdited},
                                          {"isSaved", photo.isSaved}});
        }
        document["selectedIndex"] = 7;
        // Every row is given this one size, taken from the encoded archive, and the megabytes in
        // the final line come from it too.
        bytes = archive.encode()->size();
        // Puts a file in place for the loading row, which would otherwise find none when a filter
        // leaves out the saving row.
        workspace::WorkspaceArchive::save(archive, file);
    }
    // Runs at program exit, since the only instance is a static. The error_code overload keeps a
    // failed removal from throwing out of the destructor.
    ~Archives() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Built on the first call and shared afterwards. Each benchmark takes its reference before its
// timed part begins, so construction is not measured.
Archives& archives() {
    static Archives a;
    return a;
}

void BM_DumpWriteFsync(benchmark::State& state) {
    const Archives& a = archives();
    timed(state, "dump+write+fsync", a.bytes, [&] {
        std::string text = a.document.dump();
        int fd = ::open(a.plainFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        // write may accept fewer bytes than asked, so each round continues from done. An error or
        // a zero result ends the loop, and a failed open skips it.
        while (fd >= 0 && done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // fsync waits until the bytes have reached storage. Without it the pass would end once
        // they were in the page cache, and the floor would be far too low.
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        benchmark::DoNotOptimize(done);
    });
}
// Real time matters here: waiting in fsync uses hardly any processor time, so CPU time would hide
// most of the cost.
BENCHMARK(BM_DumpWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_SaveArchive(benchmark::State& state) {
    const Archives& a = archives();
    timed(state, "save", a.bytes,
          [&] { benchmark::DoNotOptimize(workspace::WorkspaceArchive::save(a.archive, a.file)); });
}
BENCHMARK(BM_SaveArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// Encoding without touching the disk. Set beside the save row, it shows how much of a save is
// serialisation.
void BM_EncodeArchive(benchmark::State& state) {
    const Archives& a = archives();
    timed(state, "encode", a.bytes, [&] { benchmark::DoNotOptimize(a.archive.encode()); });
}
BENCHMARK(BM_EncodeArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// Reads the file that the constructor wrote, or that the saving row has since replaced with the
// same archive.
void BM_LoadArchive(benchmark::State& state) {
    const Archives& a = archives();
    timed(state, "load", a.bytes, [&] { benchmark::DoNotOptimize(workspace::WorkspaceArchive::load(a.file)); });
}
BENCHMARK(BM_LoadArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv, [] { archives(); }) < 0) return 1;
    const auto& all = figures();
    // A benchmark filter can leave out either row. There is then no ratio to print, and the run
    // still counts as successful.
    const auto floor = all.find("dump+write+fsync"), save = all.find("save");
    if (floor == all.end() || save == all.end()) return 0;
    const double ratio = save->second.seconds / floor->second.seconds;
    std::printf(
        "archive of %d photographs, %.1f MB: save %.2f ms, dump+write+fsync %.2f ms: %.2f times (budget 3) %s\n",
        kPhotos, archives().bytes / 1e6, save->second.seconds * 1e3, floor->second.seconds * 1e3, ratio,
        ratio <= 3 ? "ok" : "MISSED");
    // A missed budget changes only the printed word, not the exit status: 12 ms against 5 ms gives
    // 2.4 and "ok", 20 ms gives 4 and "MISSED".
    return 0;
}
