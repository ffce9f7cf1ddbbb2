#!/usr/bin/env bash
# The page's speed beside zib pack's and zibfile's (bench/page_speed.js): builds the web preset
# (the page and the native programs it is held against) and prints the table.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
NODE_PATH=build/web/npm/node_modules node bench/page_speed.js --site build/web/site \
    --native build/web/native/bin --chromium "$(command -v chromium || command -v chromium-browser)"
