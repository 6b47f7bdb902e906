#!/bin/sh
# Builds korvante and korvante-plot (quick preset: no test libraries needed)
# and runs korvante on a bundled example in a scratch directory, then shows
# what it wrote and how it ended.
#   examples/run.sh [worked|full|runge]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# Every directory here with both inputs is an example.
examples=$(cd "$root/examples" && for dir in */; do
    [ -f "$dir/DATA.DAT" ] && [ -f "$dir/NODI.DAT" ] && printf '%s ' "${dir%/}"
done)
examples=${examples% }

example=${1:-worked}
source_dir="$root/examples/$example"
if [ ! -f "$source_dir/DATA.DAT" ] || [ ! -f "$source_dir/NODI.DAT" ]; then
    echo "no such example: $example (the examples: $examples)" >&2
    echo "usage: examples/run.sh [$(echo "$examples" | tr ' ' '|')]" >&2
    exit 2
fi

cd "$root"
cmake --preset quick >/dev/null
cmake --build --preset quick >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$source_dir/DATA.DAT" "$source_dir/NODI.DAT" "$work/"

status=0
(cd "$work" && "$root/build/quick/bin/korvante") || status=$?

for file in RESULTS.DAT KORVANTE.LOG; do
    if [ -f "$work/$file" ]; then
        echo "== $file"
        # Records end with CR LF; show them as plain lines.
        tr -d '\r' < "$work/$file"
        if [ -f "$source_dir/$file" ] && cmp -s "$work/$file" "$source_dir/$file"; then
            echo "== $file is identical to examples/$example/$file"
        fi
    fi
done
echo "== exit status $status"
exit "$status"
