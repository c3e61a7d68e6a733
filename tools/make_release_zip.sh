#!/usr/bin/env bash
# The release archive a demo party expects: both Windows programs (without
# their debugging symbols), music.mp3 and a short text file, in one zip.
# Usage: tools/make_release_zip.sh BUILD_DIR (a build with
# cmake/mingw-w64-x86_64.cmake); writes BUILD_DIR/quorrin-emberfall.zip.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: make_release_zip.sh BUILD_DIR}" && pwd)
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

for program in cinderveil cinderveil-fixed; do
  x86_64-w64-mingw32-strip -o "$staging/$program.exe" "$build/$program.exe"
done
cp "$source_dir/music/music.mp3" "$staging/music.mp3"
# Windows line ends, for Notepad.
sed 's/$/\r/' "$source_dir/docs/release-readme.txt" >"$staging/readme.txt"

archive=$build/quorrin-emberfall.zip
rm -f "$archive"
(cd "$staging" && zip -q -X "$archive" cinderveil.exe cinderveil-fixed.exe music.mp3 readme.txt)
echo "$archive"
