#!/usr/bin/env bash
# The Windows programs: sets up the MinGW compiler and Wine, then runs the
# workflow preset "windows" (build-windows/): both programs, their tests and
# the release archive, then under Wine, in a fresh prefix on an Xvfb of its
# own, the unit tests and the programs as a user would. Needs neither a
# display nor a sound card. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh --windows
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
exec cmake --workflow --preset windows
