// Attaching a 24-megapixel JPEG (read at 2048 px on its longer side, encoded within 921600
// bytes) against one full libjpeg-turbo decode of the same file: the attachment should cost
// at most the decode.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "FloorPortrait.h"
#include "feedback/FeedbackAttachments.h"

namespace {

void BM_FullDecode(benchmark::State& state) {
    const auto bytes = zr::bench::readFile(zr::bench::portrait());
    for (auto _ : state) benchmark::DoNotOptimize(zr::bench::decodeJpeg(bytes));
}
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_AttachPortrait(benchmark::State& state) {
    for (auto _ : state) {
        const auto attachment = zr::feedback::attachmentFromFile(zr::bench::portrait());
        if (attachment.data.size() > zr::feedback::attachmentByteBudget) state.SkipWithError("over the budget");
        benchmark::DoNotOptimize(attachment.data.data());
    }
}
BENCHMARK(BM_AttachPortrait)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
    const int cores = zr::bench::runBenchmarks(argc, argv, [] { zr::bench::portrait(); });
    zr::bench::removePortrait();
    return cores < 0 ? 1 : 0;
}
