#!/bin/sh
# Runs a test program on a private X server with a window manager, through Qt's xcb platform, as
# on a Linux desktop: its window tests read back what the server shows, which the offscreen
# platform cannot tell them.
# Usage: run-on-display.sh <program> [arguments...]
set -eu
if [ -z "${ZR_ON_PRIVATE_DISPLAY:-}" ]; then
    export ZR_ON_PRIVATE_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
manager=$!
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
kill "$manager" 2>/dev/null || true
wait "$manager" 2>/dev/null || true
exit "$status"
