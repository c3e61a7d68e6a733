#!/usr/bin/env bash
# Decodes an MP3 with mpg123 (libmpg123, gapless by default) and prints what
# docs/music.md records: the decoded length in frames, sox's level figures
# for the whole track and the RMS and peak level of every bar of the show
# (151200 frames, two 4/4 bars at 140 beats a minute).
#
#   tools/music/measure.sh music.mp3 [rendered.wav]
#
# With the rendered WAV given, it fails unless both have the same length.
set -euo pipefail

mp3="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mpg123 -q -w "$work/decoded.wav" "$mp3"
frames=$(soxi -s "$work/decoded.wav")
echo "decoded: $frames frames, $(soxi -r "$work/decoded.wav") Hz, $(soxi -c "$work/decoded.wav") channels"
if [[ $# -ge 2 ]]; then
  rendered=$(soxi -s "$2")
  if [[ "$rendered" != "$frames" ]]; then
    echo "rendered WAV has $rendered frames, decoded MP3 $frames" >&2
    exit 1
  fi
  echo "rendered: $rendered frames (equal)"
fi

echo
echo "sox stats:"
sox "$work/decoded.wav" -n stats 2>&1
echo
echo "sox stat:"
sox "$work/decoded.wav" -n stat 2>&1
echo
echo "bar  start s   RMS dB   peak dB"
bar_frames=151200
# One pass splits the track into bar files: bar001.wav, bar002.wav, ...
sox "$work/decoded.wav" "$work/bar.wav" trim 0 "${bar_frames}s" : newfile : restart
bar=0
for file in "$work"/bar*.wav; do
  figures=$(sox "$file" -n stats 2>&1)
  rms=$(awk '/^RMS lev dB/ {print $4}' <<<"$figures")
  peak=$(awk '/^Pk lev dB/ {print $4}' <<<"$figures")
  awk -v b="$bar" -v s="$(( bar * bar_frames ))" -v r="$rms" -v p="$peak" \
    'BEGIN { printf "%3d  %7.3f  %7s  %7s\n", b, s / 44100, r, p }'
  bar=$(( bar + 1 ))
done
