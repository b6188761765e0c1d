#pragma once

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Figures of a benchmark program, printed as ratios after the runs. The machines are shared,
// so the best of the runs (repetitions included) stands for each pass.
namespace zr::bench {

struct Figure {
    double seconds = 0;     // per iteration
    std::size_t bytes = 0;  // read and written per iteration
    double error = -1;      // largest error, where measured
};

inline std::map<std::string, Figure>& figures() {
    static std::map<std::string, Figure> all;
    return all;
}

// Names in the order first measured.
inline std::vector<std::string>& figureOrder() {
    static std::vector<std::string> names;
    return names;
}

// Keeps `seconds` under `name` when it is the best so far.
inline void keepBest(const std::string& name, double seconds, std::size_t bytes = 0) {
    auto [entry, fresh] = figures().try_emplace(name, Figure{seconds, bytes});
    if (fresh)
        figureOrder().push_back(name);
    else
        entry->second.seconds = std::min(entry->second.seconds, seconds);
}

// Runs the benchmark's loop and keeps its time per iteration under `name`.
template <class F>
void timed(benchmark::State& state, const std::string& name, std::size_t bytes, F&& body) {
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    keepBest(name, seconds / double(state.iterations()), bytes);
    if (bytes) state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// Copies in 1 MiB chunks on the thread pool (the whole chunks of `bytes`).
inline void copyInParallel(char* dst, const char* src, std::size_t bytes) {
    const std::size_t chunk = std::size_t(1) << 20;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bytes / chunk), [&](const tbb::blocked_range<std::size_t>& r) {
        std::memcpy(dst + r.begin() * chunk, src + r.begin() * chunk, (r.end() - r.begin()) * chunk);
    });
    benchmark::DoNotOptimize(dst);
}

// The floor of the throughput ratios: a parallel memcpy moving `bytes`, kept under "memcpy".
inline void timeParallelMemcpy(benchmark::State& state, std::size_t bytes) {
    std::vector<char> src(bytes, 1), dst(bytes, 0);
    timed(state, "memcpy", bytes, [&] { copyInParallel(dst.data(), src.data(), bytes); });
}

// Bytes per second of a parallel memcpy of `bytes`, best of five, outside a benchmark loop.
inline double parallelMemcpyRate(std::size_t bytes) {
    bytes &= ~((std::size_t(1) << 20) - 1);
    std::vector<char> src(bytes, 1), dst(bytes, 0);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        copyInParallel(dst.data(), src.data(), bytes);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return double(bytes) / best;
}

// Prints a pass against the memcpy floor, two ways. "time": the memcpy of as many bytes as the
// pass reads and writes took this share of the pass's time (the budgets are stated so). "traffic":
// memcpy reads and writes every byte it copies, so its memory traffic is twice its bytes; this
// is the pass's traffic as a share of memcpy's.
inline void printAgainstMemcpy(const std::string& name, const Figure& figure, const Figure& memcpyFloor,
                               double budget) {
    const double memcpyRate = double(memcpyFloor.bytes) / memcpyFloor.seconds;
    const double ratio = double(figure.bytes) / figure.seconds / memcpyRate;
    std::printf("%-18s %8.1f ms  throughput %.2f of memcpy time (budget %.2f) %s, %.2f of its memory traffic",
                name.c_str(), figure.seconds * 1e3, ratio, budget, ratio >= budget ? "ok" : "MISSED", ratio / 2);
}

// Prints one kept figure against another as a ratio with its budget (at most `budget` times);
// nothing when either was not measured.
inline void printRatio(const char* what, const char* measured, const char* floor, double budget) {
    const auto& all = figures();
    const auto m = all.find(measured), f = all.find(floor);
    if (m == all.end() || f == all.end()) return;
    const double ratio = m->second.seconds / f->second.seconds;
    std::printf("%s: %.3f ms against %s %.3f ms: %.2f times (budget %g) %s\n", what, m->second.seconds * 1e3, floor,
                f->second.seconds * 1e3, ratio, budget, ratio <= budget ? "ok" : "MISSED");
}

}  // namespace zr::bench
