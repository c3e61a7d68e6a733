#!/usr/bin/env bash
# The live programs as a user meets them: started on a virtual X display,
# answered and stopped with keys, looked at through screenshots.
# Usage: live_program.sh BUILD_DIR CLOSE_WINDOW_TOOL
#
# Nothing here can hang: every wait has a bound, every X tool runs under a
# timeout and is never given an empty window id, and a program that ends
# before its window appears fails the step at once with its own words.
set -uo pipefail
build=$1
close_window=$2
work=$(mktemp -d)
failures=0
pid=""
xvfb_pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

said() {  # said: what the running program wrote on standard error, indented
  [ -s "$work/err" ] && sed 's/^/  program said: /' "$work/err"
  return 0
}

fail() {
  echo "FAIL: $*"
  said
  failures=$((failures + 1))
}

# A display of our own, 1280 x 1024 as a typical desktop.
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/x_driving.sh"
if ! start_xvfb "$work/xvfb"; then
  echo "FAIL: Xvfb did not start"
  sed 's/^/  Xvfb said: /' "$work/xvfb"
  exit 1
fi

# The show reads music.mp3 from its working directory; start without one so
# that the console scenes stay (the stream's own tests cover the music).
cd "$work"

start() {  # start PROGRAM: runs it in the background, sets pid
  "$build/$1" >"$work/out" 2>"$work/err" &
  pid=$!
}

stop() {  # stop: ends a program that a failed step left running
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
}

window_ids() {  # window_ids NAME: ids of the windows with that name
  x xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}'
}

pixel() {  # pixel X Y: "r,g,b" of the screen
  x import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

geometry() {  # geometry ID: "x y w h"
  x xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

screenshot() {  # screenshot NAME: the whole screen into the build directory
  x import -window root "$work/$1.png" 2>/dev/null && cp "$work/$1.png" "$build/live-$1.png"
}

# 1. The fixed build: no question, 1024 x 768 at (0, 0) on a 1280 x 1024
#    screen (no such display mode there, so a window of that size).
start cinderveil-fixed
if id=$(wait_window "Quorrin - Emberfall"); then
  sleep 1.5
  [ "$(geometry "$id")" = "0 0 1024 768" ] || fail "fixed build geometry: $(geometry "$id")"
  x xprop -id "$id" WM_CLASS | grep -q '"quorrin"' || fail "class name: $(x xprop -id "$id" WM_CLASS)"
  screenshot fixed
  corner=$(pixel 1100 900)
  [ "$corner" = "0,0,0" ] || fail "outside the window should be the bare screen, got $corner"
  press "$id" Escape
  wait_exit
  [ "$code" = 0 ] || fail "fixed build after Escape: exit code $code"
else
  fail "fixed build: $id"
  stop
fi

# 2. Closing the window ends the show with 0.
start cinderveil-fixed
if id=$(wait_window "Quorrin - Emberfall"); then
  sleep 1
  x "$close_window" "$id"
  wait_exit
  [ "$code" = 0 ] || fail "after closing the window: exit code $code"
else
  fail "second start: $id"
  stop
fi

# 3. The question: No gives the 800 x 600 window, Yes full screen. The box
#    bears the show's title too; it is told from the show by its small size.
for answer in No Yes; do
  start cinderveil
  if ! box=$(wait_window "Quorrin - Emberfall"); then
    fail "answer $answer: no question box: $box"
    stop
    continue
  fi
  sleep 0.5
  read -r _ _ w h <<<"$(geometry "$box")"
  if [ -z "${w:-}" ] || [ "$w" -ge 640 ] || [ "$h" -ge 480 ]; then
    fail "answer $answer: the first window is ${w:-?} x ${h:-?}, the show rather than the question box"
    stop
    continue
  fi
  x xdotool windowfocus "$box" 2>/dev/null
  if [ "$answer" = Yes ]; then x xdotool key Return; else x xdotool key Escape; fi
  if ! id=$(wait_window "Quorrin - Emberfall" "$box"); then
    fail "answer $answer: no show window after the question: $id"
    stop
    continue
  fi
  sleep 1.5
  size=$(geometry "$id" | cut -d' ' -f3-4)
  if [ "$answer" = Yes ]; then want="1280 1024"; else want="800 600"; fi
  [ "$size" = "$want" ] || fail "answer $answer: window $size, expected $want"
  screenshot "$answer"
  press "$id" Escape
  wait_exit
  [ "$code" = 0 ] || fail "answer $answer: exit code $code"
done

# 4. No display: one line and exit code 1.
for program in cinderveil cinderveil-fixed; do
  timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY "$build/$program" >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" = 1 ] || fail "$program without a display: exit code $code"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$program without a display said: $(cat "$work/err")"
done

[ "$failures" = 0 ] && echo "all live-program checks passed"
exit "$failures"
