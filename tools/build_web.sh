#!/usr/bin/env bash
# Builds the browser program with emscripten into build-web/ and writes the
# static folder build-web/site/ (index.html, page.js, cinderveil.js,
# cinderveil.wasm, music.mp3), then prints the program's size as a browser
# downloads it. Run `tools/setup.sh --web` once first.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emscripten finds its node modules (acorn, terser) only there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p build-web
if ! emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >build-web/configure.log 2>&1; then
  cat build-web/configure.log >&2
  exit 1
fi
cmake --build build-web -j"$(nproc)"
site=build-web/site
gz() { gzip -9c "$1" | wc -c; }
echo "browser program: cinderveil.js $(gz $site/cinderveil.js) + cinderveil.wasm $(gz $site/cinderveil.wasm)" \
     "= $(( $(gz $site/cinderveil.js) + $(gz $site/cinderveil.wasm) )) bytes gzipped"
