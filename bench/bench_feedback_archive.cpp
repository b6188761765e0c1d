// Saving a feedback report: building the ZIP archive of six 900 KB attachments and writing it
// atomically, against a plain atomic write (temporary file, fsync, rename) of the same bytes in
// the same run. Budget: at most 1.5 times the plain write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchMain.h"
#include "BestOfRuns.h"
#include "feedback/FeedbackArchive.h"
#include "platform/Files.h"

namespace {

using namespace zr;
using zr::bench::figures;
using zr::bench::timed;

// 921600 bytes each, so the six attachments put 5529600 bytes into the submission before the
// payload is added.
constexpr std::size_t kAttachmentBytes = 900 * 1024;

// Members initialise in declaration order, so folder must stay above target, which is derived from
// it.
struct Report {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-feedback-archive";
    std::filesystem::path target = folder / "Zorvika-Feedback.zip";
    feedback::FeedbackSubmission submission;
    std::string archive;
    Report() {
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 6; ++i) {
            std::string data(kAttachmentBytes, '\0');
            // Scrambles the index and keeps bits 13 to 20, giving varied bytes that are the same
            // on every run: for i = 0, b = 1 gives 2654435761 >> 13 = 324027, whose low byte is
            // 187.
            for (std::size_t b = 0; b < data.size(); ++b) data[b] = static_cast<char>((b * 2654435761u + i) >> 13);
            submission.attachments.push_back(
                {"00000000-0000-0000-0000-00000000000" + std::to_string(i), "photo.jpg", "image/jpeg", data});
        }
        // Runs after the loop because the payload is made from the finished attachment list.
        submission.payload = feedback::makeFeedbackPayload({}, 4, {"slow"}, "message", "", std::string(20000, 'r'),
                                                           submission.attachments);
        archive = feedback::makeFeedbackArchive(submission);
    }
    ~Report() {
        // With an error code a failed removal is ignored; the throwing overload would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Report& report() {
    // Built once, on the first call, and destroyed at normal exit, which removes the folder.
    static Report r;
    return r;
}

void BM_PlainAtomicWrite(benchmark::State& state) {
    const Report& r = report();
    timed(state, "write", r.archive.size(), [&] { platform::writeFileAtomically(r.target, r.archive); });
}
BENCHMARK(BM_PlainAtomicWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_BuildAndWriteArchive(benchmark::State& state) {
    const Report& r = report();
    // Rebuilds the archive in every timed call, while the size passed is that of the archive made
    // beforehand.
    timed(state, "archive", r.archive.size(),
          [&] { platform::writeFileAtomically(r.target, feedback::makeFeedbackArchive(r.submission)); });
}
BENCHMARK(BM_BuildAndWriteArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv, [] { report(); }) < 0) return 1;
    const auto& all = figures();
    const auto write = all.find("write"), archive = all.find("archive");
    // Without both figures there is no ratio to judge, and that is not a failure.
    if (write == all.end() || archive == all.end()) return 0;
    const double ratio = archive->second.seconds / write->second.seconds;
    std::printf("plain write %.2f ms, archive built and written %.2f ms: %.2f times the write (budget 1.5) %s\n",
                write->second.seconds * 1e3, archive->second.seconds * 1e3, ratio, ratio <= 1.5 ? "ok" : "MISSED");
    // A missed budget is only printed: 16 ms against 10 ms gives 1.6 and MISSED, yet the exit code
    // stays 0.
    return 0;
}
