#!/usr/bin/env bash
# What Debian's own screen reader says: starts the built program on a virtual X display with a
# window manager, the AT-SPI bus and Orca (speech off, its debug log kept), drives it by keys and
# AT-SPI, and prints what Orca spoke after each step (its "SPEECH OUTPUT" lines): the notice of
# the photos added, a photo that does not open, a group header and a header toggle pressed, the range
# slider's arrows, a tool's reset and its undo notice, a decision mark walked to and reversed, a
# batch's end. Not run by CI: it needs orca, at-spi2-core, python3-pyatspi, xvfb, openbox and
# xdotool (apt-get install orca at-spi2-core python3-pyatspi xvfb openbox xdotool dbus-x11).
#   ./scripts/orca-speech.sh [build folder] [out folder] [ru|en]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/orca}
language=${3:-en}
program="$PWD/$build/bin/zorvika-davurod"
. scripts/desktop-session-tools.sh
need_desktop_tools orca-speech "$program" orca
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ "${ORCA_SPEECH_INSIDE:-}" != 1 ]; then
  # Its own network namespace when it can: the program's bridge port never meets another's.
  if [ "$(id -u)" = 0 ] && unshare -n true 2> /dev/null; then
    exec unshare -n env ORCA_SPEECH_INSIDE=1 ORCA_SPEECH_NETNS=1 "$0" "$build" "$out" "$language"
  fi
  export ORCA_SPEECH_INSIDE=1
fi
[ "${ORCA_SPEECH_NETNS:-}" = 1 ] && ip link set lo up

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ "${ORCA_SPEECH_BUS:-}" != 1 ]; then
  exec env ORCA_SPEECH_BUS=1 dbus-run-session -- "$0" "$build" "$out" "$language"
fi

reader=
desktop_pids=
trap 'kill $reader $desktop_pids 2> /dev/null || true' EXIT
start_desktop_session "$out"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true > /dev/null

# Orca in English, with preferences of its own and speech off: what it would say is logged.
rm -f "$out/orca-debug.out"
mkdir -p "$out/orca-prefs"
LANG=C.UTF-8 LANGUAGE=en orca --disable speech --user-prefs "$out/orca-prefs" --debug-file "$out/orca-debug.out" \
  > "$out/orca.log" 2>&1 &
reader=$!
for _ in $(seq 100); do grep -q "SPEECH OUTPUT\|ORCA: Starting\|Orca starting" "$out/orca-debug.out" 2> /dev/null && break; sleep 0.2; done
sleep 2

/usr/bin/python3 scripts/orca-speech.py --program "$program" --language "$language" \
  --photos tests/fixtures/portraits/astronaut.png tests/fixtures/portraits/grace_hopper.jpg \
  --log "$out/orca-debug.out" --out "$out"
