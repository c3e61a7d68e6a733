#!/usr/bin/env bash
# The sanitized build's last test: AddressSanitizer writes its reports to
# files (the tests capture standard error, which would hide them), so this
# prints the start of each report left in DIR and fails when there is one.
# UndefinedBehaviorSanitizer writes to standard error whatever the options
# say, so a test that captured it shows only that it died.
# Usage: check_reports.sh DIR
set -euo pipefail
dir=${1:?usage: check_reports.sh DIR}
status=0
for report in "$dir"/*; do
  [ -e "$report" ] || continue
  echo "---- sanitizer report $(basename "$report")"
  head -n 60 "$report"
  status=1
done
[ "$status" = 0 ] && echo "no sanitizer reports"
exit "$status"
