#!/usr/bin/env bash
# Sets up, builds and starts the show. Packages are installed with sudo when
# needed; the show itself runs as the calling user, on that user's display
# and sound.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target cinderveil cinderveil-fixed
cd build
exec ./cinderveil
