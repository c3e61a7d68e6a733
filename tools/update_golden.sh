#!/bin/sh
# Regenerates the golden frames in tests/golden from the current sources:
# builds the capture tool and the golden test in a build directory (default
# build-golden), and runs the test in its update mode, which writes each
# rendered still over its reference. Review the pictures (git diff shows
# which changed) before committing them.
#
#   tools/update_golden.sh [build-directory]
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build-golden}
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j2 --target cinderveil-capture test_golden
mkdir -p "$source_dir/tests/golden"
# The references come from Mesa's software renderer, as the test compares.
cd "$build_dir"
CINDERVEIL_UPDATE_GOLDEN=1 LIBGL_ALWAYS_SOFTWARE=1 MESA_SHADER_CACHE_DISABLE=true \
  "$build_dir/tests/test_golden" --gtest_brief=1
echo "references written to $source_dir/tests/golden:"
git -C "$source_dir" status --short -- tests/golden
