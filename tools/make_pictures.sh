#!/bin/sh
# Regenerates every picture in assets/ and the contact sheet docs/pictures.png.
# Needs Debian's python3, python3-numpy, python3-pil, xfonts-base and
# fonts-dejavu-core. Every generator is seeded: a re-run writes the same bytes.
set -e
cd "$(dirname "$0")/pictures"
for step in font dust emblem logo title icon contact_sheet; do
    echo "pictures: $step"
    /usr/bin/python3 "$step.py"
done
