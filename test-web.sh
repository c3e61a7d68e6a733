#!/usr/bin/env bash
# The browser program: sets up emscripten and Chromium from Debian, then
# runs the workflow preset "web" (build-web/): the static folder
# build-web/site/, the test tools' own tests and the program's tests in
# headless Chromium, each serving the folder on 127.0.0.1 (tests/web/).
# Needs neither a display nor a sound card. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh --web
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
exec cmake --workflow --preset web
