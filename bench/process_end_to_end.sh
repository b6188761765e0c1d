#!/bin/sh
# The program as a photographer runs it: one new process per photograph on the 6000 × 4000
# grained portrait, against the floor F of the same file measured once at the start of the run
# (bench/Floor.h: djpeg then cjpeg -quality 95, best of five, beside libjpeg-turbo's calls).
# Best of five runs. Budget: 11 F on 8 cores, 24 F on 2. With a second build folder (the
# previous head's), its program runs alternately with this one and both are read against the
# same F. Two cores: taskset -c 0,1 bench/process_end_to_end.sh <build dir> [<other build dir>]
set -eu
build=${1:-build}
other=${2:-}
program="$build/bin/zorvika-davurod"
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other/bin/zorvika-davurod" ] || { echo "no $other/bin/zorvika-davurod" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
"$build/bin/bench_process" --make-portrait "$work/portrait.jpg" > /dev/null
mkdir -p "$work/out"

seconds() {  # wall-clock seconds of one run of the command
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk "BEGIN { print $end - $start }"
}
process() { rm -f "$work/out/"*; "$1" process "$work/portrait.jpg" -o "$work/out"; }
least() { if [ -z "$1" ]; then echo "$2"; else awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; fi; }

set -- $("$build/bin/bench_process" --floor "$work/portrait.jpg")
floor=$1
cores=$(nproc)
printf 'cores: %s\nfloor F = %.3f s: djpeg then cjpeg -quality 95 %.3f s, libjpeg-turbo calls %.3f s (best of five)\n' \
    "$cores" "$floor" "$2" "$3"

whole= previous=
for run in 1 2 3 4 5; do
    whole=$(least "$whole" "$(seconds process "$program")")
    if [ -n "$other" ]; then
        previous=$(least "$previous" "$(seconds process "$other/bin/zorvika-davurod")")
    fi
done
# A new process that does nothing: the dynamic loader and static initialisers, paid before
# any photograph is touched; and how many shared libraries one `process` run maps.
started=
for run in 1 2 3 4 5; do
    started=$(least "$started" "$(seconds "$program" version)")
done
rm -f "$work/out/"*
libraries=$(LD_DEBUG=libs "$program" process "$work/portrait.jpg" -o "$work/out" 2>&1 >/dev/null |
    grep -c 'calling init:' || true)
peak() {  # peak resident memory of one more run, in KiB
    rm -f "$work/out/"*
    /usr/bin/time -f %M "$1" process "$work/portrait.jpg" -o "$work/out" 2>&1 >/dev/null | tail -n 1
}
mine=$(peak "$program")
printf 'process, one new process: %.3f s = %.2f F (budget 11 F on 8 cores, 24 F on 2)\n' \
    "$whole" "$(awk "BEGIN { print $whole / $floor }")"
[ -z "$other" ] || printf '  the other build, alternately: %.3f s = %.2f F\n' \
    "$previous" "$(awk "BEGIN { print $previous / $floor }")"
printf 'start-up of a new process (version): %.3f s = %.3f F; shared libraries initialised by process: %s\n' \
    "$started" "$(awk "BEGIN { print $started / $floor }")" "$libraries"
printf 'peak resident memory of process: %.2f GiB = %.2f GB (budget 1.5 GB) on %s cores\n' \
    "$(awk "BEGIN { print $mine / 1048576 }")" "$(awk "BEGIN { print $mine * 1024 / 1e9 }")" "$cores"
if [ -n "$other" ]; then
    theirs=$(peak "$other/bin/zorvika-davurod")
    printf '  the other build: %.2f GB\n' "$(awk "BEGIN { print $theirs * 1024 / 1e9 }")"
fi
