#pragma once
// The start every benchmark program shares: the core count its figures are read against, then
// the registered benchmarks.
#include <benchmark/benchmark.h>
#include <tbb/info.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace zr::bench {

// Prints the core count (the workers oneTBB may use, an affinity mask counted), calls
// `prepare` (work that must not be timed, such as making the test photograph) and runs the
// benchmarks. Returns the oneTBB worker count, or -1 for unrecognised arguments. Asked only to
// list its cases, a program lists them and ends without preparing: some preparations measure
// for a minute, and CI lists every program.
template <class Prepare>
int runBenchmarks(int argc, char** argv, Prepare&& prepare) {
    const int cores = tbb::info::default_concurrency();
    std::printf("cores: %u hardware threads, %d oneTBB workers\n", std::thread::hardware_concurrency(), cores);
    bool onlyList = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--benchmark_list_tests" || argument == "--benchmark_list_tests=true" ||
            argument == "--benchmark_list_tests=1")
            onlyList = true;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return -1;
    if (onlyList) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::exit(0);
    }
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return cores;
}

inline int runBenchmarks(int argc, char** argv) {
    return runBenchmarks(argc, argv, [] {});
}

}  // namespace zr::bench
