# Sourced by the tests that need an X display of their own.
# start_xvfb LOG: starts Xvfb with a 1280 x 1024 screen (a typical desktop,
# no window manager) on a display number that Xvfb itself picks among the
# free ones, so that tests run side by side (or in a chroot, whose abstract
# X sockets are shared with the host) never take each other's display. Sets
# xvfb_pid and exports DISPLAY; returns 1 (Xvfb's words in LOG) when no
# display is ready within 10 s.
start_xvfb() {
  local log=$1 number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
  xvfb_pid=$!
  local deadline=$((SECONDS + 10))
  while [ ! -s "$number_file" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
    sleep 0.1
  done
  local number
  number=$(head -n 1 "$number_file")
  rm -f "$number_file"
  [ -n "$number" ] || return 1
  export DISPLAY=:$number
  timeout 10 xdpyinfo >/dev/null 2>&1
}
