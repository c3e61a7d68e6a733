#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the show
# need. Only missing packages are installed, from package lists brought up
# to date first. Pass --tools to also install what the asset and music generators need,
# --windows what the Windows build and its tests under Wine need, --web what
# the browser build and its tests in Chromium, Firefox and WebKitGTK need
# (with the npm modules of tests/web/engines/), --fuzz what
# tools/fuzz.sh needs; several may be given.
set -euo pipefail

# Nothing is assumed to be there already: tools/fresh_machine_check.sh runs
# the tests in a minimal Debian 12 root where only this list is installed.
packages=(
  build-essential cmake pkg-config
  libsdl2-dev libmpg123-dev libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libstb-dev libgtest-dev zlib1g-dev
  # SDL's X11 message boxes ("fullscreen mode?") draw with the X core fonts.
  xfonts-base
  xvfb xauth xdotool x11-utils imagemagick
  lame sox libsox-fmt-mp3 mpg123 ffmpeg
  # The Linux program's sound goes to the desktop's sound server through
  # libpulse; the tests run private servers of both kinds that speak its
  # protocol (tests/audio/sound_server.sh): PulseAudio, and PipeWire with
  # its session manager and pipewire-pulse; pactl comes with
  # pulseaudio-utils.
  libpulse-dev pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
)
for option in "$@"; do
  case "$option" in
    --tools)
      packages+=(python3 python3-numpy python3-pil fonts-dejavu-core libfreetype-dev optipng) ;;
    --windows)
      # The MinGW compiler with POSIX threads (std::thread, std::mutex), its
      # windres, GoogleTest's sources to cross-build, Wine to run the programs,
      # zip for the release archive and unzip for its test.
      packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
                 wine wine64 zip unzip) ;;
    --web)
      # emscripten with its compiler and node; the three engines the page is
      # tested in: Chromium, Firefox ESR and WebKitGTK (webkit2gtk-driver:
      # WebKitWebDriver, which drives its MiniBrowser); npm for the driver
      # of Firefox (puppeteer-core, pinned in tests/web/engines/); a font
      # for the page's own text, and python3 for the server and the tests.
      packages+=(emscripten chromium firefox-esr webkit2gtk-driver nodejs fonts-dejavu-core python3)
      # Debian's nodejs comes without npm; a node from elsewhere may bring
      # its own, which Debian's npm would fight.
      command -v npm >/dev/null || packages+=(npm)
      web=true ;;
    --fuzz)
      # clang with libFuzzer's runtime; the seeds come from the base list's
      # sox, lame, ffmpeg and imagemagick.
      packages+=(clang libclang-rt-dev) ;;
    *)
      echo "setup.sh: unknown option $option (--tools, --windows, --web, --fuzz)" >&2
      exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # The package lists are brought up to date first: lists as old as the
  # system's would install browsers without their security updates, and
  # drivers older than the tests expect.
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests' npm modules, exactly as the lockfile pins them; npm ci
# runs again only when the lockfile changed since the last install (a copy
# of it is kept in node_modules).
if [[ ${web:-false} == true ]]; then
  engines="$(dirname "$0")/../tests/web/engines"
  if ! cmp -s "$engines/package-lock.json" "$engines/node_modules/.installed-lock.json"; then
    echo "installing the browser tests' npm modules" >&2
    (cd "$engines" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
       cp package-lock.json node_modules/.installed-lock.json)
  fi
fi
