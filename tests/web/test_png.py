#!/usr/bin/env python3
"""Tests of png.py: every row filter decoded against an encoder written here
from the PNG rules, damaged files refused, and the helpers the browser tests
lean on. Chromium's own PNG files are read in test_driver.py.

    python3 tests/web/test_png.py     (exit code 0 or 1, one summary line)
"""

import os
import random
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402
from quiet_runner import run_quietly  # noqa: E402


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, line, above, n):
    """The forward filter: what an encoder stores for one row."""
    def left(i):
        return line[i - n] if i >= n else 0

    def upper_left(i):
        return above[i - n] if i >= n else 0

    predictors = {
        0: lambda i: 0,
        1: left,
        2: lambda i: above[i],
        3: lambda i: (left(i) + above[i]) // 2,
        4: lambda i: paeth(left(i), above[i], upper_left(i)),
    }
    return bytes([kind]) + bytes((line[i] - predictors.get(kind, predictors[0])(i)) & 0xFF for i in range(len(line)))


def encode(image, filters, colour_type=None, bit_depth=8, interlace=0):
    """PNG bytes with row y filtered by filters[y % len(filters)]."""
    colour_type = colour_type if colour_type is not None else {3: 2, 4: 6}[image.channels]
    above, raw = bytes(len(image.rows[0])), b""
    for y, row in enumerate(image.rows):
        raw += filter_row(filters[y % len(filters)], row, above, image.channels)
        above = row
    header = struct.pack(">IIBBBBB", image.width, image.height, bit_depth, colour_type, 0, 0,
                         interlace)
    return (png.SIGNATURE + png._chunk(b"IHDR", header) + png._chunk(b"IDAT", zlib.compress(raw))
            + png._chunk(b"IEND", b""))


def random_image(width, height, channels, seed):
    """Random bytes, with a stretch of repeats so that Paeth meets its ties."""
    rng = random.Random(seed)
    rows = []
    for y in range(height):
        row = bytearray(rng.randrange(256) for _ in range(width * channels))
        if y % 3 == 0:
            row[: width * channels // 2] = bytes([rng.choice((0, 128, 255))]) * (width * channels // 2)
        rows.append(bytes(row))
    return png.Image(width, height, channels, rows)


class Decoding(unittest.TestCase):
    def test_every_filter_for_rgb_and_rgba(self):
        for channels in (3, 4):
            image = random_image(17, 9, channels, seed=channels)
            for filters in ([0], [1], [2], [3], [4], [4, 3, 2, 1, 0]):
                with self.subTest(channels=channels, filters=filters):
                    decoded = png.read(encode(image, filters))
                    self.assertEqual((decoded.width, decoded.height, decoded.channels),
                                     (17, 9, channels))
                    self.assertEqual(decoded.rows, image.rows)

    def test_written_file_reads_back(self):
        image = random_image(5, 4, 4, seed=7)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "out.png")
            png.write(path, image)
            self.assertEqual(png.read(path), image)
            png.write(path, image.crop((1, 1, 3, 2)))
            self.assertEqual(png.read(path).rows, [r[4:16] for r in image.rows[1:3]])

    def test_refused_pictures_say_why(self):
        image = random_image(4, 3, 3, seed=1)
        good = encode(image, [0])
        damaged_crc = bytearray(good)
        damaged_crc[40] ^= 0xFF  # inside the IDAT chunk
        short_data = (png.SIGNATURE + png._chunk(b"IHDR", good[16:29])
                      + png._chunk(b"IDAT", zlib.compress(b"\0" * 5)) + png._chunk(b"IEND", b""))
        cases = [
            (b"GIF89a" + good[6:], "signature"),
            (bytes(damaged_crc), "CRC"),
            (good[:45], "cut short"),
            (encode(image, [0], bit_depth=16), "8-bit"),
            (encode(image, [0], colour_type=3), "colour type 3"),
            (encode(image, [0], interlace=1), "interlaced"),
            (encode(image, [5]), "filter type 5"),
            (short_data, "holds 5 bytes"),
        ]
        for data, reason in cases:
            with self.subTest(reason=reason):
                with self.assertRaisesRegex(ValueError, reason):
                    png.read(data)


class Helpers(unittest.TestCase):
    # 4 x 2, RGBA: left half red, right half two greens and a blue
    picture = png.from_pixels([
        [(255, 0, 0, 255), (255, 0, 0, 255), (0, 200, 0, 255), (0, 0, 255, 255)],
        [(255, 0, 0, 255), (255, 0, 0, 128), (0, 200, 0, 255), (0, 100, 0, 255)],
    ])

    def test_pixel_counts_and_mean(self):
        p = self.picture
        self.assertEqual(png.pixel(p, 3, 1), (0, 100, 0, 255))
        self.assertRaises(IndexError, png.pixel, p, 4, 0)
        self.assertEqual(png.colour_counts(p), {(255, 0, 0): 4, (0, 200, 0): 2,
                                                (0, 0, 255): 1, (0, 100, 0): 1})
        self.assertEqual(len(png.colour_counts(p, alpha=True)), 5)
        self.assertEqual(png.colour_counts(p, box=(0, 0, 2, 2)), {(255, 0, 0): 4})
        self.assertEqual(png.mean_colour(p, box=(3, 0, 1, 2)), (0, 50, 127.5, 255))
        self.assertEqual(png.mean_colour(p, box=(2, 1, 2, 1))[:3], (0, 150, 0))
        for box in [(3, 0, 2, 1), (-1, 0, 1, 1), (0, 0, 0, 1)]:
            with self.subTest(box=box):
                self.assertRaises(ValueError, png.mean_colour, p, box)

    def test_compare_counts_pixels_beyond_the_tolerance(self):
        base = png.from_pixels([[(10, 10, 10), (10, 10, 10), (10, 10, 10)]])
        other = png.from_pixels([[(10, 10, 10), (13, 10, 10), (10, 10, 30)]])
        for tolerance, expected in [(0, (2, 20)), (3, (1, 20)), (19, (1, 20)), (20, (0, 20))]:
            with self.subTest(tolerance=tolerance):
                self.assertEqual(png.compare(base, other, tolerance), expected)
        self.assertEqual(png.compare(base, base), (0, 0))
        with_alpha = png.from_pixels([[(10, 10, 10, 0)] * 3])
        self.assertEqual(png.compare(base, with_alpha), (0, 0))
        self.assertRaises(ValueError, png.compare, base, self.picture)
        self.assertEqual(png.difference_image(base, other).rows, [bytes([0] * 3 + [3, 0, 0] + [0, 0, 20])])


if __name__ == "__main__":
    sys.exit(run_quietly("test_png", unittest.defaultTestLoader.loadTestsFromModule(
        sys.modules[__name__])))
