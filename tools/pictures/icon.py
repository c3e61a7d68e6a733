"""Builds the 32 x 32 window icon (asset 220): the emblem's pentagram and
ring, glowing like embers, with strokes thick enough to survive the
reduction."""

import numpy as np

from common import (asset_path, save_png, to_u8, downsample, smoothstep,
                    gaussian_blur, fire_palette)
from emblem import pentagram_distance

ICON = 32
SUPER = 8


def build():
    n = ICON * SUPER
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float64)
    x = (xs + 0.5) / n * 2 - 1
    y = 1 - (ys + 0.5) / n * 2 + 0.03
    star, ring = pentagram_distance(x, y, 0.80)
    shape = np.minimum(star - 0.055, ring - 0.045)
    mask = smoothstep(0.01, -0.01, shape)
    # hotter toward the top, like the emblem's flames
    heat = mask * (0.78 + 0.22 * np.clip(y + 0.5, 0, 1))
    glow = gaussian_blur(mask, SUPER * 1) * 0.55
    rgb = fire_palette(np.maximum(heat, glow))
    return downsample(rgb, SUPER)


def main():
    save_png(asset_path('220-icon.png'), to_u8(build()))


if __name__ == '__main__':
    main()
