#!/bin/sh
# The program as a photographer runs it: one new process per photograph on the 6000 × 4000
# grained portrait, against the floor F of the same file in the same run (libjpeg-turbo's decode,
# then its encode at quality 95: bench_process's floor, so both programs' ratios share one F; a
# djpeg | cjpeg pipe would run the two side by side). Best of three runs each. Budget: 11 F on
# 8 cores, 24 F on 2. Run on two cores with: taskset -c 0,1 bench/process_end_to_end.sh <build dir>
set -eu
build=${1:-build}
program="$build/bin/zorvika-davurod"
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$build/bin/bench_process" --make-portrait "$work/portrait.jpg" > /dev/null

best() {  # best wall-clock seconds of three runs of the command
    b=""
    for run in 1 2 3; do
        start=$(date +%s.%N)
        "$@" > /dev/null
        end=$(date +%s.%N)
        t=$(awk "BEGIN { print $end - $start }")
        if [ -z "$b" ] || awk "BEGIN { exit !($t < $b) }"; then b=$t; fi
    done
    echo "$b"
}

floor=$("$build/bin/bench_process" --floor "$work/portrait.jpg")
mkdir -p "$work/out"
whole=$(best sh -c "rm -f '$work/out/'*; '$program' process '$work/portrait.jpg' -o '$work/out'")
cores=$(nproc)
# A new process that does nothing: the dynamic loader and static initialisers, paid before
# any photograph is touched; and how many shared libraries one `process` run maps.
started=$(best "$program" version)
rm -f "$work/out/"*
libraries=$(LD_DEBUG=libs "$program" process "$work/portrait.jpg" -o "$work/out" 2>&1 >/dev/null |
    grep -c 'calling init:' || true)
# Peak resident memory of one more run (budget 1.5 GB).
rm -f "$work/out/"*
peak=$(/usr/bin/time -f %M "$program" process "$work/portrait.jpg" -o "$work/out" 2>&1 >/dev/null | tail -n 1)
printf 'cores: %s\nfloor F (decode, then encode at quality 95): %.3f s\nprocess, one new process: %.3f s = %.2f F (budget 11 F on 8 cores, 24 F on 2)\n' \
    "$cores" "$floor" "$whole" "$(awk "BEGIN { print $whole / $floor }")"
printf 'start-up of a new process (version): %.3f s = %.3f F; shared libraries initialised by process: %s\n' \
    "$started" "$(awk "BEGIN { print $started / $floor }")" "$libraries"
printf 'peak resident memory of process: %.2f GiB = %.2f GB (budget 1.5 GB) on %s cores\n' \
    "$(awk "BEGIN { print $peak / 1048576 }")" "$(awk "BEGIN { print $peak * 1024 / 1e9 }")" "$cores"
