// Reading JSON as the program does (presets, defaults, edit results): a 1 MiB document of
// distinct keys parsed, against reading its bytes from the file (page cache warm) in the same
// run. Budget: at most 50 times the read. A document twice as large is parsed too, so that a
// cost growing faster than the document shows as a ratio of clearly more than 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchMain.h"
#include "BestOfRuns.h"
#include "platform/Files.h"
#include "platform/Json.h"

namespace {

using namespace zr;
using zr::bench::figures;
using zr::bench::timed;

constexpr std::size_t kDocumentBytes = std::size_t(1) << 20;

// An object of distinct keys with small values, about `bytes` long.
std::string documentOf(std::size_t bytes) {
    std::string text = "{";
    char member[64];
    for (long i = 0; text.size() + 40 < bytes; ++i) {
        std::snprintf(member, sizeof member, "%s\"setting.%09ld\": %ld", i ? ",\n" : "\n", i, i % 1000);
        text += member;
    }
    text += "\n}\n";
    return text;
}

struct Documents {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr-bench-json";
    std::filesystem::path file = folder / "document.json";
    std::string bytes = documentOf(kDocumentBytes);
    std::string twice = documentOf(2 * kDocumentBytes);
    Documents() {
        std::filesystem::create_directories(folder);
        platform::writeFileAtomically(file, bytes);
    }
    ~Documents() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Documents& documents() {
    static Documents d;
    return d;
}

void BM_ReadBytes(benchmark::State& state) {
    const Documents& d = documents();
    timed(state, "read", d.bytes.size(), [&] {
        auto read = platform::readFile(d.file, 2 * kDocumentBytes);
        benchmark::DoNotOptimize(read.bytes.data());
    });
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1);

void BM_ParseJson(benchmark::State& state) {
    const Documents& d = documents();
    timed(state, "parse 1 MiB", d.bytes.size(), [&] {
        auto tree = platform::parseJson(d.bytes);
        benchmark::DoNotOptimize(tree.size());
    });
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_ParseJsonTwice(benchmark::State& state) {
    const Documents& d = documents();
    timed(state, "parse 2 MiB", d.twice.size(), [&] {
        auto tree = platform::parseJson(d.twice);
        benchmark::DoNotOptimize(tree.size());
    });
}
BENCHMARK(BM_ParseJsonTwice)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
    if (zr::bench::runBenchmarks(argc, argv, [] { documents(); }) < 0) return 1;
    const auto& all = figures();
    const auto read = all.find("read"), once = all.find("parse 1 MiB"), twice = all.find("parse 2 MiB");
    if (read == all.end() || once == all.end()) return 0;
    const double ratio = once->second.seconds / read->second.seconds;
    std::printf("read %.3f ms, parse %.2f ms: %.1f times the read (budget 50) %s\n", read->second.seconds * 1e3,
                once->second.seconds * 1e3, ratio, ratio <= 50 ? "ok" : "MISSED");
    if (twice != all.end())
        std::printf("parse of twice the document: %.2f times the 1 MiB parse (linear: about 2)\n",
                    twice->second.seconds / once->second.seconds);
    return 0;
}
