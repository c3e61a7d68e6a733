#!/bin/sh
# Regenerates every picture in assets/ and the contact sheet docs/pictures.png.
# Needs Debian's python3, python3-numpy, python3-pil, xfonts-base,
# fonts-dejavu-core and optipng. Every generator is seeded: a re-run writes
# the same bytes.
set -e
cd "$(dirname "$0")/pictures"
for step in font dust emblem logo title icon contact_sheet; do
    echo "pictures: $step"
    /usr/bin/python3 "$step.py"
done
# The same pixels in fewer bytes (still 8-bit RGB): every program carries
# the pictures, the browser's over the network.
echo "pictures: recompressing"
optipng -quiet -o2 -nc -nb -strip all ../../assets/[0-9]*-*.png
