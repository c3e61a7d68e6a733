#!/usr/bin/env bash
# The browser program: sets up emscripten and Chromium from Debian, builds
# the static folder build-web/site/ (tools/build_web.sh), then runs the test
# tools' own tests and the program's tests in headless Chromium, each
# serving the folder on 127.0.0.1 (tests/web/). Ends with "N passed,
# N failed"; the exit code is 0 only when nothing failed. Needs neither a
# display nor a sound card.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh --web
bash tools/build_web.sh
passed=0
failed=0
for test in "tests/web/test_png.py" "tests/web/test_driver.py" "tests/web/test_browser.py build-web/site"; do
  set +e
  # shellcheck disable=SC2086
  out=$(python3 $test 2>&1)
  set -e
  echo "$out"
  summary=$(echo "$out" | tail -n 1)
  p=$(echo "$summary" | sed -n 's/^[a-z_]*: \([0-9]*\) passed.*/\1/p')
  f=$(echo "$summary" | sed -n 's/.* \([0-9]*\) failed.*/\1/p')
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-1}))
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
