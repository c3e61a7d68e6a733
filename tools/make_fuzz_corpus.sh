#!/usr/bin/env bash
# Makes the seed corpus of the music fuzzer: small files of the kinds that
# music.mp3 might be, good and bad, each well under 64 KB.
#
#   tools/make_fuzz_corpus.sh OUT-DIR
#
# Needs sox, lame and ffmpeg (all in tools/setup.sh's base list). Nothing is
# random: the same tools make the same files. tools/fuzz.sh runs this into
# build-fuzz/corpus when that is missing; the seeds are not kept in the
# repository.
set -euo pipefail

out="${1:?usage: tools/make_fuzz_corpus.sh OUT-DIR}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A quarter of a second of a stereo sweep and of a mono tone as sources.
sox -n -r 44100 -c 2 -b 16 "$work/stereo.wav" synth 0.25 sine 300-3000 sine 440 gain -3
sox -n -r 44100 -c 1 -b 16 "$work/mono.wav" synth 0.25 sine 440 gain -3

lame --quiet -b 128 "$work/stereo.wav" "$out/valid-cbr128.mp3"
lame --quiet -b 64 -m m "$work/mono.wav" "$out/mono-cbr64.mp3"
lame --quiet -b 8 --resample 8 "$work/mono.wav" "$out/mpeg25-8khz.mp3"
lame --quiet -V 5 "$work/stereo.wav" "$out/vbr-xing.mp3"
# A first and a last part: the decoder meets the end mid-frame.
head -c 2000 "$out/valid-cbr128.mp3" > "$out/truncated-start.mp3"
tail -c 2001 "$out/valid-cbr128.mp3" > "$out/truncated-end.mp3"

# Tags: an ID3v2 tag with a cover picture (APIC frame) in front of audio,
# each kind of tag on its own with no audio at all, and an ID3v1 tag behind
# audio.
sox -n -r 8000 -c 2 -b 16 "$work/short.wav" synth 0.1 sine 440
convert -size 4x4 xc:orange "$work/cover.png"
lame --quiet -b 32 --resample 8 --id3v2-only --tt "Emberfall" --ti "$work/cover.png" \
  "$work/short.wav" "$out/id3v2-cover-art.mp3"
lame --quiet -b 32 --resample 8 --id3v1-only --tt "Emberfall" --ta "Quorrin" \
  "$work/short.wav" "$out/id3v1-behind-audio.mp3"
# ID3v2.3 header (size 0x0f as a syncsafe integer), then one TIT2 frame.
printf 'ID3\x03\x00\x00\x00\x00\x00\x0fTIT2\x00\x00\x00\x05\x00\x00\x00Ember' > "$out/id3v2-only.mp3"
# ID3v1: "TAG", title, artist, album (30 each), year (4), comment (30), genre.
{
  printf 'TAG'
  printf '%-30s%-30s%-30s%-4s%-30s' Emberfall Quorrin Cinderveil 2026 ''
  printf '\xff'
} > "$out/id3v1-only.mp3"

# Other MPEG layers and nothing at all.
ffmpeg -loglevel error -y -i "$work/stereo.wav" -t 0.1 -c:a mp2 -b:a 64k -ar 48000 \
  -f mp2 "$out/layer2.mp2"
: > "$out/empty.mp3"
# Noise from a fixed seed, and a WAV named as an MP3.
LC_ALL=C awk 'BEGIN { srand(1); for (i = 0; i < 4096; i++) printf "%c", int(rand() * 256) }' \
  > "$out/random-bytes.mp3"
head -c 4000 "$work/stereo.wav" > "$out/wav-header.mp3"

for seed in "$out"/*; do
  size=$(stat -c %s "$seed")
  if (( size >= 65536 )); then
    echo "make_fuzz_corpus: $seed is $size bytes, over 64 KB" >&2
    exit 1
  fi
done
echo "$(ls "$out" | wc -l) seeds in $out"
