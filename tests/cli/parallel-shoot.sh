#!/usr/bin/env bash
# A shoot retouched with GNU parallel as the README shows it: one photograph per job, the DONE
# lines gathered as the manifest, the job log telling which photographs failed, and a second
# pass with --resume-failed retrying only those.
# usage: parallel-shoot.sh <zorvika-davurod executable> <portrait> <portrait>
set -euo pipefail
executable=$(realpath "$1") first=$(realpath "$2") second=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$work/shoot"
cp "$first" "$second" "$work/shoot/"
printf 'not a photograph' > "$work/shoot/broken.jpg"
cd "$work"
find shoot -type f | sort > photos.txt

# A failing job exits non-zero; parallel goes on with the others and exits with the number failed.
retouch() {
  parallel --jobs 2 --joblog shoot.log "$@" \
    "$executable" process {} -o retouched/ :::: photos.txt >> manifest.txt
}
status=0; retouch || status=$?
[ "$status" -eq 1 ] || { echo "parallel: expected one failed job, exit $status"; exit 1; }

# The failure list: the photographs whose job did not exit 0 (the job log's seventh column).
failed() { awk -F'\t' 'NR > 1 && $7 != 0 { sub(/.* process /, "", $9); sub(/ -o .*/, "", $9); print $9 }' shoot.log; }
[ "$(failed)" = "shoot/broken.jpg" ] || { echo "failure list: $(failed)"; exit 1; }

for photo in "$first" "$second"; do
  name=$(basename "$photo")
  [ -s "retouched/$name" ] || { echo "no output for $name"; ls -l retouched; exit 1; }
  grep -q "^DONE .*retouched/$name\$" manifest.txt || { echo "$name not in the manifest"; cat manifest.txt; exit 1; }
done
[ ! -e retouched/broken.jpg ] || { echo "an output for the broken photograph"; exit 1; }

# The photograph mended, the failed job alone runs again.
cp "$first" shoot/broken.jpg
status=0; retouch --resume-failed || status=$?
[ "$status" -eq 0 ] || { echo "retry: exit $status"; cat shoot.log; exit 1; }
[ -s retouched/broken.jpg ] || { echo "the retried photograph has no output"; exit 1; }
[ "$(grep -c '^DONE' manifest.txt)" -eq 3 ] || { echo "manifest:"; cat manifest.txt; exit 1; }
echo "parallel-shoot: 3 photographs, 1 failure listed and retried"
