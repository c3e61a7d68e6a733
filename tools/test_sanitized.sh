#!/usr/bin/env bash
# Builds the programs and tests with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs the tests there.
# The first error ends the program that met it. Leaks are checked for our own
# code: the suppressions name only the GL driver and the system libraries
# around it, whose blocks live until exit by design.
# AddressSanitizer's reports go to files (tests capture standard error, which
# would hide them) and are printed at the end; UndefinedBehaviorSanitizer
# writes to standard error whatever the options say, so a test that captured
# it shows only that it died.
# Usage: tools/test_sanitized.sh [ctest arguments]   (after tools/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCINDERVEIL_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
reports=$PWD/build-sanitize/sanitizer-reports
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:log_path=$reports/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0
status=0
(cd build-sanitize && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
for report in "$reports"/*; do
  [ -e "$report" ] || continue
  echo "---- sanitizer report $(basename "$report")"
  head -n 60 "$report"
  status=1
done
exit "$status"
