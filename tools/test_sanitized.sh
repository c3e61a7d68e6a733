#!/usr/bin/env bash
# The workflow preset "sanitize" (build-sanitize/): the programs and tests
# built with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer
# and run there; the last test prints any sanitizer report and fails on one
# (tests/CMakeLists.txt). Run tools/setup.sh once first.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
exec cmake --workflow --preset sanitize
