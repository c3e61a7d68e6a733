#!/usr/bin/env bash
# Fuzzes the music path (decoder and mixer) with libFuzzer for a while.
#
#   tools/fuzz.sh MINUTES [JOBS]
#
# Builds build-fuzz/ with clang (the presets "fuzz"), makes the seed corpus
# into build-fuzz/corpus when it is missing, and runs fuzz_music for MINUTES
# on JOBS processes (default 1). The corpus grows in build-fuzz/corpus and is
# kept between runs; the files of tests/fuzz/regressions/ are read as seeds
# too. Every crash, leak, time-out or out-of-memory input is kept in
# build-fuzz/findings/; move each one to tests/fuzz/regressions/ under a
# name that says what it shows, where the normal tests run it. At the end
# the script prints libFuzzer's last figures (executions, cov:, ft:, exec/s)
# and lists the findings. Exits 1 when there are findings.
# Needs clang and libFuzzer (tools/setup.sh --fuzz), and sox, lame, ffmpeg
# and imagemagick for the seeds (tools/setup.sh).
set -euo pipefail

minutes="${1:?usage: tools/fuzz.sh MINUTES [JOBS]}"
jobs="${2:-1}"
# libFuzzer takes a total time of 0 as "no limit".
if ! [[ "$minutes" =~ ^[0-9]+$ && "$minutes" -ge 1 && "$jobs" =~ ^[0-9]+$ && "$jobs" -ge 1 ]]; then
  echo "usage: tools/fuzz.sh MINUTES [JOBS], both whole numbers of at least 1" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
(cd "$root" && cmake --preset fuzz "${launcher[@]}" >/dev/null && cmake --build --preset fuzz -j"$(nproc)")

if [[ ! -d "$build/corpus" ]]; then
  "$root/tools/make_fuzz_corpus.sh" "$build/corpus.new"
  mv "$build/corpus.new" "$build/corpus"
fi
mkdir -p "$build/findings"
log="$build/fuzz-$(date +%Y%m%d-%H%M%S).log"

# -max_len: an input of 8 KB decodes to at most about 45 s at 48 kHz
# (MPEG 2.5 at 8 kbit/s holds 8 samples a byte), which takes a few hundred
# milliseconds here, most of it in the sanitizers' allocator; longer inputs
# would spend the fuzzer's time on memory rather than on new paths.
# -timeout: a hang is any input that runs more than 10 s.
options=(
  -max_total_time=$((minutes * 60))
  -max_len=8192
  -timeout=10
  -rss_limit_mb=2048
  -artifact_prefix="$build/findings/"
  -print_final_stats=1
)
# Several jobs run in libFuzzer's fork mode, which goes on after a finding
# so that one run can collect several.
if (( jobs > 1 )); then
  options+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

status=0
"$build/fuzz_music" "${options[@]}" "$build/corpus" "$root/tests/fuzz/regressions" \
  >"$log" 2>&1 || status=$?

echo "---- fuzz_music for $minutes minute(s) on $jobs job(s), exit status $status; log: $log"
# The last progress line carries the totals: #runs, cov:, ft:, corp:, exec/s.
grep -E '^#[0-9]+' "$log" | tail -n 1 || true
grep -E '^(Done [0-9]+ runs|stat::)' "$log" || true
findings=("$build"/findings/*)
if [[ -e "${findings[0]}" ]]; then
  echo "---- findings in $build/findings (move each to tests/fuzz/regressions/ with a telling name):"
  ls -l "$build/findings"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_music: broken)' "$log" | head -n 20 || true
  exit 1
fi
echo "---- no findings"
