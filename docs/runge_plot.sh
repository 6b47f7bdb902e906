#!/usr/bin/env bash
# Redraws docs/runge.png from the Runge example with the built korvante-plot
# (default: the release build). Needs rsvg-convert (package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
plot=${1:-build/release/bin/korvante-plot}
svg=$(mktemp "${TMPDIR:-/tmp}/runge.XXXXXX.svg")
trap 'rm -f "$svg"' EXIT
(cd examples && "../$plot" runge -o "$svg")
rsvg-convert --width 900 "$svg" -o docs/runge.png
echo "docs/runge.png redrawn"
