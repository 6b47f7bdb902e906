#!/usr/bin/env bash
# CI for the page and its module: installs what a fresh machine lacks
# (Debian's emscripten and chromium, node and npm, the test packages of
# web/tests), builds the native programs the module is compared with when
# they are missing, then the web workflow (build/web/site), its tests in
# headless Chromium, and the bench once, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in emscripten chromium; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# The machine's own node and npm where it has them (they may come from
# another package than Debian's, which would conflict with it).
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# The test packages, as locked (puppeteer-core drives the system chromium and
# downloads no browser).
(cd web/tests && npm ci --no-audit --no-fund --loglevel=error)

# The native programs and the case generator, from the release preset.
if [ ! -x build/release/bin/korvante ] || [ ! -x build/release/bin/korvante-plot ] ||
   [ ! -x build/release/web/tests/web_cases ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target korvante korvante-plot web_cases
fi

cmake --workflow --preset web
ctest --preset web

# The bench checks its own output; its goals are judged on a quiet machine
# (bench/README.md), so here it only reports.
node bench/web_page.mjs --trials 3 --report-only
