# Sourced by the tests that drive a program in an X window as a user would
# (the live test, and the Windows programs under Wine): bounded waits for a
# window and for the program's end, and keys held as a hand holds them.
# The caller sets `pid` when it starts the program, and defines
#   window_ids NAME   the ids of the windows with that name, oldest first
#   stop              ends a program that a failed step left running

x() { timeout 10 "$@"; }  # an X tool, never waited on for more than 10 s

# wait_window NAME [NOT_ID]: prints the id of the newest window with that
# name (other than NOT_ID). Fails after 30 s, or at once when the program has
# ended, printing why.
wait_window() {
  local id="" deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(window_ids "$1" | grep -vxF "${2:-none}" | tail -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before a window titled '$1' appeared"; return 1; }
    sleep 0.1
  done
  echo "no window titled '$1' appeared within 30 s"
  return 1
}

# A key held for a moment: the loop handles one event per pass, so a press
# and release sent together would never be seen held.
press() {  # press WINDOW KEY
  x xdotool windowfocus "$1" 2>/dev/null
  x xdotool keydown "$2"; sleep 0.4; x xdotool keyup "$2"
}

wait_exit() {  # wait_exit: waits up to 30 s for the program, sets code
  local deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; pid=""; return 0; }
    sleep 0.1
  done
  stop
  code=timeout
}
