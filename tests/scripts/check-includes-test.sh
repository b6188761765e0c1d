#!/bin/sh
# The include check on small planted trees: each row plants one file that includes one header
# and says whether the check must pass or fail (and with which words).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# plant <expect: pass|fail> <file under src/> <included header> [words the failure names]
plant() {
  expect=$1 file=$2 header=$3 words=${4:-}
  rm -rf "$work/tree" && mkdir -p "$work/tree/scripts" "$work/tree/src/$(dirname "$file")"
  cp "$root/scripts/check-includes.sh" "$root/scripts/library-order.txt" "$root/scripts/library-uses.txt" \
    "$work/tree/scripts/"
  if [ -n "${uses_line:-}" ]; then echo "$uses_line" >> "$work/tree/scripts/library-uses.txt"; fi
  printf '#include "%s"\n' "$header" > "$work/tree/src/$file"
  if sh "$work/tree/scripts/check-includes.sh" > "$work/out" 2>&1; then result=pass; else result=fail; fi
  if [ "$result" != "$expect" ]; then
    echo "FAILED: $file including $header: expected $expect, got $result"; cat "$work/out"; failures=$((failures + 1))
  elif [ -n "$words" ] && ! grep -q "$words" "$work/out"; then
    echo "FAILED: $file including $header: the report lacks \"$words\""; cat "$work/out"; failures=$((failures + 1))
  fi
}

# The design library stands on the desktop layer and the settings only.
plant fail ui/design/Planted.h workspace/WorkspaceModel.h "does not give it"
plant fail ui/design/Planted.cpp ui/canvas/ZoomModel.h "a library above it"
plant pass ui/design/Planted.cpp settings/DavurodSettings.h
plant pass ui/design/Planted.cpp desktop/Clock.h
# A view library reaches what its row names and what those may use, nothing beside it.
plant fail ui/feedback/Planted.cpp workspace/WorkspaceModel.h "does not give it"
plant fail ui/updates/Planted.cpp ui/photo/ThumbnailCell.h "does not give it"
plant pass ui/toolcolumn/Planted.cpp looks/LookLibrary.h
plant pass ui/feedback/Planted.cpp feedback/FeedbackCenter.h
plant pass app/Planted.cpp ui/updates/UpdateBanner.h
# The core keeps the order alone; nothing reaches into another library's detail/.
plant fail analysis/Planted.cpp session/DavurodSession.h "a library above it"
plant pass corrections/Planted.cpp engine/DavurodEngine.h
plant fail ui/editor/Planted.cpp ui/design/detail/ThumbEase.h "detail/"
# A row that names a library the order does not know is refused.
uses_line="ui/photo: ui/nowhere"
plant fail ui/photo/Planted.cpp ui/design/ZRSymbol.h "ui/nowhere"
uses_line=

if [ "$failures" -ne 0 ]; then
  echo "$failures planted trees judged wrongly"
  exit 1
fi
echo "all planted trees judged as expected"
