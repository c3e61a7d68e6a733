#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests that need a display start their
# own Xvfb; nothing needs a sound card.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
