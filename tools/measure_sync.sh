#!/usr/bin/env bash
# Measures how closely the show's pictures follow what is heard, on every
# platform the builds here hold, through sound servers of its own
# (tests/audio/sync_show.sh, the runs of `ctest -L sync`): the Linux program
# on PulseAudio and on PipeWire, the Windows program under Wine and the page
# in Chromium on PulseAudio, with a normal sink and, on PulseAudio, a slow
# one (200 ms, as a Bluetooth headset). Prints one line per run:
#   program server sink  offset mean / sd (ms)  frames  gaps  underruns  silent after Escape (ms)  verdict
# A positive offset: the pictures ran ahead of the sound. Needs the builds
# (build/, and build-windows/ and build-web/site/ where there are) and
# tools/setup.sh --windows --web. About half a minute a run.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=()
[ -x build/cinderveil ] && runs+=("linux pulse 0 build" "linux pulse 200 build" "linux pipewire 0 build")
[ -f build-windows/cinderveil.exe ] && runs+=("wine pulse 0 build-windows" "wine pulse 200 build-windows")
[ -f build-web/site/index.html ] && runs+=("chromium pulse 0 build-web" "chromium pulse 200 build-web")
[ ${#runs[@]} -gt 0 ] || { echo "measure_sync.sh: no build here (./test.sh makes build/)" >&2; exit 2; }
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
printf '%-9s %-9s %-6s %22s %7s %5s %10s %20s  %s\n' program server sink "offset mean / sd (ms)" frames gaps \
  underruns "silent after Escape" verdict
failures=0
for run in "${runs[@]}"; do
  read -r program server latency build <<<"$run"
  out=$(mktemp)
  CINDERVEIL_BUILD=$build bash tests/audio/sync_show.sh "$program" "$server" "$latency" >"$out" 2>&1
  status=$?
  verdict=pass
  [ "$status" = 0 ] || { verdict=FAIL; failures=$((failures + 1)); }
  sink=normal; [ "$latency" = 0 ] || sink=${latency}ms
  printf '%-9s %-9s %-6s %14s / %5s %7s %5s %10s %20s  %s\n' "$program" "$server" "$sink" \
    "$(value offset_ms_mean "$out")" "$(value offset_ms_sd "$out")" "$(value frames "$out")" \
    "$(value gaps "$out")" "$(value underruns "$out")" "$(value silent_after_release_ms "$out")" "$verdict"
  [ "$status" = 0 ] || grep -E "^FAIL|order_break" "$out" | head -n 5 | sed 's/^/    /'
  rm -f "$out"
done
exit $((failures > 0))
