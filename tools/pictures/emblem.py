"""Builds the emblem picture (asset 379): a flaming pentagram in a ring on
black. icon.py draws the window icon from the same shapes."""

import numpy as np

from common import (asset_path, save_png, to_u8, smoothstep, gaussian_blur,
                    flames, fire_palette, ValueNoise, downsample)

SIZE = 512
WORK = 2  # supersampling factor


def segment_distance(px, py, ax, ay, bx, by):
    pax, pay = px - ax, py - ay
    bax, bay = bx - ax, by - ay
    t = np.clip((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0, 1.0)
    return np.hypot(pax - bax * t, pay - bay * t)


def pentagram_distance(x, y, radius):
    """Distance to the five strokes of a point-up pentagram and its ring."""
    angles = np.pi / 2 + np.arange(5) * 2 * np.pi / 5
    px = radius * np.cos(angles)
    py = radius * np.sin(angles)
    d = np.full(x.shape, np.inf)
    for i in range(5):
        j = (i + 2) % 5
        d = np.minimum(d, segment_distance(x, y, px[i], py[i], px[j], py[j]))
    ring = np.abs(np.hypot(x, y) - radius * 1.08)
    return d, ring


def build(size=SIZE, stroke=0.032, flame_length=0.30):
    n = size * WORK
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float64)
    x = (xs + 0.5) / n * 2 - 1
    y = 1 - (ys + 0.5) / n * 2
    y = y + 0.12  # leave room above for the flames
    star, ring = pentagram_distance(x, y, 0.62)
    shape = np.minimum(star - stroke, ring - stroke * 0.7)
    mask = smoothstep(0.006, -0.006, shape)

    heat = flames(mask, seed=379, length=flame_length * n, turbulence=0.05 * n,
                  scale=0.25 * n, tongues=7.0)
    heat = gaussian_blur(heat, WORK)
    # the strokes glow like iron in a forge: textured orange with a
    # white-hot centre line, drawn over their own flames
    centre = smoothstep(stroke, 0.0, np.minimum(star, ring + stroke * 0.3))
    noise = ValueNoise(3790)
    crackle = noise.fbm(x * 14.0, y * 14.0, 5)
    glow = gaussian_blur(mask, max(1, n // 60)) * 0.45
    fire = np.maximum(heat * 0.95, glow)
    iron = 0.55 + 0.25 * crackle + 0.35 * centre ** 2
    t = fire * (1 - mask) + iron * mask
    rgb = fire_palette(t)
    rgb = downsample(rgb, WORK)
    return rgb


def main():
    rgb = build()
    save_png(asset_path('379-emblem.png'), to_u8(rgb))


if __name__ == '__main__':
    main()
