#!/bin/sh
# Fuzzes the text readers (the two .cube readers, JSON, partial settings, presets) for a
# bounded time.
#   scripts/fuzz-readers.sh <seconds> [build folder, default: build]
# Builds nothing: the folder must have been configured with -DZR_BUILD_FUZZ=ON and the target
# zr_fuzz_readers built (best with -fsanitize=address,undefined). Starts from the seeds in
# tests/fuzz/readers-corpus. A crash, sanitizer report or timeout ends the run with a non-zero
# status; the input is left in <build>/fuzz-findings/readers- (replay it:
# <build>/bin/zr_fuzz_readers <file>).
set -eu
seconds=${1:?usage: fuzz-readers.sh <seconds> [build folder]}
build=${2:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
target="$build/bin/zr_fuzz_readers"
if [ ! -x "$target" ]; then
  echo "fuzz-readers: $target is not built (configure with -DZR_BUILD_FUZZ=ON)" >&2
  exit 2
fi
findings="$build/fuzz-findings"
mkdir -p "$findings"
# libFuzzer adds the inputs it keeps to its first corpus folder: a scratch copy keeps the
# committed seeds as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp "$root"/tests/fuzz/readers-corpus/* "$work"/
"$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$findings/readers-" "$work"
