"""Builds the maker's logo picture (asset 381): "QUORRIN" in dark forged
letters with flames rising from them, on black. Lettering: DejaVu Serif
Condensed Bold (fonts-dejavu-core, free licence)."""

import numpy as np

from common import (asset_path, save_png, to_u8, smoothstep, gaussian_blur,
                    flames, fire_palette, ValueNoise, downsample, bevel_light,
                    text_mask)

SIZE = 512
WORK = 2
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Bold.ttf'


def build():
    n = SIZE * WORK
    mask = text_mask('QUORRIN', FONT, int(84 * WORK), n, n, (n // 2, int(n * 0.62)),
                     spacing=int(2 * WORK))
    # a blade-like bar under the letters ties the word together
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float64)
    x = (xs + 0.5) / n * 2 - 1
    y = 1 - (ys + 0.5) / n * 2
    bar_y = -0.42
    bar = smoothstep(0.004, -0.004, np.abs(y - bar_y) - 0.018 * np.clip(1 - np.abs(x) / 0.80, 0, 1))
    bar *= (np.abs(x) < 0.80)
    shape = np.maximum(mask, bar)

    heat = flames(shape, seed=381, length=0.55 * n, turbulence=0.06 * n,
                  scale=0.22 * n, tongues=8.0)
    heat = gaussian_blur(heat, 2 * WORK)
    outer_glow = gaussian_blur(shape, 14 * WORK)
    fire = fire_palette(np.maximum(heat * 0.95, outer_glow * 0.5))

    # molten-gold letters: a vertical gradient from pale gold to deep red,
    # shaded as a rounded relief, with a dark seam along the outline
    height, shade = bevel_light(shape, 3 * WORK)
    noise = ValueNoise(3810)
    grain = noise.fbm(x * 24.0, y * 24.0, 4)
    letter_top, letter_bottom = -0.05, -0.40
    g = np.clip((y - letter_bottom) / (letter_top - letter_bottom), 0, 1)[..., None]
    gold = np.array([1.0, 0.92, 0.6])
    ember = np.array([0.85, 0.25, 0.03])
    body = ember * (1 - g) + gold * g
    body = body * (0.7 + 0.4 * np.clip(shade + 0.3, 0, 1))[..., None]
    body = body * (0.85 + 0.3 * grain)[..., None]
    specular = smoothstep(0.35, 0.8, shade)[..., None] * np.array([1.0, 0.95, 0.8])
    seam = smoothstep(0.45, 0.1, height)[..., None]
    body = (body + specular * 0.6) * (1 - 0.8 * seam)
    # a dark band around the letters keeps them apart from the fire
    outline = np.clip(gaussian_blur(shape, 2 * WORK) * 2.5, 0, 1)
    fire = fire * (1 - 0.85 * outline)[..., None]
    rgb = fire * (1 - shape[..., None]) + body * shape[..., None]
    return downsample(rgb, WORK)


def main():
    save_png(asset_path('381-logo.png'), to_u8(build()))


if __name__ == '__main__':
    main()
