#!/usr/bin/env bash
# The tests, as the README gives them and as CI runs them (.ci/run calls this script): install the
# packages; check that every source and header compiles on its own; build optimised with warnings
# as errors and run the test programs that need optimised code; list every benchmark; build again
# with AddressSanitizer and UndefinedBehaviorSanitizer and run every other test program there;
# fuzz the loaders and the text readers for a bounded time. The builds go to build/ and
# build-sanitize/ of the clone.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
jobs=$(nproc)
stage() { echo "ci: $1 at $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"; }
echo "ci: $jobs cores"

./scripts/install-deps.sh

# A compiler cache kept on the machine, outside the clone (ZR_CCACHE_DIR moves it). ccache hashes
# the compiler, its flags and the preprocessed input (or every header the unit read), so a warm
# cache never hides a change. Paths under the clone are made relative, so a clone in another
# folder hits too; objects keep their line tables' paths relative to it as well.
export CCACHE_DIR=${ZR_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvika-davurod/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
mkdir -p "$CCACHE_DIR"

# Includes follow the order of the libraries.
./scripts/check-includes.sh
# Each source and header a change touched compiles on its own, not only inside its unity batch:
# both builds below use batches, a developer's build does not.
# What parsed alone is remembered beside the compiler cache, so only what changed is parsed again.
ZR_SELF_CONTAINED_CACHE=$CCACHE_DIR/self-contained ./scripts/check-self-contained.sh
stage "self-contained sources"

ccache --zero-stats > /dev/null
launch="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
prefix_map="-ffile-prefix-map=$PWD/="

# Each test program is built and run in one of the two builds (ZR_TEST_CLASS, tests/CMakeLists.txt):
# here the libraries, the program and the benchmarks, and only the test programs that need
# optimised code: the heal quality measures and the comparison of the image layer's paths (whole
# portraits, many minutes each when instrumented), and the pixel loops capped at each shipped SIMD
# path. Every other program runs once, instrumented, below.
# One ctest test per test program: every case runs, but each program starts (and loads its
# libraries and fixture portraits) once rather than once per case. Line tables only (-g1): the
# same code at -O2, a sixth less compile time; nobody debugs CI's binaries.
# Unity batches (cmake/BuildSpeed.cmake) compile a target's sources as one unit, so the headers
# and templates they share are parsed, instantiated and optimised once: about half the compiler
# time of one unit per source. lld
# links in a third of the time of the default linker. Precompiled headers stay off: on two cores
# they saved no compile time (the time goes to code generation, not parsing).
link="-fuse-ld=lld"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="$prefix_map" -DCMAKE_C_FLAGS="$prefix_map" $launch \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DZR_UNITY_BUILD=ON \
  -DZR_BUILD_TESTS=ON -DZR_TEST_CLASS=optimised -DZR_TEST_CODE_UNOPTIMISED=ON -DZR_BUILD_BENCHMARKS=ON -DZR_TEST_GRANULARITY=program
cmake --build build
stage "plain build"
# The window tests run on a private X server whose window manager may answer late on a loaded
# machine; as below, only a program that fails twice fails CI.
ctest --test-dir build --output-on-failure -j"$jobs" --repeat until-pass:2
stage "plain tests"

# Benchmarks are built, not run: each must at least start and list its cases.
for bench in build/bin/bench_*; do
  "$bench" --benchmark_list_tests > /dev/null
done

# vptr checks off: the check probes memory through a pipe, so it reports every virtual call as
# invalid while a test holds the process at its descriptor limit.
sanitizers="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# GCC 12 reports false maybe-uninitialized warnings inside libstdc++ (std::regex, std::function)
# once the sanitizers instrument it; the plain build keeps the warning.
# Line tables only (-g1): enough for the reports' stacks, and the build is much quicker. The fast
# test programs' own sources at -O0: a third less compile time for them, the same checks.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_CXX_FLAGS="-O1 $sanitizers -Wno-maybe-uninitialized $prefix_map" -DCMAKE_C_FLAGS="-O1 $sanitizers $prefix_map" \
  $launch -DCMAKE_EXE_LINKER_FLAGS="$sanitizers $link" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers $link" \
  -DZR_TEST_TIMEOUT=1200 -DZR_UNITY_BUILD=ON -DZR_TEST_CODE_UNOPTIMISED=ON \
  -DZR_TEST_GRANULARITY=program -DZR_TEST_PROGRAM_TIMEOUT=3600 \
  -DZR_BUILD_TESTS=ON -DZR_TEST_CLASS=instrumented -DZR_BUILD_BENCHMARKS=OFF -DZR_BUILD_FUZZ=ON
cmake --build build-sanitize
stage "sanitizer build"
# Huge requests must fail as bad_alloc, as they do outside the sanitizer (tests ask for them).
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan-third-party.supp
# The SIMD programs run here at the best path the machine has (their capped runs passed above).
# The heal code the quality programs measure runs here through the heal stage's, the session's
# and the command line's tests.
# LeakSanitizer's own tracer can crash at exit on a loaded machine ("Tracer caught signal 11",
# seen once after every case had passed); a program that fails is run once more, so only a fault
# that shows twice fails CI.
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --repeat until-pass:2
stage "sanitizer tests"

# Hostile files: the loaders mutated from the seed corpus for a bounded time, and the text
# readers (look tables, JSON, settings, presets) from theirs. Each driver is one process, so the
# two run side by side, each as long as on its own.
fuzz_logs=$(mktemp -d)
./scripts/fuzz.sh loading 90 build-sanitize > "$fuzz_logs/loading" 2>&1 & loading=$!
./scripts/fuzz.sh readers 60 build-sanitize > "$fuzz_logs/readers" 2>&1 & readers=$!
fuzz_failed=0
wait $loading || fuzz_failed=1
wait $readers || fuzz_failed=1
cat "$fuzz_logs/loading" "$fuzz_logs/readers"
rm -rf "$fuzz_logs"
[ $fuzz_failed -eq 0 ] || { echo "ci: fuzzing failed" >&2; exit 1; }

stage "fuzz"
ccache --show-stats
echo "ci: $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s on $jobs cores"
