#!/bin/sh
# Collects the source texts into the English catalogue (translations/zorvika-davurod_en.ts):
# the views' tr() and QT_TRANSLATE_NOOP texts and the application layer's localizedText("…")
# keys, read as QT_TR_NOOP. New texts come in unfinished; texts gone from the sources are
# dropped. The translation coverage test runs the same command.
#   scripts/update-translations.sh [lupdate]   (default: $LUPDATE, else Qt 6's lupdate)
# lupdate takes a localizedText call's context from how it is written: call it as
# desktop::localizedText (zr::desktop::localizedText in a free function returning a std:: type),
# and mark a key kept in a variable QT_TRANSLATE_NOOP("zr::desktop", "…") where it is written,
# never inside the localizedText call (lupdate then misses it).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=${1:-${LUPDATE:-}}
if [ -z "$lupdate" ]; then
  bins=$(qtpaths6 --query QT_HOST_BINS 2>/dev/null || echo /usr/lib/qt6/bin)
  lupdate=$bins/lupdate
fi
cd "$root"
exec "$lupdate" -tr-function-alias QT_TR_NOOP+=localizedText -locations none -no-obsolete \
  -I src src -ts translations/zorvika-davurod_en.ts
