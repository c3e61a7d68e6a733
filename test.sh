#!/usr/bin/env bash
# Sets up, builds and runs every test of the Linux desktop build: the
# workflow preset "desktop" (build/). Tests that need a display start their
# own Xvfb; nothing needs a sound card. Arguments go to CTest
# (./test.sh -R golden). Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
if [[ $# -eq 0 ]]; then
  exec cmake --workflow --preset desktop
fi
cmake --preset desktop >/dev/null
cmake --build --preset desktop
exec ctest --preset desktop "$@"
