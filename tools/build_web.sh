#!/usr/bin/env bash
# Builds the browser program (the presets "web": build-web/) and writes the
# static folder build-web/site/ (index.html, page.js, cinderveil.js,
# cinderveil.wasm, music.mp3), then prints the program's size as a browser
# downloads it. Run `tools/setup.sh --web` once first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)"
site=build-web/site
gz() { gzip -9c "$1" | wc -c; }
echo "browser program: cinderveil.js $(gz $site/cinderveil.js) + cinderveil.wasm $(gz $site/cinderveil.wasm)" \
     "= $(( $(gz $site/cinderveil.js) + $(gz $site/cinderveil.wasm) )) bytes gzipped"
