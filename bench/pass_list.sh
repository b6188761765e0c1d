#!/bin/sh
# The full-size passes of one `process` run on the 6000 × 4000 grained portrait (ZR_PERF), summed
# per node: passes, milliseconds, bytes read and written, the slowest pass per megapixel, and
# the "memcpy share": the time a parallel memcpy of as many bytes takes (measured in the same
# run) as a share of the node's time. A pass near 1 is bound by memory, one far below by its
# arithmetic. Nodes with a pass over 1 ms per megapixel are marked "*". F is the floor of
# bench_process, measured on the same file. "idle w-ms": worker milliseconds the node's passes left
# idle (their wall time on every worker less their bands' time); "idle max": the longest of one
# pass, in wall milliseconds of all workers. Two cores: taskset -c 0,1 bench/pass_list.sh <build dir>
# The run is repeated (ZR_PASS_RUNS, 3 by default) and each node keeps its fastest run, so a
# neighbour's burst on a shared machine does not pass for a slow kernel.
set -eu
build=${1:-build}
program="$build/bin/zorvika-davurod"
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$build/bin/bench_process" --make-portrait "$work/portrait.jpg" > /dev/null
floor=$("$build/bin/bench_process" --floor "$work/portrait.jpg" | cut -d" " -f1)
rate=$("$build/bin/bench_process" --memcpy-rate)
runs=${ZR_PASS_RUNS:-3}
mkdir -p "$work/out"
run=1
elapsed=
while [ "$run" -le "$runs" ]; do
    start=$(date +%s.%N)
    ZR_PERF=1 "$program" process "$work/portrait.jpg" -o "$work/out" 2> "$work/passes.$run.log" > /dev/null
    end=$(date +%s.%N)
    elapsed=$(awk "BEGIN { t = $end - $start; print (\"$elapsed\" == \"\" || t < \"$elapsed\" + 0) ? t : \"$elapsed\" }")
    run=$((run + 1))
done
printf 'cores: %s\nfloor F: %.3f s; parallel memcpy: %.2f GB/s; process (with the log, fastest of %d): %.3f s = %.2f F\n' \
    "$(nproc)" "$floor" "$(awk "BEGIN { print $rate / 1e9 }")" "$runs" "$elapsed" \
    "$(awk "BEGIN { print $elapsed / $floor }")"
awk -v rate="$rate" -v floor="$floor" '
FNR == 1 { ++run }
$1 == "PASS" {
    name = $2; for (i = 3; i <= NF - 11; ++i) name = name " " $i
    split($(NF - 10), size, "x"); mp = size[1] * size[2] / 1e6
    ms = $(NF - 8); mb = $(NF - 6); idleMs = $(NF - 3); workers = $NF
    runTime[name, run] += ms; runIdle[name, run] += idleMs; seen[name] = 1
    if (run == 1) { count[name]++; bytes[name] += mb; totalBytes += mb; passes++ }
    if (ms / mp > worstOf[name, run]) worstOf[name, run] = ms / mp
    if (idleMs / workers > idlestOf[name, run]) idlestOf[name, run] = idleMs / workers
}
END {
    for (n in seen) {
        bestRun = 1
        for (r = 2; r <= run; ++r) if (runTime[n, r] < runTime[n, bestRun]) bestRun = r
        time[n] = runTime[n, bestRun]; worst[n] = worstOf[n, bestRun]; total += time[n]
        idle[n] = runIdle[n, bestRun]; idlest[n] = idlestOf[n, bestRun]; totalIdle += idle[n]
    }
    printf "passes: %d, %.0f ms = %.2f F, %.2f GB read and written, %.0f worker-ms idle in them\n", passes, total,
        total / 1000 / floor, totalBytes / 1000, totalIdle
    printf "%-34s %6s %9s %8s %9s %8s %10s %9s\n", "node", "passes", "ms", "GB", "ms/MP max", "memcpy", "idle w-ms",
        "idle max"
    left = 0; for (n in time) { order[n] = time[n]; ++left }
    for (; left > 0; --left) {
        best = ""; for (n in order) if (best == "" || order[n] > order[best]) best = n
        printf "%-34s %6d %9.1f %8.2f %9.2f %8.2f %10.1f %9.1f %s\n", best, count[best], time[best], bytes[best] / 1000,
            worst[best], bytes[best] * 1e6 / rate / (time[best] / 1000), idle[best], idlest[best],
            (worst[best] > 1 ? "*" : "")
        delete order[best]
    }
}' "$work"/passes.*.log
