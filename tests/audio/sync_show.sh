#!/usr/bin/env bash
# The show played through a real sound server of its own, as a listener hears
# it: the server's sink is recorded while the show runs, and the recording is
# held against the track and against the show's own log of its music
# position (CINDERVEIL_SYNC_LOG, or the page's ?sync-log).
#
#   sync_show.sh PROGRAM SERVER [SINK_LATENCY_MS]
#
# PROGRAM  linux    BUILD/cinderveil              (BUILD: $CINDERVEIL_BUILD)
#          wine     BUILD/cinderveil.exe under Wine (WINEPREFIX made here)
#          chromium BUILD/site/ served, in headless Chromium with its sound on
# SERVER   pulse | pipewire, started and ended here (tests/audio/sound_server.sh)
# SINK_LATENCY_MS  a slow sink, like a Bluetooth headset's
#
# Prints the report (tools/sync/sync_report.cpp) and exits non-zero when the
# recording skips or repeats the track, the mean offset is beyond the bound
# (below), or the sound outlasts Escape by more than 50 ms (plus a slow
# sink's latency). Times the output ran dry, or lost one server quantum
# (PipeWire, when its graph runs late), are printed, not failed: on a
# loaded machine they are the machine's. The recorder and the report are
# built here from their sources when $SYNC_TOOLS does not hold them;
# SYNC_KEEP=DIR keeps the recording, the log and the track there. Every wait
# is bounded.
set -uo pipefail
program=${1:?usage: sync_show.sh linux|wine|chromium pulse|pipewire [SINK_LATENCY_MS]}
server=${2:?usage: sync_show.sh linux|wine|chromium pulse|pipewire [SINK_LATENCY_MS]}
sink_latency=${3:-0}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "${CINDERVEIL_BUILD:?set CINDERVEIL_BUILD to the build folder}" && pwd)
music_seconds=${SYNC_MUSIC_SECONDS:-10}  # how long the show plays before Escape
work=$(mktemp -d)
pid=""
recorder=""
xvfb_pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$recorder" ] && kill -9 "$recorder" 2>/dev/null
  [ "$program" = wine ] && WINEPREFIX=$work/prefix timeout 10 wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  bash "$here/sound_server.sh" stop "$work/server" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -s "$work/err" ] && sed 's/^/  program said: /' "$work/err"; exit 1; }

# The recorder and the report: the desktop build's, or built here.
tools=${SYNC_TOOLS:-$build/tools/sync}
if [ ! -x "$tools/record_sink" ] || [ ! -x "$tools/sync_report" ]; then
  tools=$work/tools
  mkdir -p "$tools"
  c++ -O2 -std=c++20 -o "$tools/record_sink" "$source_dir/tools/sync/record_sink.cpp" \
    $(pkg-config --cflags --libs libpulse-simple) || fail "cannot build the recorder"
  c++ -O2 -std=c++20 -o "$tools/sync_report" "$source_dir/tools/sync/sync_report.cpp" ||
    fail "cannot build the report"
fi

# The reference: the track as libmpg123 decodes it, which the Linux program
# plays; the other programs' decoders must give the same sound at the same
# place for the show to be in sync.
music=$source_dir/music/music.mp3
[ -f "$music" ] || fail "no music/music.mp3"
timeout 60 mpg123 -q -s -r 44100 --stereo "$music" >"$work/track.raw" 2>"$work/mpg123" ||
  fail "mpg123 cannot decode $music: $(cat "$work/mpg123")"

# The server, then a display for the program.
mkdir -p "$work/server"
if ! exports=$(timeout 60 bash "$here/sound_server.sh" start "$server" "$work/server" $([ "$sink_latency" != 0 ] && echo "$sink_latency")); then
  fail "the $server server did not start: $exports"
fi
eval "$exports"
source "$source_dir/tests/e2e/xvfb.sh"
source "$source_dir/tests/e2e/x_driving.sh"
stop() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; pid=""; }
window_ids() { x xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}'; }
if [ "$program" != chromium ]; then
  start_xvfb "$work/xvfb" || fail "Xvfb did not start: $(cat "$work/xvfb")"
