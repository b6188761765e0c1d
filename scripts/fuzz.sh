#!/bin/sh
# Fuzzes one family of readers for a bounded time:
#   loading  LoadedImage::load and the thumbnail path (seeds in tests/fuzz/corpus)
#   readers  the text readers: both .cube readers, JSON, partial settings, presets
#            (seeds in tests/fuzz/readers-corpus)
#   scripts/fuzz.sh loading|readers <seconds> [build folder, default: build]
# Builds nothing: the folder must have been configured with -DZR_BUILD_FUZZ=ON and the target
# built (best with -fsanitize=address,undefined). A crash, sanitizer report or timeout ends the
# run with a non-zero status; the input is left in <build>/fuzz-findings/ (replay it:
# <build>/bin/<target> <file>).
set -eu
usage="usage: fuzz.sh loading|readers <seconds> [build folder]"
what=${1:?$usage}
seconds=${2:?$usage}
build=${3:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$what" in
  # Images decode slower and larger than text: a longer timeout and more memory per input.
  loading) target=zr_fuzz_loading corpus=corpus prefix="" timeout=60 rss=6144 ;;
  readers) target=zr_fuzz_readers corpus=readers-corpus prefix=readers- timeout=30 rss=4096 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
binary="$build/bin/$target"
if [ ! -x "$binary" ]; then
  echo "fuzz: $binary is not built (configure with -DZR_BUILD_FUZZ=ON)" >&2
  exit 2
fi
findings="$build/fuzz-findings"
mkdir -p "$findings"
# libFuzzer adds the inputs it keeps to its first corpus folder: a scratch copy keeps the
# committed seeds as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp "$root/tests/fuzz/$corpus"/* "$work"/
"$binary" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" -artifact_prefix="$findings/$prefix" "$work"
