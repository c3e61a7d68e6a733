#!/usr/bin/env bash
# Renders one picture of every scene type with the capture tool (the show's
# own frame code, time taken from the frame number) at 1024 x 768, the size
# the layout is made for, and keeps a 480 x 360 copy of each in docs/scenes/
# (ImageMagick's convert scales them).
# Usage: tools/make_gallery.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/scenes
mkdir -p "$out"
# Show seconds (pre-roll of 4 s, then the music) that fall inside each type.
times=(0.5 1.5 3.0 7.5 17.0 37.0 45.0 31.0 24.0 13.9 56.5 59.5 63.0 12.0)
names=(boot-banner boot-loading boot-raster-bars terrain title-solid sphere-slogan fractal
       bar-lattice logo kick-slogan credits crash crash-end terrain-slogan)
args=()
for t in "${times[@]}"; do args+=(--frame "$t"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && ./cinderveil-capture -q -s 1024x768 -r 10 "${args[@]}" -o "$work/frame-%04d.png")
for type in "${!times[@]}"; do
  frame=$(printf '%04d' "$(awk -v t="${times[$type]}" 'BEGIN { printf "%d", t * 10 + 0.5 }')")
  convert "$work/frame-$frame.png" -resize 480x360 "$out/$(printf '%02d' "$type")-${names[$type]}.png"
done
ls "$out"
