#!/usr/bin/env bash
# Opens the sample portrait in the built program's window, retouched as it opens:
# ./scripts/open-sample.sh [build folder]. Without a display it says so and retouches the portrait
# on the command line instead (`process`, into <build folder>/retouched).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$build/bin/zorvika-davurod"
sample=tests/fixtures/portraits/astronaut.png
if [ ! -x "$program" ]; then
  echo "open-sample: $program is not built yet: cmake --build $build" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$sample"
fi
echo "open-sample: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);"
echo "open-sample: retouching the portrait on the command line instead:"
echo "  $program process $sample -o $build/retouched"
exec "$program" process "$sample" -o "$build/retouched"
