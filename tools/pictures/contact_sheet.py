"""Builds docs/pictures.png: every picture of assets/ on one sheet with its
asset ID and name."""

import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from common import ROOT, asset_path, save_png

LABEL_FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
MARGIN = 16
CAPTION = 22
BACKGROUND = (24, 22, 28)

# (file, shown width, nearest-neighbour scaling)
ROWS = [
    [('373-title.png', 640, False), ('375-dust.png', 640, False)],
    [('379-emblem.png', 384, False), ('381-logo.png', 384, False),
     ('376-font.png', 384, True), ('220-icon.png', 128, True)],
]


def main():
    font = ImageFont.truetype(LABEL_FONT, 14)
    rows = []
    for row in ROWS:
        tiles = []
        for name, width, nearest in row:
            image = Image.open(asset_path(name)).convert('RGB')
            height = round(image.height * width / image.width)
            image = image.resize((width, height), Image.NEAREST if nearest else Image.LANCZOS)
            src = Image.open(asset_path(name))
            caption = '%s  (%d x %d)' % (name, src.width, src.height)
            span = max(width, round(font.getlength(caption)))
            tiles.append((caption, image, span))
        rows.append(tiles)
    sheet_width = max(sum(span for _, _, span in tiles) + MARGIN * (len(tiles) + 1) for tiles in rows)
    sheet_height = sum(max(t.height for _, t, _ in tiles) + CAPTION + MARGIN for tiles in rows) + MARGIN
    sheet = Image.new('RGB', (sheet_width, sheet_height), BACKGROUND)
    draw = ImageDraw.Draw(sheet)
    y = MARGIN
    for tiles in rows:
        x = MARGIN
        for caption, tile, span in tiles:
            sheet.paste(tile, (x, y))
            draw.text((x, y + tile.height + 4), caption, font=font, fill=(200, 190, 180))
            x += span + MARGIN
        y += max(t.height for _, t, _ in tiles) + CAPTION + MARGIN
    os.makedirs(os.path.join(ROOT, 'docs'), exist_ok=True)
    save_png(os.path.join(ROOT, 'docs', 'pictures.png'), np.asarray(sheet))


if __name__ == '__main__':
    main()
