#!/usr/bin/env bash
# Makes a fresh 64-bit Wine prefix for running the Windows programs and
# their tests: usage tools/wine_prefix.sh DIR (DIR is emptied first).
# - WINEDEBUG=-all keeps Wine's own notes off standard error, which the
#   tests read;
# - winemenubuilder.exe is disabled: it would make desktop menu entries and
#   file associations on the host;
# - the X11 driver's Managed=N: without a window manager every window close
#   otherwise stalls about two seconds.
# A fresh prefix takes about 15 s.
set -euo pipefail
prefix=${1:?usage: wine_prefix.sh DIR}
rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX=$(cd "$prefix" && pwd) WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installers: the programs need neither .NET nor HTML.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$wine64" wineboot --init >/dev/null 2>&1
"$wine64" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f >/dev/null 2>&1
"$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
echo "$WINEPREFIX"
