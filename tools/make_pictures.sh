#!/bin/sh
# Regenerates every picture in assets/ and the contact sheet docs/pictures.png.
# Needs Debian's python3, python3-numpy, python3-pil, xfonts-base and
# fonts-dejavu-core. The output is the same bytes on every run.
set -e
cd "$(dirname "$0")/pictures"
PY=/usr/bin/python3
for step in font dust emblem logo title icon contact_sheet; do
    if [ -f "$step.py" ]; then
        echo "pictures: $step"
        "$PY" "$step.py"
    fi
done
