#!/usr/bin/env bash
# Lints the page's and the module's JavaScript, and the node programs around
# them, with eslint.config.mjs, every finding an error. eslint comes from the
# top folder's package.json, at the versions its lock file holds; node and
# npm are installed when missing (the machine's own where it has them).
#
#   bash cmake/check_js.sh
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if ((${#need[@]})); then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

started=$(date +%s)
npm ci --no-audit --no-fund --loglevel=error >/dev/null
node_modules/.bin/eslint --max-warnings 0 web/*.js web/*.mjs web/tests/*.mjs docs/*.mjs bench/*.mjs
echo "eslint over the JavaScript: $(($(date +%s) - started)) s"
