#!/bin/sh
# Builds korvante (release preset) and runs it on a bundled example in a
# scratch directory, then shows what it wrote and how it ended.
#   examples/run.sh [worked|full|runge]
set -eu

example=${1:-worked}
root=$(cd "$(dirname "$0")/.." && pwd)
source_dir="$root/examples/$example"
if [ ! -f "$source_dir/DATA.DAT" ] || [ ! -f "$source_dir/NODI.DAT" ]; then
    echo "no such example: $example (try worked or full)" >&2
    exit 2
fi

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j4 --target korvante >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$source_dir/DATA.DAT" "$source_dir/NODI.DAT" "$work/"

status=0
(cd "$work" && "$root/build/release/program/korvante") || status=$?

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
