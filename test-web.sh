#!/usr/bin/env bash
# The browser program: sets up emscripten, Chromium, Firefox ESR and
# WebKitGTK from Debian (and the npm module that drives Firefox), then runs
# the workflow preset "web" (build-web/): the static folder
# build-web/site/, the test tools' own tests and the program's tests in the
# three engines, each serving the folder on 127.0.0.1 (tests/web/). Needs
# neither a display nor a sound card (the tests start their own). Ends
# with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh --web
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
exec cmake --workflow --preset web
