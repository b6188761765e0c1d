#!/bin/sh
# The passes of bench_process's last "heal spot added" rebuild (ZR_PERF), summed per node and
# listed slowest first, with the rebuild's wall time: which full-size passes an edit still pays
# for. The marks carry the monotonic clock, so `perf record -k CLOCK_MONOTONIC` of the same run
# can be cut to the rebuild with `perf report --time <begin>,<end>`.
# Two cores: taskset -c 0,1 bench/rebuild_passes.sh <build dir>
set -eu
build=${1:-build}
program="$build/bin/bench_process"
[ -x "$program" ] || { echo "no $program: build the benchmarks first" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT INT TERM
ZR_PERF=1 "$program" --benchmark_filter=ProcessSteps > /dev/null 2> "$log"
awk '
$1 == "MARK" && $3 == "rebuild" && $4 == "begins" { delete time; delete count; delete size; delete idle; total = 0; totalIdle = 0; passes = 0
    begin = $(NF - 1); on = 1; next }
$1 == "MARK" && $3 == "rebuild" && $4 == "ends" { end = $(NF - 1); on = 0; next }
on && $1 == "PASS" {
    name = $2; for (i = 3; i <= NF - 11; ++i) name = name " " $i
    count[name]++; time[name] += $(NF - 8); size[name] = $(NF - 10); total += $(NF - 8); passes++
    idle[name] += $(NF - 3); totalIdle += $(NF - 3)
}
END {
    printf "rebuild: %.1f ms wall, %d passes, %.1f ms in passes, %.1f worker-ms idle in them\n", (end - begin) * 1000,
        passes, total, totalIdle
    printf "%-34s %6s %9s %10s  %s\n", "node", "passes", "ms", "idle w-ms", "size (last)"
    left = 0; for (n in time) { order[n] = time[n]; ++left }
    for (; left > 0; --left) {
        best = ""; for (n in order) if (best == "" || order[n] > order[best]) best = n
        printf "%-34s %6d %9.1f %10.1f  %s\n", best, count[best], time[best], idle[best], size[best]
        delete order[best]
    }
}' "$log"
