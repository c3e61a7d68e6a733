#!/usr/bin/env bash
# The Windows programs as a user meets them, under Wine on a virtual X
# display with Mesa: started, answered and stopped with keys, looked at
# through screenshots. Usage: wine_programs.sh BUILD_DIR
# Needs WINEPREFIX set to a prefix from tools/wine_prefix.sh and DISPLAY set
# to a display of its own (1280 x 1024, no window manager). Prints one line
# per check and ends with "N passed, N failed"; the exit code is the number
# of failures.
#
# Nothing here can hang: every wait has a bound and every X tool runs under
# a timeout.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
passed=0
failed=0
pid=""
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEDEBUG=-all
source "$(dirname "$0")/../e2e/x_driving.sh"
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  timeout 10 wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Start once the unit tests' Wine server has gone: one still going down can
# fail the first program's window ("cannot create the window", seen once).
timeout 30 wineserver -w 2>/dev/null

check() {  # check NAME CONDITION_TEXT...: one result line
  local name=$1; shift
  if "$@"; then
    echo "PASS: $name"; passed=$((passed + 1))
  else
    echo "FAIL: $name"; failed=$((failed + 1))
    [ -s "$work/err" ] && grep -v '^ALSA lib' "$work/err" | sed 's/^/  program said: /'
  fi
  return 0
}

start() {  # start PROGRAM DIR: runs it from DIR in the background, sets pid
  (cd "$2" && exec "$wine64" "$build/$1.exe" >"$work/out" 2>"$work/err") &
  pid=$!
}

stop() {  # ends a program that a failed step left running
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
  timeout 10 wineserver -k 2>/dev/null
}

window_ids() {  # window_ids NAME: ids of the top-level windows with that name
  x xwininfo -root -children 2>/dev/null | grep -F "\"$1\"" | awk '{print $1}'
}

