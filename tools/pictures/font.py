"""Builds the 256 x 256 font atlas (asset 376).

Glyph sources are X11 "misc-fixed" bitmap fonts from Debian's xfonts-base,
which are in the public domain:
  - 7x13B: the large slogan set (capitals nine texels tall);
  - 6x13B: the statistics overlay set;
  - 5x8, widened by one texel to a bold stroke: the 8 x 8 console set.
"""

import gzip

import numpy as np
from PIL import PcfFontFile

from common import asset_path, save_png

FONT_DIR = '/usr/share/fonts/X11/misc/'
CONSOLE_COLOUR = (56, 48, 64)
LABEL_WORD = 'CONSOLE'

# Console glyphs drawn by hand where the widened 5x8 shape turns to a blot.
HAND_DRAWN = {
    169: ['..####..',  # copyright sign
          '.#....#.',
          '#..##..#',
          '#.#....#',
          '#.#....#',
          '#..##..#',
          '.#....#.',
          '..####..'],
}


def load_font(name):
    with gzip.open(FONT_DIR + name + '.pcf.gz') as f:
        font = PcfFontFile.PcfFontFile(f)
    glyphs = {}
    for code in range(256):
        g = font.glyph[code]
        if g is None:
            continue
        _advance, (x0, y0, x1, y1), _src, image = g
        ink = np.array(image.convert('L')) > 0
        glyphs[code] = (x0, y0, ink)  # y0: top relative to the baseline
    return glyphs


def render(glyphs, code, width, height, baseline, left, bold=False):
    """Places a glyph into a width x height cell with its baseline on row
    `baseline` and its origin at column `left`."""
    cell = np.zeros((height, width), dtype=bool)
    if code not in glyphs:
        return cell
    x0, y0, ink = glyphs[code]
    if bold:
        # widen every stroke one texel to the right, except where that
        # would close a one-texel gap (M, W, m, w, # keep their counters)
        ink = np.pad(ink, ((0, 0), (1, 2)))
        grown = ink[:, :-2] & ~ink[:, 2:]
        ink = ink[:, 1:-1] | grown
    top = baseline + y0
    for gy in range(ink.shape[0]):
        for gx in range(ink.shape[1]):
            if ink[gy, gx]:
                cx, cy = left + x0 + gx, top + gy
                if 0 <= cx < width and 0 <= cy < height:
                    cell[cy, cx] = True
    return cell


def console_cell(glyphs, code):
    if code == 127:
        ys, xs = np.mgrid[0:8, 0:8]
        return (xs + ys) % 2 == 0
    if code == 128:
        return np.ones((8, 8), dtype=bool)
    if code in HAND_DRAWN:
        rows = HAND_DRAWN[code]
        return np.array([[ch == '#' for ch in row] for row in rows])
    # 5x8 has its baseline on row 7; the bold stroke starts one texel in
    return render(glyphs, code, 8, 8, baseline=7, left=1, bold=True)


def build():
    atlas = np.zeros((256, 256, 3), dtype=np.uint8)
    slogan = load_font('7x13B')
    overlay = load_font('6x13B')
    console = load_font('5x8')

    # 9 x 10 sets: the layers sample a 10-texel window from half a texel left
    # of each cell, so ink stays in columns 1..7 and cannot bleed into a
    # neighbour's window. Capitals take rows 0..8, descenders row 9.
    for code in range(33, 91):
        k, j = code % 16, code // 16
        for glyphs, top, left in ((slogan, 20, 2), (overlay, 70, 2)):
            cell = render(glyphs, code, 9, 10, baseline=9, left=left)
            y, x = top + 10 * j, 9 * k
            atlas[y:y + 10, x:x + 9][cell] = 255

    codes = list(range(33, 129)) + list(range(160, 256))
    for code in codes:
        k, j = code % 16, code // 16
        cell = console_cell(console, code)
        y, x = 128 + 8 * j, 8 * k
        atlas[y:y + 8, x:x + 8][cell] = 255
        atlas[y:y + 8, x + 128:x + 136, 0][cell] = 255

    # title label of the console window: white letters on the console colour
    label = np.zeros((8, 64, 3), dtype=np.uint8)
    label[:] = CONSOLE_COLOUR
    advance = 7
    start = (64 - advance * len(LABEL_WORD)) // 2
    for i, ch in enumerate(LABEL_WORD):
        cell = render(console, ord(ch), 8, 8, baseline=7, left=0, bold=True)
        label[:, start + i * advance:start + i * advance + 8][cell] = 255
    atlas[0:8, 192:256] = label
    return atlas


if __name__ == '__main__':
    save_png(asset_path('376-font.png'), build())
