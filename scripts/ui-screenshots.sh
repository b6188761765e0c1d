#!/usr/bin/env bash
# Writes the view tests' pictures (every control in every state, Russian and English) at scale 1
# and 2 into a folder, for a person to look at: ./scripts/ui-screenshots.sh [build folder] [out].
# They run on a virtual X display, so fonts and hinting are a real desktop's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/screenshots}
mkdir -p "$out"
programs=$(find "$build/bin" -maxdepth 1 -type f -executable \( -name 'design_*_tests' -o -name 'ui_*_tests' \) | sort)
if [ -z "$programs" ]; then
  echo "ui-screenshots: no view test programs in $build/bin (build with -DZR_BUILD_TESTS=ON)" >&2
  exit 1
fi
failed=()
for scale in 1 2; do
  for program in $programs; do
    if ! ZR_SCREENSHOTS="$out/scale$scale" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1920x1200x24" "$program" --gtest_brief=1 > "$out/$(basename "$program")-scale$scale.log" 2>&1; then
      failed+=("$(basename "$program") at scale $scale")
    fi
  done
done
echo "ui-screenshots: pictures in $out"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'ui-screenshots: failed on the display (log beside the pictures): %s\n' "${failed[@]}" >&2
  exit 1
fi