fi

# Where the sound is recorded as it is heard. A slow sink's delay comes after
# the server (sound_server.sh): PulseAudio's slow sink tunnels into a second
# sink that plays when the sound is heard; PipeWire's hands the sound to its
# monitor SINK_LATENCY_MS before it is heard.
monitor=cinderveil_sink.monitor
heard_after=0
if [ "$sink_latency" != 0 ]; then
  if [ "$server" = pulse ]; then monitor=cinderveil_heard.monitor; else heard_after=$sink_latency; fi
fi
start_recorder() {
  "$tools/record_sink" "$monitor" "$work/rec" $((music_seconds + 60)) 2>"$work/recorder" &
  recorder=$!
}

# The desktop programs: the question answered No (a window of 800 x 600, which
# llvmpipe draws quickly enough on two cores), the music heard for a while,
# then Escape, held as a hand holds it.
run_desktop() {  # run_desktop COMMAND...
  mkdir -p "$work/run"
  cp "$music" "$work/run/music.mp3"
  (cd "$work/run" && exec env CINDERVEIL_SYNC_LOG="$work/sync.log" "$@" >"$work/out" 2>"$work/err") &
  pid=$!
  local box id
  box=$(wait_window "Quorrin - Emberfall") || fail "no question box: $box"
  sleep 1
  x xdotool windowfocus "$box" 2>/dev/null
  x xdotool key Escape
  id=$(wait_window "Quorrin - Emberfall" "$box") || fail "no show window: $id"
  start_recorder
  # The pre-roll lasts four seconds.
  sleep $((4 + music_seconds))
  press "$id" Escape
  wait_exit
  [ "$code" = 0 ] || fail "the program ended with $code"
}

case "$program" in
  linux)
    export LP_NUM_THREADS=1  # llvmpipe leaves the other core to the sound
    run_desktop "$build/cinderveil" ;;
  wine)
    export WINEDEBUG=-all
    WINEPREFIX=$(bash "$source_dir/tools/wine_prefix.sh" "$work/prefix") || fail "no Wine prefix"
    export WINEPREFIX
    run_desktop "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$build/cinderveil.exe" ;;
  chromium)
    start_recorder
    python3 "$here/sync_page.py" "$build/site" "$work/sync.log" "$music_seconds" >"$work/out" 2>"$work/err" ||
      fail "the page did not play: $(tail -n 20 "$work/out")" ;;
  *) fail "unknown program $program" ;;
esac
sleep 1  # the recording goes on past the release
kill -TERM "$recorder" 2>/dev/null
wait "$recorder"
recorder=""
[ -s "$work/rec.raw" ] || fail "nothing recorded: $(cat "$work/recorder")"

# The bounds. PipeWire's own timing (of the show's stream and of the
# recording alike) moves in steps of about 6 ms as its graph changes quantum,
# so there the measurement itself is good to about that. Under Wine the
# position is what waveOut hands back, well before it is heard (docs/sync.md).
# What a slow sink already holds when Escape comes is in the listener's
# device and still plays: the silence comes that much later.
case "$program/$server" in
  linux/pulse) bound=5 ;;
  linux/pipewire | chromium/*) bound=10 ;;
  wine/*) bound=${SYNC_WINE_BOUND_MS:-10} ;;
esac
silent_within=$((50 + sink_latency))
echo "$program on $server, sink latency ${sink_latency} ms, bound ±$bound ms, silent within $silent_within ms"
[ -n "${SYNC_KEEP:-}" ] && cp -r "$work" "$SYNC_KEEP"
"$tools/sync_report" "$work/track.raw" "$work/rec" "$work/sync.log" --bound-ms "$bound" \
  --heard-after-ms "$heard_after" --silent-within-ms "$silent_within"
status=$?
[ "$status" = 0 ] && echo "PASS" || echo "FAIL: beyond the bounds above"
exit "$status"
