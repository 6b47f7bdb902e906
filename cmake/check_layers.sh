#!/usr/bin/env bash
# The layer rule: a folder of the product includes only from itself and the
# folders it is allowed to build on (ARCHITECTURE.md draws them). The run's
# chain goes frame, records, lines, program, check, fix, each, command_line, each
# folder above all those before it; the tools and the page stand on top.
# Every include of the product names its folder, so that none escapes the
# rule by a path of its own.
#
#   bash cmake/check_layers.sh        names each include that runs up, exit 1
set -euo pipefail
cd "$(dirname "$0")/.."

chain=(frame records lines program check fix each command_line)
declare -A allowed
below=""
for folder in "${chain[@]}"; do
    below="$below $folder"
    allowed[$folder]=$below
done
allowed[plot]="frame records lines program check plot"
allowed[log]="frame records lines program log"
allowed[web]="${chain[*]} plot web"

status=0
for folder in "${!allowed[@]}"; do
    while IFS= read -r found; do
        file=${found%%:*}
        rest=${found#*:}
        line=${rest%%:*}
        include=$(printf '%s\n' "$rest" | sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/')
        target=${include%%/*}
        if [ "$target" = "$include" ]; then
            echo "$file:$line: error: include '$include' names no folder" >&2
            status=1
        elif [[ " ${allowed[$folder]} " != *" $target "* ]]; then
            echo "$file:$line: error: $folder/ may not include $target/ ('$include')" >&2
            status=1
        fi
    done < <(find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
             sort -z | xargs -0 -r grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)
done
if [ "$status" -eq 0 ]; then
    echo "every include of the product keeps to the layers"
fi
exit "$status"
