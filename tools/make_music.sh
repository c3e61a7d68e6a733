#!/usr/bin/env bash
# Renders the show's music from source and encodes it to music/music.mp3.
#
#   tools/make_music.sh [work-dir]
#
# The renderer (tools/music) is built with g++ and writes a 16-bit 44100 Hz
# stereo WAV; lame turns it into a constant-bitrate MP3 whose LAME/Info tag
# lets libmpg123 drop the encoder delay and padding, so the decoded length
# equals the rendered length. The WAV stays in the work directory
# (default /tmp/cinderveil-music) for inspection.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-/tmp/cinderveil-music}"
mkdir -p "$work"

g++ -std=c++20 -O2 -Wall -Wextra -ffp-contract=off -I"$root" \
  "$root"/tools/music/dsp.cpp "$root"/tools/music/instruments.cpp \
  "$root"/tools/music/master.cpp "$root"/tools/music/song.cpp \
  -o "$work/make_music"

"$work/make_music" "$work/music.wav"

lame --quiet --nohist -q 2 --cbr -b 320 -m j "$work/music.wav" "$root/music/music.mp3"

lame --version | head -n 1
sha256sum "$work/music.wav" "$root/music/music.mp3"
"$root/tools/music/measure.sh" "$root/music/music.mp3" "$work/music.wav"
