#!/usr/bin/env bash
# The Windows programs: sets up the MinGW compiler and Wine, cross-builds
# both programs and their tests into build-windows/, makes a fresh Wine
# prefix and runs, under an Xvfb of its own, the unit tests and then the
# programs as a user would. Ends with "N passed, N failed"; the exit code
# is 0 only when nothing failed. Needs neither a display nor a sound card.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh --windows
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows -j"$(nproc)"
tools/make_release_zip.sh build-windows

export WINEPREFIX
WINEPREFIX=$(tools/wine_prefix.sh build-windows/wine-prefix)
export WINEDEBUG=-all

# A display of our own, 1280 x 1024 as a typical desktop, without a window
# manager.
xvfb_pid=""
cleanup() {
  timeout 10 wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
source tests/e2e/xvfb.sh
if ! start_xvfb build-windows/xvfb.log; then
  echo "Xvfb did not start:" >&2
  cat build-windows/xvfb.log >&2
  echo "0 passed, 1 failed"
  exit 1
fi

# The unit tests under Wine, one result line each.
set +e
unit=$(cd build-windows && ctest --output-on-failure -j"$(nproc)" 2>&1)
set -e
echo "$unit" | grep -E '^ *[0-9]+/[0-9]+ Test|Failure|FAILED|Expected|Which is|actual' || true
unit_total=$(echo "$unit" | sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p')
unit_failed=$(echo "$unit" | sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p')
unit_total=${unit_total:-0}
unit_failed=${unit_failed:-1}

# The programs as a user meets them.
set +e
programs=$(bash tests/windows/wine_programs.sh build-windows 2>&1)
set -e
echo "$programs" | grep -E '^(PASS|FAIL|  )'
program_passed=$(echo "$programs" | tail -n 1 | sed -n 's/^\([0-9]*\) passed.*/\1/p')
program_failed=$(echo "$programs" | tail -n 1 | sed -n 's/.*, \([0-9]*\) failed$/\1/p')
program_passed=${program_passed:-0}
program_failed=${program_failed:-1}

passed=$((unit_total - unit_failed + program_passed))
failed=$((unit_failed + program_failed))
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
