#!/usr/bin/env bash
# Fails when a library of src/ includes or links what it should not: a library above it, another
# library's detail/ folder, or (from the desktop layer up) a library its row in library-uses.txt
# does not name; and when a row names a library nothing of its own includes.
# scripts/check-includes.py does the work; it judges the tree this script lies in.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/check-includes.py" "$here/.."
