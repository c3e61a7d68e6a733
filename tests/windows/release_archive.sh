#!/usr/bin/env bash
# The release archive as it is handed out (tools/make_release_zip.sh): the
# two programs, the music as in the sources, and readme.txt with Windows
# line ends, opening with the warning of flashing lights.
# Usage: release_archive.sh ZIP SOURCE_DIR. Prints one line per check and
# ends with "N passed, N failed"; the exit code is the number of failures.
set -uo pipefail
archive=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {  # check NAME COMMAND...: one result line
  local name=$1; shift
  if "$@"; then
    echo "PASS: $name"; passed=$((passed + 1))
  else
    echo "FAIL: $name"; failed=$((failed + 1))
  fi
}

if ! unzip -q "$archive" -d "$work"; then
  echo "FAIL: $archive cannot be unpacked"
  exit 1
fi
check "the archive holds the two programs, music.mp3 and readme.txt" \
  test "$(unzip -Z1 "$archive" | sort | tr '\n' ' ')" = "cinderveil-fixed.exe cinderveil.exe music.mp3 readme.txt "
check "music.mp3 is the show's track" cmp -s "$work/music.mp3" "$source_dir/music/music.mp3"
check "every line of readme.txt ends in CR LF" \
  test "$(grep -c $'\r$' "$work/readme.txt")" = "$(wc -l <"$work/readme.txt")"
# Where a reader starts: within the first lines, before the programs.
check "readme.txt warns of flashing lights at its top" \
  bash -c 'head -n 6 "$0" | grep -q "contains rapidly flashing lights"' "$work/readme.txt"

echo "$passed passed, $failed failed"
exit "$failed"