# client ID: "x y w h" of the window's client area: Wine draws the frame
# itself, and the GL drawing goes to a child window of the client's size.
client() {
  local child
  child=$(x xwininfo -id "$1" -children 2>/dev/null | awk '/child/{getline; print $1; exit}')
  x xwininfo -id "${child:-$1}" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# saturation ID NAME: the mean colour saturation (0 to 1) of the window's
# client area, saved as wine-NAME.png in the build directory. The console
# scenes' raster bars are bright colours (measured 0.20 to 0.25 in frames
# that show them); a black window and the scenes after the pre-roll are near
# grey (0.05 to 0.09).
console_saturation=0.15
saturation() {
  read -r cx cy cw ch <<<"$(client "$1")"
  x import -window root -crop "${cw}x${ch}+${cx}+${cy}" +repage "$build/wine-$2.png" 2>/dev/null
  convert "$build/wine-$2.png" -colorspace HSL -channel G -separate -format "%[fx:mean]" info: 2>/dev/null
}

# brightness NAME: the mean grey level (0 to 1) of the picture that
# saturation saved: a black window is 0, the terrain about 0.15.
brightness() {
  convert "$build/wine-$1.png" -colorspace Gray -format "%[fx:mean]" info: 2>/dev/null
}

# most_saturated ID NAME: the highest saturation of six screenshots taken
# over about three seconds: the raster bars of the loading scene flicker,
# and a frame without them is a grey console.
most_saturated() {
  local best=0 s
  for i in 1 2 3 4 5 6; do
    s=$(saturation "$1" "$2-$i")
    above "$s" "$best" && best=$s
    sleep 0.3
  done
  echo "$best"
}

above() { awk -v a="$1" -v b="$2" 'BEGIN{exit !(a > b)}'; }
no_glsl_error() { ! x xwininfo -root -children | grep -qF '"GLSL ERROR!"' && ! grep -q 'GLSL' "$work/err"; }
exit_code_is() { [ "$code" = "$1" ]; }

silent=$work/silent     # no music.mp3: the show stays on the loading scene
mkdir -p "$silent"
with_music=$work/music  # the show's track: the show leaves the pre-roll
mkdir -p "$with_music"
cp "$build/music.mp3" "$with_music/"

# 1. The fixed build: its window, the boot console in colour, Escape ends it with 0.
start cinderveil-fixed "$silent"
if id=$(wait_window "Quorrin - Emberfall"); then
  sleep 2
  s=$(most_saturated "$id" fixed-console)
  check "fixed build shows the boot console in colour (saturation $s)" above "$s" "$console_saturation"
  check "fixed build: the pipeline starts (no GLSL ERROR!)" no_glsl_error
  sleep 4
  s=$(most_saturated "$id" fixed-loading)
  check "fixed build without music stays on the loading scene (saturation $s)" above "$s" "$console_saturation"
  press "$id" Escape
  wait_exit
  check "fixed build: Escape ends it with 0 (got $code)" exit_code_is 0
else
  check "fixed build: a window titled \"Quorrin - Emberfall\"" false
  stop
fi

# 2. Closing the window (Alt+F4, as the system menu does) ends it with 0.
start cinderveil-fixed "$silent"
if id=$(wait_window "Quorrin - Emberfall"); then
  sleep 2
  x xdotool windowfocus "$id" 2>/dev/null
  x xdotool key alt+F4
  wait_exit
  check "fixed build: closing the window ends it with 0 (got $code)" exit_code_is 0
else
  check "fixed build, second start: a window" false
  stop
fi

# 3. With the track the show leaves the pre-roll for the terrain.
start cinderveil-fixed "$with_music"
if id=$(wait_window "Quorrin - Emberfall"); then
  sleep 9
  s=$(saturation "$id" fixed-music)
  check "fixed build with music leaves the console scenes (saturation $s)" above "$console_saturation" "$s"
  b=$(brightness fixed-music)
  check "fixed build with music shows a lit scene, not a black window (brightness $b)" above "$b" 0.05
  check "fixed build with music: no GLSL ERROR!" no_glsl_error
  press "$id" Escape
  wait_exit
  check "fixed build with music: Escape ends it with 0 (got $code)" exit_code_is 0
else
  check "fixed build with music: a window" false
  stop
fi

# 4. The question, answered with the keyboard: N for No gives the 800 x 600
#    client area, Enter (the default, Yes) the screen's size.
for answer in No Yes; do
  start cinderveil "$silent"
  if ! box=$(wait_window "Quorrin - Emberfall"); then
    check "answer $answer: the question box" false
    stop
    continue
  fi
  sleep 1
  x xdotool windowfocus "$box" 2>/dev/null
  if [ "$answer" = Yes ]; then x xdotool key Return; else x xdotool key n; fi
  if ! id=$(wait_window "Quorrin - Emberfall" "$box"); then
    check "answer $answer: the show's window after the question" false
    stop
    continue
  fi
  sleep 3
  size=$(client "$id" | cut -d' ' -f3-4)
  if [ "$answer" = Yes ]; then want="1280 1024"; else want="800 600"; fi
  check "answer $answer: client area $size, expected $want" test "$size" = "$want"
  check "answer $answer: no GLSL ERROR!" no_glsl_error
  press "$id" Escape
  wait_exit
  check "answer $answer: Escape ends it with 0 (got $code)" exit_code_is 0
done

# 5. Without a display: one line on standard error and exit code 1.
for program in cinderveil cinderveil-fixed; do
  (cd "$silent" && timeout 60 env -u DISPLAY "$wine64" "$build/$program.exe" >"$work/out" 2>"$work/err")
  code=$?
  check "$program without a display: exit code 1 (got $code)" exit_code_is 1
  lines=$(grep -vc '^ALSA lib' "$work/err")
  check "$program without a display: one line on standard error (got $lines)" test "$lines" = 1
done

echo "$passed passed, $failed failed"
exit "$failed"
