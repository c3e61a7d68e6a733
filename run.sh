#!/usr/bin/env bash
# Sets up, builds and starts the show. Packages are installed with sudo when
# needed; the show itself runs as the calling user, on that user's display
# and sound. Where there is no display, the whole show is captured to a
# video file instead.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake --preset desktop >/dev/null
cmake --build --preset desktop -j"$(nproc)" --target cinderveil cinderveil-fixed cinderveil-capture
cd build
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec ./cinderveil
fi
echo "No display: capturing the whole show to a video file instead (a few minutes)." >&2
# --force: a capture of an earlier run is replaced.
./cinderveil-capture --size 854x480 --rate 30 --force --output "$PWD/cinderveil.mp4"
echo "The show is in $PWD/cinderveil.mp4"
