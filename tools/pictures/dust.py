"""Builds the dust overlay (asset 375): dark grey glass, darker toward the
centre, with specks, hairs and finger smudges. The monitor pass adds a
thresholded copy of it, so it stays mostly dark and only the dirt is bright."""

import numpy as np
from PIL import Image, ImageDraw

from common import (asset_path, save_png, to_u8, smoothstep, gaussian_blur,
                    ValueNoise, downsample)

WIDTH, HEIGHT = 1024, 768
WORK = 2


def glass(rng, noise):
    ys, xs = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    u = (xs - WIDTH / 2) / (WIDTH / 2)
    v = (ys - HEIGHT / 2) / (HEIGHT / 2)
    r = np.sqrt(u * u * 0.8 + v * v)
    base = 0.035 + 0.10 * smoothstep(0.1, 1.35, r)
    mottle = noise.fbm(xs / 180.0, ys / 180.0, 5) - 0.5
    streak = noise.fbm(xs / 900.0 + 3.0, ys / 40.0 + 9.0, 3) - 0.5
    return base + 0.03 * mottle + 0.012 * streak


def fingerprint(shape, cx, cy, radius, angle, ridge, noise, seed):
    """A smudged fingerprint: elliptical ridges warped by noise, faded
    unevenly, inside a soft oval."""
    h, w = shape
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    dx, dy = xs - cx, ys - cy
    ca, sa = np.cos(angle), np.sin(angle)
    px = (dx * ca + dy * sa) / radius
    py = (-dx * sa + dy * ca) / (radius * 1.35)
    warp = noise.fbm(xs / 60.0 + seed, ys / 60.0 - seed, 3) - 0.5
    r = np.sqrt(px * px + py * py) + 0.18 * warp
    ridges = 0.5 + 0.5 * np.cos(r * radius / ridge * 2 * np.pi)
    oval = smoothstep(1.0, 0.55, np.sqrt(px * px + py * py))
    fade = smoothstep(0.3, 0.7, noise.fbm(xs / 45.0 - seed, ys / 45.0 + seed, 4))
    return ridges * oval * fade


def build():
    rng = np.random.default_rng(375)
    noise = ValueNoise(3750)
    img = glass(rng, noise)

    # smudges first, at picture resolution
    for i in range(6):
        cx = rng.uniform(0.08, 0.92) * WIDTH
        cy = rng.uniform(0.1, 0.9) * HEIGHT
        radius = rng.uniform(45, 80)
        print_ = fingerprint(img.shape, cx, cy, radius, rng.uniform(0, np.pi),
                             rng.uniform(3.2, 4.2), noise, 11.0 * i)
        img += print_ * rng.uniform(0.05, 0.11)
    for i in range(4):  # greasy wipes
        ys, xs = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
        cx, cy = rng.uniform(0, WIDTH), rng.uniform(0, HEIGHT)
        a = rng.uniform(0, np.pi)
        along = (xs - cx) * np.cos(a) + (ys - cy) * np.sin(a)
        across = -(xs - cx) * np.sin(a) + (ys - cy) * np.cos(a)
        band = np.exp(-(across / rng.uniform(20, 50)) ** 2) * np.exp(-(along / rng.uniform(150, 300)) ** 2)
        wisps = noise.fbm(along / 90.0 + i * 5, across / 6.0 + i * 3, 4)
        img += band * smoothstep(0.4, 0.8, wisps) * 0.06

    # specks and hairs drawn at twice the size, then averaged down
    fine = Image.new('F', (WIDTH * WORK, HEIGHT * WORK), 0.0)
    draw = ImageDraw.Draw(fine)
    for _ in range(1600):
        x, y = rng.uniform(0, WIDTH * WORK), rng.uniform(0, HEIGHT * WORK)
        size = rng.pareto(2.5) * 0.9 + 0.4
        level = rng.uniform(0.3, 1.0)
        draw.ellipse([x - size, y - size, x + size, y + size], fill=float(level))
    for _ in range(16):
        x, y = rng.uniform(0, WIDTH * WORK), rng.uniform(0, HEIGHT * WORK)
        heading = rng.uniform(0, 2 * np.pi)
        turn = rng.normal(0, 0.02)
        length = int(rng.uniform(30, 170))
        level = float(rng.uniform(0.3, 0.75))
        width = int(rng.choice([1, 2, 2, 3]))
        points = [(x, y)]
        for _ in range(length):
            turn = turn * 0.92 + rng.normal(0, 0.006)
            heading += turn
            x += np.cos(heading) * 2.0
            y += np.sin(heading) * 2.0
            points.append((x, y))
        draw.line(points, fill=level, width=width)
    fine_dirt = downsample(np.asarray(fine, dtype=np.float64), WORK)
    halo = gaussian_blur(fine_dirt, 2) * 0.6
    img = img + np.maximum(fine_dirt, halo)
    img = np.clip(img, 0, 1)
    grey = np.stack([img, img * 0.99, img * 1.01], axis=-1)
    return grey


def main():
    save_png(asset_path('375-dust.png'), to_u8(build()))


if __name__ == '__main__':
    main()
