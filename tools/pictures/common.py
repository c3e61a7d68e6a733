"""Shared helpers for the picture generators: deterministic PNG output,
noise, and small shape and colour utilities. Everything here is seeded, so
a run always yields the same bytes."""

import os
import zlib
import struct

import numpy as np

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))


def asset_path(name):
    return os.path.join(ROOT, 'assets', name)


def save_png(path, rgb):
    """Writes an 8-bit RGB PNG (colour type 2) with no ancillary chunks, so
    the bytes depend only on the pixels."""
    rgb = np.ascontiguousarray(rgb, dtype=np.uint8)
    height, width, channels = rgb.shape
    assert channels == 3
    rows = np.zeros((height, 1 + width * 3), dtype=np.uint8)
    rows[:, 1:] = rgb.reshape(height, width * 3)  # filter type 0 on every row

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
           chunk(b'IDAT', zlib.compress(rows.tobytes(), 9)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(png)


def to_u8(img):
    return np.clip(np.rint(np.asarray(img) * 255.0), 0, 255).astype(np.uint8)


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def grid(width, height, supersample=1):
    """Pixel-centre coordinates, x and y in units of the picture height,
    centred on the picture; y grows upward."""
    w, h = width * supersample, height * supersample
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    x = (xs + 0.5 - w / 2.0) / h
    y = (h / 2.0 - (ys + 0.5)) / h
    return x * 2.0, y * 2.0


def downsample(img, factor):
    if factor == 1:
        return img
    h, w = img.shape[0] // factor, img.shape[1] // factor
    return img.reshape(h, factor, w, factor, *img.shape[2:]).mean(axis=(1, 3))


class ValueNoise:
    """Smooth value noise on a periodic lattice, deterministic per seed."""

    def __init__(self, seed, size=256):
        rng = np.random.default_rng(seed)
        self.size = size
        self.table = rng.random((size, size))

    def __call__(self, x, y):
        n = self.size
        xi = np.floor(x)
        yi = np.floor(y)
        fx = x - xi
        fy = y - yi
        xi = xi.astype(np.int64) % n
        yi = yi.astype(np.int64) % n
        x1 = (xi + 1) % n
        y1 = (yi + 1) % n
        t = self.table
        ux = fx * fx * (3 - 2 * fx)
        uy = fy * fy * (3 - 2 * fy)
        a = t[yi, xi] * (1 - ux) + t[yi, x1] * ux
        b = t[y1, xi] * (1 - ux) + t[y1, x1] * ux
        return a * (1 - uy) + b * uy

    def fbm(self, x, y, octaves=5, lacunarity=2.0, gain=0.5):
        total = np.zeros_like(x)
        amp = 0.5
        norm = 0.0
        for i in range(octaves):
            # a fixed rotation-free offset per octave hides lattice alignment
            total += amp * self(x + 17.3 * i, y + 31.7 * i)
            norm += amp
            x = x * lacunarity
            y = y * lacunarity
            amp *= gain
        return total / norm


def fire_palette(t):
    """Maps heat 0..1 to black, deep red, orange, yellow and white."""
    t = np.clip(t, 0.0, 1.0)
    r = smoothstep(0.05, 0.45, t)
    g = smoothstep(0.3, 0.8, t)
    b = smoothstep(0.65, 1.0, t)
    return np.stack([r, g * 0.85 + b * 0.15, b * 0.9], axis=-1)


def sample(img, x, y):
    """Bilinear lookup of img (H x W) at fractional pixel positions, clamped
    at the border."""
    h, w = img.shape[:2]
    x = np.clip(x, 0, w - 1.001)
    y = np.clip(y, 0, h - 1.001)
    x0 = np.floor(x).astype(np.int64)
    y0 = np.floor(y).astype(np.int64)
    fx = x - x0
    fy = y - y0
    a = img[y0, x0] * (1 - fx) + img[y0, x0 + 1] * fx
    b = img[y0 + 1, x0] * (1 - fx) + img[y0 + 1, x0 + 1] * fx
    return a * (1 - fy) + b * fy


def box_blur(img, radius):
    """Separable box blur with clamped edges; three passes approximate a
    Gaussian."""
    if radius < 1:
        return img
    out = img
    for axis in (0, 1):
        n = out.shape[axis]
        pad = [(0, 0)] * out.ndim
        pad[axis] = (radius + 1, radius)
        c = np.cumsum(np.pad(out, pad, mode='edge'), axis=axis)
        hi = np.take(c, np.arange(2 * radius + 1, 2 * radius + 1 + n), axis=axis)
        lo = np.take(c, np.arange(0, n), axis=axis)
        out = (hi - lo) / (2 * radius + 1)
    return out


def gaussian_blur(img, radius):
    for _ in range(3):
        img = box_blur(img, radius)
    return img


def flames(mask, seed, length, turbulence, scale, tongues=6.0, steps=48):
    """Heat field of flames rising from a shape.

    mask: H x W coverage 0..1 of the burning shape. Every pixel looks down at
    `steps` points up to `length` pixels below it, each pushed sideways by
    turbulence that grows with height, and keeps the hottest falling-off
    contribution; tongue noise stretched upward breaks the sheet into
    licks. Returns heat 0..1."""
    h, w = mask.shape
    noise = ValueNoise(seed)
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    u = xs / scale
    v = ys / scale
    # sideways sway that changes along the height, so tongues snake upward
    wobble_x = (noise.fbm(u * 1.5, v * 3.0, 4) - 0.5) * 2.0
    wobble_y = (noise.fbm(u * 1.5 + 40.0, v * 3.0 + 13.0, 4) - 0.5) * 2.0
    tongue = noise.fbm(u * tongues, v * tongues * 0.25 + 7.0, 4)
    tongue = smoothstep(0.35, 0.72, tongue)
    # some tongues reach higher than others
    reach = 0.5 + 0.5 * smoothstep(0.3, 0.7, noise.fbm(u * 4.0 + 90.0, v * 0.5, 3))
    heat = mask.astype(np.float64).copy()
    for i in range(1, steps + 1):
        s = length * i / steps
        rise = i / steps
        dx = wobble_x * turbulence * rise
        dy = wobble_y * turbulence * 0.5 * rise
        src = sample(mask, xs + dx, ys + s + dy)
        falloff = np.clip(1.0 - rise / reach, 0.0, 1.0) ** 1.8
        contribution = src * falloff * (0.2 + 0.8 * tongue ** (0.6 + rise * 3.0))
        heat = np.maximum(heat, contribution)
    return heat


def bevel_light(mask, radius, light=(-0.6, 0.7)):
    """Lambert-like shading of a mask seen as a rounded relief: the blurred
    mask is a height field; returns (height, shade) with shade in -1..1."""
    height = gaussian_blur(mask.astype(np.float64), radius)
    gy, gx = np.gradient(height)
    gx *= radius * 2.0
    gy *= radius * 2.0
    lx, ly = light
    # y grows downward in the image, light y is given upward
    shade = (-gx * lx + gy * ly) / np.sqrt(1.0 + gx * gx + gy * gy)
    return height, shade


def text_mask(text, font_file, size, width, height, position, spacing=0):
    """Coverage of text rendered with a TrueType font, anti-aliased by PIL."""
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype(font_file, size)
    image = Image.new('L', (width, height), 0)
    draw = ImageDraw.Draw(image)
    x, y = position
    if spacing == 0:
        draw.text((x, y), text, font=font, fill=255, anchor='mm')
    else:
        total = sum(font.getlength(ch) for ch in text) + spacing * (len(text) - 1)
        cx = x - total / 2
        for ch in text:
            draw.text((cx, y), ch, font=font, fill=255, anchor='lm')
            cx += font.getlength(ch) + spacing
    return np.asarray(image, dtype=np.float64) / 255.0
