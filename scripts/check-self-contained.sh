#!/usr/bin/env bash
# Fails when a source or header does not include what it uses: each one a change touched is
# parsed on its own (scripts/check-self-contained.py), whichever sources a unity batch joins.
# usage: check-self-contained.sh [<commit> | all]
# The change is what differs from <commit>; by default, from the last commit on main's line more
# than 12 hours older than HEAD (what one session lands: CI runs on a fresh clone, with no other
# record of the last run). "all" parses every source and header (about half an hour on 2 cores).
# With ZR_SELF_CONTAINED_CACHE set, what parsed alone before and has not changed is not parsed again.
set -euo pipefail
cd "$(dirname "$0")/.."
since=${1:-}
if [ -z "$since" ]; then
  since=$(git rev-list -1 --first-parent --before=$(( $(git log -1 --format=%ct HEAD) - 43200 )) HEAD 2> /dev/null || true)
  [ -n "$since" ] || since=all
fi
if [ "$since" = all ]; then
  files=()
else
  mapfile -t files < <(git diff --name-only --diff-filter=AMR "$since" HEAD -- 'src/*' 'tests/*' 'bench/*' |
                       grep -E '\.(h|cpp)$' || true)
  if [ ${#files[@]} -eq 0 ]; then
    echo "check-self-contained: no source or header changed since $since"
    exit 0
  fi
  echo "check-self-contained: ${#files[@]} sources and headers changed since $(git log -1 --format='%h (%cr)' "$since")"
fi
# One unit per source; the generated meta-object code only (no library is built first).
folder=${ZR_SELF_CONTAINED_BUILD:-build-self-contained}
cmake -S . -B "$folder" -G Ninja -DZR_UNITY_BUILD=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DZR_BUILD_TESTS=ON -DZR_TEST_CLASS=all -DZR_BUILD_BENCHMARKS=ON -DZR_BUILD_FUZZ=ON > "$folder.log" 2>&1 ||
  { cat "$folder.log"; exit 1; }
# The meta-object code each target's sources include, made by CMake's own step without the
# libraries it would otherwise wait for.
find "$folder" -name AutogenInfo.json -print0 |
  xargs -0 -P "$(nproc)" -I{} cmake -E cmake_autogen {} RelWithDebInfo > "$folder.log" 2>&1 ||
  { cat "$folder.log"; exit 1; }
python3 scripts/check-self-contained.py "$folder" "${files[@]}"
