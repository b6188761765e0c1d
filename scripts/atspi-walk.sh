#!/usr/bin/env bash
# What a screen reader on a Linux desktop hears of the window: starts the built program on a
# virtual X display with a window manager and the AT-SPI bus, walks its accessibility tree through
# pyatspi in seven states (empty, a photo open, the brush on, the batch, the settings, a
# confirmation, the preset gallery) in Russian and English, and counts what a screen reader user
# would miss. Not run by CI: it needs at-spi2-core, python3-pyatspi, xvfb, openbox and xdotool
# (apt-get install at-spi2-core python3-pyatspi xvfb openbox xdotool dbus-x11).
#   ./scripts/atspi-walk.sh [build folder] [out folder]
# The program runs in a network namespace of its own when it can (as root), so its bridge's fixed
# port never meets another instance's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/atspi}
program="$PWD/$build/bin/zorvika-davurod"
. scripts/desktop-session-tools.sh
need_desktop_tools atspi-walk "$program"
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ "${ATSPI_WALK_INSIDE:-}" != 1 ]; then
  if [ "$(id -u)" = 0 ] && unshare -n true 2> /dev/null; then
    exec unshare -n env ATSPI_WALK_INSIDE=1 ATSPI_WALK_NETNS=1 "$0" "$build" "$out"
  fi
  export ATSPI_WALK_INSIDE=1
fi
[ "${ATSPI_WALK_NETNS:-}" = 1 ] && ip link set lo up

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${ATSPI_WALK_BUS:-}" != 1 ]; then
  exec env ATSPI_WALK_BUS=1 dbus-run-session -- "$0" "$build" "$out"
fi

desktop_pids=
trap 'kill $desktop_pids 2> /dev/null || true' EXIT
start_desktop_session "$out"

status=0
for language in ru en; do
  /usr/bin/python3 scripts/atspi-walk.py --program "$program" --language "$language" \
    --photos tests/fixtures/portraits/astronaut.png tests/fixtures/portraits/grace_hopper.jpg \
    --out "$out/$language" || status=1
done
exit $status
