#!/usr/bin/env bash
# The Wine session that the Windows build's tests run in: a fresh prefix
# (tools/wine_prefix.sh) and an X display of their own (1280 x 1024, no
# window manager), kept in BUILD/wine-session/. CTest starts it before the
# first test and ends it after the last one (the fixture "wine").
#   wine_session.sh start BUILD      makes the prefix, starts Xvfb
#   wine_session.sh run BUILD CMD... runs CMD with DISPLAY, WINEPREFIX and
#                                    WINEDEBUG of the session
#   wine_session.sh stop BUILD       ends Wine's server and Xvfb
# Nothing waits without a bound: Xvfb gets 10 s to answer.
set -euo pipefail
action=${1:?usage: wine_session.sh start|run|stop BUILD [CMD...]}
build=$(cd "${2:?usage: wine_session.sh start|run|stop BUILD [CMD...]}" && pwd)
shift 2
session=$build/wine-session
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

case $action in
  start)
    rm -rf "$session" && mkdir -p "$session"
    "$source_dir/tools/wine_prefix.sh" "$session/prefix" >/dev/null
    source "$source_dir/tests/e2e/xvfb.sh"
    # Xvfb outlives this script: it belongs to the session, not to the test.
    if ! start_xvfb "$session/xvfb.log"; then
      echo "Xvfb did not start:" >&2
      cat "$session/xvfb.log" >&2
      exit 1
    fi
    echo "$xvfb_pid" >"$session/xvfb.pid"
    echo "$DISPLAY" >"$session/display"
    echo "Wine session ready on display $DISPLAY"
    ;;
  run)
    [ -s "$session/display" ] || { echo "no Wine session in $build (run: wine_session.sh start)" >&2; exit 1; }
    DISPLAY=$(cat "$session/display") WINEPREFIX=$session/prefix WINEDEBUG=-all exec "$@"
    ;;
  stop)
    [ -d "$session/prefix" ] && WINEPREFIX=$session/prefix timeout 10 wineserver -k 2>/dev/null || true
    [ -s "$session/xvfb.pid" ] && kill "$(cat "$session/xvfb.pid")" 2>/dev/null || true
    rm -f "$session/display" "$session/xvfb.pid"
    ;;
  *)
    echo "wine_session.sh: unknown action $action" >&2
    exit 2
    ;;
esac
