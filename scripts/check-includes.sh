#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a library above its own (the order is kept in
# library-order.txt beside this script) or of another library's detail/ folder.
set -eu
# Run with sh too: pipefail where the shell has it.
(set -o pipefail) 2>/dev/null && set -o pipefail
cd "$(dirname "$0")/.."
order_file=scripts/library-order.txt

find src -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
  grep -Ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' "$file" | sed 's/^[^"]*"//; s/"$//' |
    sed "s|^|${file#src/} |" || true
done | awk -v order_file="$order_file" '
  BEGIN {
    while ((getline line < order_file) > 0) {
      if (line ~ /^#/ || line ~ /^[[:space:]]*$/) continue
      rank[line] = ++count
    }
  }
  # The library a path of src/ belongs to: the longest listed folder that holds it.
  function library(path,    folder) {
    folder = path
    while (folder ~ /\//) {
      sub(/\/[^\/]*$/, "", folder)
      if (folder in rank) return folder
    }
    return ""
  }
  {
    from = $1; to = $2
    if (to !~ /\//) next  # a header beside the including file
    src_lib = library(from); dst_lib = library(to)
    if (src_lib == "") { print "check-includes: " from " lies in no listed library"; bad = 1; next }
    if (dst_lib == "") next  # not one of ours (a third-party header in quotes)
    if (dst_lib != src_lib && rank[dst_lib] > rank[src_lib]) {
      print "check-includes: src/" from " (" src_lib ") includes " to " (" dst_lib "), a library above it"; bad = 1
    }
    if (dst_lib != src_lib && index(to, dst_lib "/detail/") == 1) {
      print "check-includes: src/" from " includes " to ", inside another library'"'"'s detail/"; bad = 1
    }
  }
  END { exit bad }
'
