#!/usr/bin/env bash
# Fails when a file of src/ includes a header of a library above its own (the order is kept in
# library-order.txt beside this script), of a library its row in library-uses.txt does not give
# it, or of another library's detail/ folder.
set -eu
# Run with sh too: pipefail where the shell has it.
(set -o pipefail) 2>/dev/null && set -o pipefail
cd "$(dirname "$0")/.."
order_file=scripts/library-order.txt
uses_file=scripts/library-uses.txt

find src -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
  grep -Ho '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' "$file" | sed 's/^[^"]*"//; s/"$//' |
    sed "s|^|${file#src/} |" || true
done | awk -v order_file="$order_file" -v uses_file="$uses_file" '
  BEGIN {
    while ((getline line < order_file) > 0) {
      if (line ~ /^#/ || line ~ /^[[:space:]]*$/) continue
      rank[line] = ++count; name[count] = line
    }
    if (!("desktop" in rank)) { print "check-includes: " order_file " lists no desktop"; bad = 1; exit 1 }
    while ((getline line < uses_file) > 0) {
      if (line ~ /^#/ || line ~ /^[[:space:]]*$/) continue
      lib = line; sub(/:.*/, "", lib)
      rest = line; sub(/^[^:]*:/, "", rest); sub(/\|/, " ", rest)
      if (!(lib in rank)) { print "check-includes: " uses_file " names " lib ", not in " order_file; bad = 1 }
      row[lib] = rest
      n = split(rest, named, /[[:space:]]+/)
      for (i = 1; i <= n; i++)
        if (named[i] != "" && named[i] != "core" && named[i] != "*" && !(named[i] in rank)) {
          print "check-includes: " uses_file " gives " lib " " named[i] ", not in " order_file; bad = 1
        }
    }
    if (bad) exit 1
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
  # Marks in reach[] every library lib may use: its row, and what those may use in turn.
  function gather(lib, reach,    n, named, i, k) {
    n = split(row[lib], named, /[[:space:]]+/)
    for (i = 1; i <= n; i++) {
      if (named[i] == "") continue
      if (named[i] == "*") { for (k = 1; k < rank[lib]; k++) reach[name[k]] = 1; continue }
      if (named[i] == "core") { for (k = 1; k < rank["desktop"]; k++) reach[name[k]] = 1; continue }
      if (named[i] in reach) continue
      reach[named[i]] = 1
      if (named[i] in row) gather(named[i], reach)
    }
  }
  # Whether lib may use other (answers kept per pair).
  function allowed(lib, other,    reach, k) {
    if (!(lib in row)) return 1
    if (!((lib SUBSEP other) in answer)) {
      split("", reach)
      gather(lib, reach)
      for (k in reach) answer[lib, k] = 1
      if (!((lib SUBSEP other) in answer)) answer[lib, other] = 0
    }
    return answer[lib, other]
  }
  {
    from = $1; to = $2
    if (to !~ /\//) next  # a header beside the including file
    src_lib = library(from); dst_lib = library(to)
    if (src_lib == "") { print "check-includes: " from " lies in no listed library"; bad = 1; next }
    if (dst_lib == "") next  # not one of ours (a third-party header in quotes)
    if (dst_lib == src_lib) next
    if (rank[dst_lib] > rank[src_lib]) {
      print "check-includes: src/" from " (" src_lib ") includes " to " (" dst_lib "), a library above it"; bad = 1
    } else if (!allowed(src_lib, dst_lib)) {
      print "check-includes: src/" from " (" src_lib ") includes " to " (" dst_lib "), which its row in " uses_file " does not give it"; bad = 1
    }
    if (index(to, dst_lib "/detail/") == 1) {
      print "check-includes: src/" from " includes " to ", inside another library'"'"'s detail/"; bad = 1
    }
  }
  END { exit bad }
'
