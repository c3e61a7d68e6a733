"""Reads and writes PNG pictures with the standard library only, for the browser tests.

Reads 8-bit RGB and RGBA pictures, not interlaced, with any of the five row
filters (what Chromium's screenshots are); anything else raises ValueError
with the reason. Writes the same two kinds, unfiltered, which is enough for a
crop or a difference picture a failing test leaves behind.

An Image keeps its pixels as one bytes object per row; pixel(x, y) gives a
tuple (r, g, b) or (r, g, b, a). A box is (x, y, width, height) in pixels.
"""

import struct
import zlib
from collections import Counter
from dataclasses import dataclass

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS_OF_COLOUR_TYPE = {2: 3, 6: 4}  # RGB, RGBA


@dataclass
class Image:
    width: int
    height: int
    channels: int  # 3 (RGB) or 4 (RGBA)
    rows: list     # `height` bytes objects of width * channels bytes

    def pixel(self, x, y):
        """The channels of the pixel at column x, row y (0, 0 is top left)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) lies outside {self.width} x {self.height}")
        start = x * self.channels
        return tuple(self.rows[y][start:start + self.channels])

    def pixels(self, box=None):
        """Every pixel of the box (default: the whole picture), row by row."""
        x0, y0, width, height = self._box(box)
        n = self.channels
        for row in self.rows[y0:y0 + height]:
            for start in range(x0 * n, (x0 + width) * n, n):
                yield tuple(row[start:start + n])

    def crop(self, box):
        x0, y0, width, height = self._box(box)
        n = self.channels
        rows = [row[x0 * n:(x0 + width) * n] for row in self.rows[y0:y0 + height]]
        return Image(width, height, n, rows)

    def _box(self, box):
        if box is None:
            return 0, 0, self.width, self.height
        x, y, width, height = (int(round(v)) for v in box)
        if x < 0 or y < 0 or width <= 0 or height <= 0 \
                or x + width > self.width or y + height > self.height:
            raise ValueError(f"box {box} does not lie inside {self.width} x {self.height}")
        return x, y, width, height


def read(source):
    """An Image from a file name or from PNG bytes."""
    data = source if isinstance(source, (bytes, bytearray)) else _read_file(source)
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG picture (no PNG signature)")
    header, compressed = None, bytearray()
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("PNG picture without a header chunk")
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or colour_type not in CHANNELS_OF_COLOUR_TYPE:
        raise ValueError(f"only 8-bit RGB and RGBA pictures are read "
                         f"(bit depth {depth}, colour type {colour_type})")
    if interlace != 0:
        raise ValueError("interlaced PNG pictures are not read")
    channels = CHANNELS_OF_COLOUR_TYPE[colour_type]
    try:
        raw = zlib.decompress(bytes(compressed))
    except zlib.error as error:
        raise ValueError(f"PNG picture data is damaged: {error}") from None
    return Image(width, height, channels, _unfilter(raw, width, height, channels))


def _read_file(path):
    with open(path, "rb") as file:
        return file.read()


def _chunks(data):
    """(kind, body) of every chunk, each checked against its CRC."""
    at = 8
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise ValueError(f"PNG chunk {kind!r} is cut short")
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"PNG chunk {kind!r} fails its CRC check")
        yield kind, body
        at += 12 + length


def _unfilter(raw, width, height, channels):
    """Undoes each row's filter; the filters predict a byte from the byte one
    pixel to the left (a), the byte above (b) and the one above-left (c)."""
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError(f"PNG picture data holds {len(raw)} bytes, "
                         f"not {height * (stride + 1)} for {width} x {height}")
    rows, above = [], bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:    # Sub
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:  # Up
            line = bytearray((x + b) & 0xFF for x, b in zip(line, above))
        elif kind == 3:  # Average
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((a + above[i]) >> 1)) & 0xFF
        elif kind == 4:  # Paeth
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                c = above[i - channels] if i >= channels else 0
                line[i] = (line[i] + _paeth(a, above[i], c)) & 0xFF
        elif kind != 0:
            raise ValueError(f"PNG row {y} has unknown filter type {kind}")
        rows.append(bytes(line))
        above = rows[-1]
    return rows


def _paeth(a, b, c):
    """The neighbour nearest to a + b - c; ties go to a, then b."""
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def write(path, image):
    """Writes an Image as a PNG file, every row unfiltered."""
    with open(path, "wb") as file:
        file.write(encode(image))


def encode(image):
    """An Image as the bytes of a PNG file, every row unfiltered."""
    colour_type = {3: 2, 4: 6}[image.channels]
    header = struct.pack(">IIBBBBB", image.width, image.height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + bytes(row) for row in image.rows)
    return (SIGNATURE + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(raw, 6)) + _chunk(b"IEND", b""))


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def from_pixels(pixels):
    """An Image from rows of pixel tuples, all of one length (3 or 4)."""
    channels = len(pixels[0][0])
    rows = [bytes(v for pixel in row for v in pixel) for row in pixels]
    return Image(len(pixels[0]), len(pixels), channels, rows)


# --- what the tests ask of a picture -------------------------------------------


def pixel(image, x, y):
    return image.pixel(x, y)


def colour_counts(image, box=None, alpha=False):
    """How many pixels of each colour the box holds (a Counter of (r, g, b),
    or of (r, g, b, a) with alpha=True); len() of it is the count of distinct
    colours."""
    keep = image.channels if alpha else 3
    return Counter(p[:keep] for p in image.pixels(box))


def mean_colour(image, box=None):
    """The mean of each channel over the box, as floats."""
    sums, count = [0] * image.channels, 0
    for p in image.pixels(box):
        for i, v in enumerate(p):
            sums[i] += v
        count += 1
    return tuple(s / count for s in sums)


def compare(first, second, tolerance=0):
    """(pixels that differ, largest difference): a pixel differs when any of
    its channels differs by more than `tolerance`; the largest difference is
    over all channels. Pictures of different sizes raise ValueError; an RGB
    picture is compared with an RGBA one on the colour channels only."""
    _check_same_size(first, second)
    n = min(first.channels, second.channels)
    differing, largest = 0, 0
    for row_a, row_b in zip(first.rows, second.rows):
        if first.channels == second.channels and row_a == row_b:
            continue
        for x in range(first.width):
            pa, pb = x * first.channels, x * second.channels
            worst = max(abs(row_a[pa + i] - row_b[pb + i]) for i in range(n))
            largest = max(largest, worst)
            differing += worst > tolerance
    return differing, largest


def difference_image(first, second):
    """An RGB picture of the per-channel absolute differences, to save when a
    comparison fails."""
    _check_same_size(first, second)
    rows = []
    for row_a, row_b in zip(first.rows, second.rows):
        line = bytearray()
        for x in range(first.width):
            pa, pb = x * first.channels, x * second.channels
            line += bytes(abs(row_a[pa + i] - row_b[pb + i]) for i in range(3))
        rows.append(bytes(line))
    return Image(first.width, first.height, 3, rows)


def _check_same_size(first, second):
    if (first.width, first.height) != (second.width, second.height):
        raise ValueError(f"cannot compare {first.width} x {first.height} "
                         f"with {second.width} x {second.height}")
