#!/usr/bin/env bash
# Fuzzes the music path with libFuzzer for a while: fuzz_music (whole
# decodes from memory, then the mixer) and fuzz_music_stream (a file on disk
# played as a stream on the decoder's thread: restarts, loops, the threaded
# source in the mixer), one after the other.
#
#   tools/fuzz.sh MINUTES [JOBS]
#
# Builds build-fuzz/ with clang (the preset "fuzz"), makes the seed corpus
# into build-fuzz/corpus when it is missing, and runs each target for MINUTES
# on JOBS processes (default 1) in libFuzzer's fork mode, which goes on past
# a finding. A time-out there is most often a loaded machine rather than a
# hang, so time-outs are counted apart (at 60 s an input, kept in findings/
# to try again on an idle machine) and do not stop the run. Each target's
# corpus grows in build-fuzz/corpus-TARGET and is kept between runs; the
# files of tests/fuzz/regressions/ are read as seeds too. Every crash, leak,
# time-out or out-of-memory input is kept in build-fuzz/findings/; move each
# crash to tests/fuzz/regressions/ under a name that says what it shows,
# where the normal tests run it through both harnesses. At the end the
# script prints libFuzzer's last figures for each target and lists the
# findings. Exits 1 when there are crashes or out-of-memory inputs.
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

# -max_len: an input of 8 KB decodes to at most about 45 s at 48 kHz
# (MPEG 2.5 at 8 kbit/s holds 8 samples a byte), which takes a few hundred
# milliseconds here, most of it in the sanitizers' allocator; longer inputs
# would spend the fuzzer's time on memory rather than on new paths.
options=(
  -max_total_time=$((minutes * 60))
  -max_len=8192
  -timeout=60
  -rss_limit_mb=2048
  -artifact_prefix="$build/findings/"
  -print_final_stats=1
  -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
)

status=0
for target in fuzz_music fuzz_music_stream; do
  corpus="$build/corpus-$target"
  [[ -d "$corpus" ]] || cp -r "$build/corpus" "$corpus"
  log="$build/$target-$(date +%Y%m%d-%H%M%S).log"
  code=0
  "$build/$target" "${options[@]}" "$corpus" "$root/tests/fuzz/regressions" >"$log" 2>&1 || code=$?
  echo "---- $target for $minutes minute(s) on $jobs job(s), exit status $code; log: $log"
  # The last progress line carries the totals: #runs, cov:, ft:, corp:,
  # and oom/timeout/crash counts.
  grep -E '^#[0-9]+' "$log" | tail -n 1 || true
  grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_music[a-z_]*: broken)' "$log" | sort | uniq -c | head -n 20 || true
  (( code == 0 )) || status=1
done

timeouts=("$build"/findings/timeout-*)
if [[ -e "${timeouts[0]}" ]]; then
  echo "---- ${#timeouts[@]} time-out(s) (run each alone on an idle machine before calling it a hang):"
  ls -l "${timeouts[@]}"
fi
problems=()
for finding in "$build"/findings/*; do
  [[ -e "$finding" && "$(basename "$finding")" != timeout-* ]] && problems+=("$finding")
done
if (( ${#problems[@]} > 0 )); then
  echo "---- findings in $build/findings (move each to tests/fuzz/regressions/ with a telling name):"
  ls -l "${problems[@]}"
  exit 1
fi
(( status == 0 )) || exit 1
echo "---- no findings"
