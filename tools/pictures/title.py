"""Builds the title picture (asset 373): a dragon with backlit wings holding
a dark sphere against an ember sky, above the production's title lettering.
The dragon is drawn here from curves and tubes; the lettering is DejaVu Serif
Bold (fonts-dejavu-core, free licence)."""

import numpy as np
from PIL import Image, ImageDraw

from common import (asset_path, save_png, to_u8, smoothstep, gaussian_blur,
                    ValueNoise, downsample, bevel_light, text_mask)

WIDTH, HEIGHT = 640, 480
DRAW = 4   # silhouettes are drawn at four times the size ...
WORK = 2   # ... and lit at twice the size
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf'


def bezier(points, count=80):
    p = np.asarray(points, dtype=np.float64)
    t = np.linspace(0.0, 1.0, count)[:, None]
    if len(p) == 3:
        return (1 - t) ** 2 * p[0] + 2 * (1 - t) * t * p[1] + t ** 2 * p[2]
    return ((1 - t) ** 3 * p[0] + 3 * (1 - t) ** 2 * t * p[1] +
            3 * (1 - t) * t ** 2 * p[2] + t ** 3 * p[3])


class Canvas:
    """A coverage mask drawn in picture coordinates at DRAW times the size."""

    def __init__(self):
        self.image = Image.new('L', (WIDTH * DRAW, HEIGHT * DRAW), 0)
        self.draw = ImageDraw.Draw(self.image)

    def tube(self, path, r0, r1, taper=1.0):
        """Circles swept along a path, radius going from r0 to r1."""
        path = np.asarray(path, dtype=np.float64).reshape(-1, 2)
        if len(path) > 1:
            # resample to a step of a quarter of a picture pixel
            seg = np.hypot(*np.diff(path, axis=0).T)
            along = np.concatenate([[0], np.cumsum(seg)])
            at = np.linspace(0, along[-1], max(2, int(along[-1] * 4)))
            path = np.stack([np.interp(at, along, path[:, 0]), np.interp(at, along, path[:, 1])], axis=1)
        n = len(path)
        for i, (x, y) in enumerate(path):
            t = (i / max(n - 1, 1)) ** taper
            r = (r0 + (r1 - r0) * t) * DRAW
            self.draw.ellipse([x * DRAW - r, y * DRAW - r, x * DRAW + r, y * DRAW + r], fill=255)

    def polygon(self, points, fill=255):
        self.draw.polygon([(x * DRAW, y * DRAW) for x, y in points], fill=fill)

    def ellipse(self, cx, cy, rx, ry, fill=255):
        self.draw.ellipse([(cx - rx) * DRAW, (cy - ry) * DRAW, (cx + rx) * DRAW, (cy + ry) * DRAW], fill=fill)

    def mask(self):
        a = np.asarray(self.image, dtype=np.float64) / 255.0
        return downsample(a, DRAW // WORK)


def wing(canvas_membrane, canvas_bones, mirror):
    """A bat wing: arm to the wrist, four fingers fanning out, and a
    scalloped membrane between them."""
    def m(p):
        x, y = p
        return (640 - x, y) if mirror else (x, y)

    shoulder = (300, 205)
    elbow = (215, 168)
    wrist = (140, 70)
    tips = [(22, 40), (14, 150), (60, 250), (150, 290), (238, 282)]
    attach = (292, 262)
    leading_edge = [wrist, (110, 40), (60, 30), tips[0]]
    outline = [shoulder, elbow] + [tuple(p) for p in bezier(leading_edge, 24)]
    for a, b in zip(tips[:-1], tips[1:]):
        # the membrane sags toward the wrist between two finger tips
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        pull = (mid[0] + (wrist[0] - mid[0]) * 0.16, mid[1] + (wrist[1] - mid[1]) * 0.16)
        outline += [tuple(p) for p in bezier([a, pull, b], 16)[1:]]
    outline += [tuple(p) for p in bezier([tips[-1], (270, 262), attach], 12)[1:]]
    canvas_membrane.polygon([m(p) for p in outline])
    canvas_bones.tube([m(p) for p in bezier([shoulder, (260, 200), elbow], 30)], 11, 8)
    canvas_bones.tube([m(p) for p in bezier([elbow, (170, 130), wrist], 30)], 8, 5)
    canvas_bones.tube([m(wrist)], 7, 7)
    canvas_bones.tube([m(p) for p in bezier(leading_edge, 40)], 4.5, 1.0)
    for tip in tips[1:-1]:
        mid = ((wrist[0] + tip[0]) / 2 - 8, (wrist[1] + tip[1]) / 2)
        canvas_bones.tube([m(p) for p in bezier([wrist, mid, tip], 40)], 3.5, 0.8)
    # a thumb claw at the wrist
    canvas_bones.tube([m(p) for p in bezier([wrist, (148, 60), (154, 52)], 12)], 4, 0.5)


def dragon_body(c):
    # haunches and hind feet
    c.ellipse(268, 372, 46, 40)
    c.ellipse(372, 372, 46, 40)
    c.tube(bezier([(250, 395), (235, 420), (222, 432)], 20), 18, 9)
    c.tube(bezier([(390, 395), (405, 420), (418, 432)], 20), 18, 9)
    for foot_x, direction in ((222, -1), (418, 1)):
        for k in range(3):
            c.tube(bezier([(foot_x, 430), (foot_x + direction * (6 + 7 * k), 436),
                           (foot_x + direction * (10 + 9 * k), 446)], 12), 5, 0.5)
    # torso, rearing up
    c.tube(bezier([(320, 380), (318, 300), (322, 240), (325, 200)], 60), 60, 38)
    # tail sweeping out to the right and curling up
    tail = bezier([(360, 395), (470, 440), (560, 400), (585, 320)], 90)
    c.tube(tail, 22, 2.5, taper=0.8)
    c.polygon([(585, 298), (600, 330), (586, 326), (572, 334)])  # spade tip
    # neck: up from the chest, arching over to the right, head bowed
    # toward the sphere
    neck = bezier([(322, 220), (372, 170), (362, 92), (300, 84)], 120)
    c.tube(neck, 27, 14, taper=0.8)
    # spines along the neck's outer curve (away from its centre)
    centre = np.array([330.0, 150.0])
    for i in range(10, 112, 11):
        point = neck[i]
        tangent = neck[i + 1] - neck[i - 1]
        tangent /= np.hypot(*tangent)
        normal = np.array([tangent[1], -tangent[0]])
        if np.dot(normal, point - centre) < 0:
            normal = -normal
        r = 27 + (14 - 27) * (i / 119) ** 0.8
        base = point + normal * r * 0.75
        tip = base + normal * (11 - 4 * i / 119) - tangent * 7
        side = tangent * 4.5
        c.polygon([tuple(base - side), tuple(base + side), tuple(tip)])
    head(c, origin=(302, 84), direction=(-0.35, 0.94))


HEAD = [  # outline in the head's frame: x along the snout, y to its left
    (-10, -2), (-4, -13), (10, -16), (20, -19), (26, -14), (44, -9), (58, -6),
    (64, -2), (63, 3), (50, 4), (30, 5), (46, 8), (52, 12), (44, 15),
    (26, 16), (8, 15), (-6, 10),
]
MOUTH = [(30, 5), (50, 4), (46, 8)]


def head_frame(origin, direction, points):
    ox, oy = origin
    dx, dy = direction
    nx, ny = -dy, dx
    return [(ox + dx * x + nx * y, oy + dy * x + ny * y) for x, y in points]


def head(c, origin, direction):
    c.polygon(head_frame(origin, direction, HEAD))
    # horns sweeping back from the skull
    for base, bend, tip, width in (((0, -10), (-24, -22), (-52, -26), 7),
                                   ((8, -14), (-10, -34), (-30, -52), 6)):
        pts = head_frame(origin, direction, [base, bend, tip])
        c.tube(bezier(pts, 40), width, 0.8)
    # a frill of small spikes under the jaw
    for x in (6, 14, 22):
        pts = head_frame(origin, direction, [(x - 4, 14), (x + 4, 14), (x - 6, 24)])
        c.polygon(pts)


def arms(c):
    # forelimbs from the shoulders down around the sphere, claws over it
    c.tube(bezier([(298, 224), (258, 246), (252, 288), (268, 314)], 40), 12, 7)
    c.tube(bezier([(342, 224), (382, 246), (388, 288), (372, 314)], 40), 12, 7)
    for k, (sx, sy) in enumerate([(266, 300), (264, 316), (270, 332)]):
        c.tube(bezier([(sx, sy), (sx + 14, sy - 6 + k * 3), (sx + 24, sy + 2 + k * 3)], 16), 4.5, 0.6)
    for k, (sx, sy) in enumerate([(374, 300), (376, 316), (370, 332)]):
        c.tube(bezier([(sx, sy), (sx - 14, sy - 6 + k * 3), (sx - 24, sy + 2 + k * 3)], 16), 4.5, 0.6)


def rim(mask, dx, dy, width):
    """Edge of a mask that faces the direction (dx, dy) (pixels)."""
    h, w = mask.shape
    shifted = np.zeros_like(mask)
    sx, sy = int(round(dx * width)), int(round(dy * width))
    src = mask[max(0, sy):h + min(0, sy), max(0, sx):w + min(0, sx)]
    shifted[max(0, -sy):h + min(0, -sy), max(0, -sx):w + min(0, -sx)] = src
    return np.clip(mask - shifted, 0, 1)


def sky(noise, xs, ys):
    h = HEIGHT * WORK
    v = ys / h
    top = np.array([0.015, 0.01, 0.035])
    mid = np.array([0.12, 0.025, 0.04])
    low = np.array([0.55, 0.14, 0.03])
    t = v[..., None]
    col = top * (1 - t) + mid * t
    col = col + low * (smoothstep(0.45, 1.0, v) ** 2)[..., None]
    clouds = noise.fbm(xs / 260.0, ys / 90.0, 6)
    clouds = smoothstep(0.45, 0.8, clouds) * smoothstep(0.1, 0.8, v)
    col = col + clouds[..., None] * np.array([0.35, 0.09, 0.03]) * (0.3 + v[..., None])
    return col


def sphere(xs, ys, noise, cx, cy, radius):
    dx = (xs - cx) / radius
    dy = (ys - cy) / radius
    r2 = dx * dx + dy * dy
    inside = smoothstep(1.0, 0.985, np.sqrt(r2))
    nz = np.sqrt(np.clip(1 - r2, 0, 1))
    fresnel = (1 - nz) ** 3
    ang = np.arctan2(dy, dx)
    swirl = noise.fbm(np.cos(ang + 3 * np.sqrt(r2)) * 3 + 5, np.sin(ang + 3 * np.sqrt(r2)) * 3 + np.sqrt(r2) * 4, 5)
    col = np.array([0.01, 0.0, 0.02]) + swirl[..., None] * np.array([0.10, 0.02, 0.16]) * nz[..., None]
    col = col + fresnel[..., None] * np.array([0.75, 0.12, 0.08])
    # reflection of the fire below and a small window of sky light above
    lx, ly = -0.45, -0.55
    hl = np.exp(-((dx - lx) ** 2 + (dy - ly) ** 2) / 0.012)
    col = col + hl[..., None] * np.array([0.8, 0.55, 0.45]) * 0.6
    low = smoothstep(0.4, 1.0, dy) * fresnel
    col = col + low[..., None] * np.array([1.0, 0.4, 0.05]) * 0.6
    return col, inside


def build():
    noise = ValueNoise(373)
    rng = np.random.default_rng(373)
    h, w = HEIGHT * WORK, WIDTH * WORK
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    img = sky(noise, xs, ys)

    # a blood-red moon behind the dragon
    mx, my, mr = 330 * WORK, 150 * WORK, 112 * WORK
    md = np.hypot(xs - mx, ys - my) / mr
    disc = smoothstep(1.0, 0.99, md)
    limb = np.sqrt(np.clip(1 - md * md, 0, 1)) ** 0.4
    maria = noise.fbm(xs / (40.0 * WORK) + 50, ys / (40.0 * WORK) + 20, 5)
    moon = np.array([0.62, 0.22, 0.1]) * (limb * (0.75 + 0.5 * (maria - 0.5)))[..., None]
    img = img * (1 - disc[..., None]) + moon * disc[..., None]
    halo = np.exp(-np.clip(md - 1, 0, None) * 5.0) * (1 - disc)
    img = img + halo[..., None] * np.array([0.22, 0.06, 0.03])

    # embers drifting up from the fire
    sparks = Image.new('F', (w, h), 0.0)
    d = ImageDraw.Draw(sparks)
    for _ in range(170):
        x = rng.uniform(0, w)
        y = h * rng.power(1.8)
        r = rng.uniform(0.6, 2.2) * WORK
        d.ellipse([x - r, y - r * 1.6, x + r, y + r * 1.6], fill=float(rng.uniform(0.3, 1.0)))
    sparks = np.asarray(sparks, dtype=np.float64)
    sparks = np.maximum(sparks, gaussian_blur(sparks, 3 * WORK) * 3.0)
    img = img + sparks[..., None] * np.array([1.0, 0.5, 0.12])

    membrane, bones, body, front = Canvas(), Canvas(), Canvas(), Canvas()
    wing(membrane, bones, False)
    wing(membrane, bones, True)
    dragon_body(body)
    arms(front)
    membrane = membrane.mask()
    bones = bones.mask()
    body = body.mask()
    front = front.mask()

    # wings: the fire shines through the membrane, brighter at its edges
    thin = 1 - gaussian_blur(membrane, 10 * WORK)
    veins = noise.fbm(xs / 30.0, ys / 30.0, 4)
    glow = (0.25 + 0.75 * thin) * (0.7 + 0.5 * veins) * smoothstep(0.0, 0.8, ys / h + 0.3)
    wing_col = np.array([0.50, 0.08, 0.035])[None, None] * glow[..., None]
    img = img * (1 - membrane[..., None]) + wing_col * membrane[..., None]
    dark = np.array([0.02, 0.012, 0.015])
    bone_rim = rim(bones, 0, 1, 2 * WORK)
    img = img * (1 - bones[..., None]) + (dark + bone_rim[..., None] * np.array([0.8, 0.3, 0.08])) * bones[..., None]

    def solid(img, mask):
        _, shade = bevel_light(mask, 4 * WORK, light=(0.3, -0.8))
        fire_rim = gaussian_blur(rim(mask, 0.4, 1, 3 * WORK), WORK)
        moon_rim = gaussian_blur(rim(mask, -0.5, -1, 2 * WORK), WORK)
        scales = noise.fbm(xs / 5.0, ys / 5.0, 2)
        col = dark + np.clip(shade, 0, 1)[..., None] * np.array([0.22, 0.06, 0.02]) * (0.6 + 0.6 * scales)[..., None]
        col = col + fire_rim[..., None] * np.array([1.0, 0.45, 0.1]) * 1.2
        col = col + moon_rim[..., None] * np.array([0.3, 0.25, 0.45]) * 0.8
        return img * (1 - mask[..., None]) + col * mask[..., None]

    img = solid(img, body)
    # eye
    (ex, ey), = head_frame((302, 84), (-0.35, 0.94), [(22, -9)])
    eye = np.exp(-(((xs - ex * WORK) / (3.2 * WORK)) ** 2 + ((ys - ey * WORK) / (1.6 * WORK)) ** 2))
    img = img + eye[..., None] * np.array([1.0, 0.75, 0.2])
    mouth = Canvas()
    mouth.polygon(head_frame((302, 84), (-0.35, 0.94), MOUTH))
    mouth = mouth.mask()
    img = img + gaussian_blur(mouth, WORK)[..., None] * np.array([1.0, 0.45, 0.08]) * 1.2
    img = img + gaussian_blur(eye, 4 * WORK)[..., None] * np.array([0.8, 0.3, 0.05]) * 2.0

    # the dark sphere, with a shadow of light around it
    cx, cy, radius = 320 * WORK, 300 * WORK, 60 * WORK
    dist = np.hypot(xs - cx, ys - cy) / radius
    img = img * (0.35 + 0.65 * smoothstep(1.0, 1.6, dist))[..., None]
    orb, inside = sphere(xs, ys, noise, cx, cy, radius)
    img = img * (1 - inside[..., None]) + orb * inside[..., None]
    img = solid(img, front)

    # title lettering
    word = text_mask('EMBERFALL', FONT, 64 * WORK, w, h, (w // 2, int(h * 0.855)), spacing=3 * WORK)
    shadow = gaussian_blur(word, 4 * WORK)
    img = img * (1 - 0.85 * np.clip(shadow * 1.6, 0, 1))[..., None]
    img = img + gaussian_blur(word, 12 * WORK)[..., None] * np.array([0.9, 0.3, 0.05]) * 0.6
    height, shade = bevel_light(word, 2 * WORK)
    top, bottom = 0.80 * h, 0.91 * h
    g = np.clip((bottom - ys) / (bottom - top), 0, 1)[..., None]
    gold = np.array([1.0, 0.93, 0.62]) * g + np.array([0.9, 0.3, 0.04]) * (1 - g)
    letters = gold * (0.72 + 0.4 * np.clip(shade + 0.3, 0, 1))[..., None]
    letters = letters + smoothstep(0.35, 0.8, shade)[..., None] * 0.5
    letters = letters * (1 - 0.7 * smoothstep(0.5, 0.15, height))[..., None]
    img = img * (1 - word[..., None]) + letters * word[..., None]

    maker = text_mask('QUORRIN', FONT, 17 * WORK, w, h, (w // 2, int(h * 0.955)), spacing=9 * WORK)
    img = img + gaussian_blur(maker, 3 * WORK)[..., None] * np.array([0.5, 0.15, 0.02])
    img = img * (1 - maker[..., None]) + np.array([1.0, 0.78, 0.52]) * maker[..., None]

    # vignette
    u = (xs / w - 0.5) * 2
    v = (ys / h - 0.5) * 2
    img = img * (1 - 0.35 * smoothstep(0.6, 1.6, np.sqrt(u * u + v * v)))[..., None]
    return downsample(img, WORK)


def main():
    save_png(asset_path('373-title.png'), to_u8(build()))


if __name__ == '__main__':
    main()
