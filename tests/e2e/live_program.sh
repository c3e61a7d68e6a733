#!/usr/bin/env bash
# The live programs as a user meets them: started on a virtual X display,
# answered and stopped with keys, looked at through screenshots.
# Usage: live_program.sh BUILD_DIR CLOSE_WINDOW_TOOL
set -uo pipefail
build=$1
close_window=$2
work=$(mktemp -d)
failures=0
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/err" ] && sed 's/^/  program said: /' "$work/err"
  failures=$((failures + 1))
}

# A display of our own, 1280 x 1024 as a typical desktop.
for n in $(seq 90 140); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The show reads music.mp3 from its working directory; start without one so
# that the console scenes stay (the stream's own tests cover the music).
cd "$work"

start() {  # start PROGRAM: runs it in the background, sets pid
  "$build/$1" >"$work/out" 2>"$work/err" &
  pid=$!
}

find_windows() {  # find_windows NAME: ids of the top-level windows with that name
  xwininfo -root -tree 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}'
}

wait_window() {  # wait_window NAME: prints the id of the newest such window
  local id=""
  for _ in $(seq 300); do
    id=$(find_windows "$1" | tail -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# A key held for a moment, as a hand does: the loop handles one event per
# pass, so a press and release sent together would never be seen held.
press() {  # press WINDOW KEY
  xdotool windowfocus "$1" 2>/dev/null
  xdotool keydown "$2"; sleep 0.4; xdotool keyup "$2"
}

wait_exit() {  # wait_exit: waits up to 30 s, sets code
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; return 0; }
    sleep 0.1
  done
  kill -9 "$pid"; wait "$pid"; code=timeout
}

pixel() {  # pixel X Y: "r,g,b" of the screen
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n '2s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

geometry() {  # geometry ID: "x y w h"
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# 1. The fixed build: no question, 1024 x 768 at (0, 0) on a 1280 x 1024
#    screen (no such display mode there, so a window of that size).
start cinderveil-fixed
id=$(wait_window "Quorrin - Emberfall") || fail "fixed build: no window titled 'Quorrin - Emberfall'"
if [ -n "${id:-}" ]; then
  sleep 1.5
  [ "$(geometry "$id")" = "0 0 1024 768" ] || fail "fixed build geometry: $(geometry "$id")"
  xprop -id "$id" WM_CLASS | grep -q '"quorrin"' || fail "class name: $(xprop -id "$id" WM_CLASS)"
  import -window root "$work/fixed.png" 2>/dev/null && cp "$work/fixed.png" "$build/live-fixed.png"
  corner=$(pixel 1100 900)
  [ "$corner" = "0,0,0" ] || fail "outside the window should be the bare screen, got $corner"
  press "$id" Escape
  wait_exit
  [ "$code" = 0 ] || fail "fixed build after Escape: exit code $code"
fi

# 2. Closing the window ends the show with 0.
start cinderveil-fixed
id=$(wait_window "Quorrin - Emberfall") || fail "second start: no window"
if [ -n "${id:-}" ]; then
  sleep 1
  "$close_window" "$id"
  wait_exit
  [ "$code" = 0 ] || fail "after closing the window: exit code $code"
fi

# 3. The question: No gives the 800 x 600 window, Yes full screen.
for answer in No Yes; do
  start cinderveil
  box=$(wait_window "Quorrin - Emberfall") || { fail "no question box"; continue; }
  sleep 0.5
  xdotool windowfocus "$box" 2>/dev/null
  if [ "$answer" = Yes ]; then xdotool key Return; else xdotool key Escape; fi
  sleep 1.5
  id=$(find_windows "Quorrin - Emberfall" | tail -n 1)
  size=$(geometry "$id" | cut -d' ' -f3-4)
  if [ "$answer" = Yes ]; then want="1280 1024"; else want="800 600"; fi
  [ "$size" = "$want" ] || fail "answer $answer: window $size, expected $want"
  import -window root "$work/$answer.png" 2>/dev/null && cp "$work/$answer.png" "$build/live-$answer.png"
  press "$id" Escape
  wait_exit
  [ "$code" = 0 ] || fail "answer $answer: exit code $code"
done

# 4. No display: one line and exit code 1.
for program in cinderveil cinderveil-fixed; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$build/$program" >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" = 1 ] || fail "$program without a display: exit code $code"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$program without a display said: $(cat "$work/err")"
done

[ "$failures" = 0 ] && echo "all live-program checks passed"
exit "$failures"
