#!/usr/bin/python3
"""Draws every picture of "Gloamfall: Wexmoor".

Everything is drawn here from shapes, gradients and seeded noise with Pillow
(python3-pil); the titles use the DejaVu faces of fonts-dejavu-core. One dusk
palette runs through all of it: deep indigo and plum shadows, warm amber light
from the window, the fire and the candle. Shapes are drawn at four times their
size and scaled down, which gives them soft edges.

Writes, under the repository's data/: Icon.png, Texture/Logo, Texture/Menu,
Texture/Cursor, Texture/Level (the study, its objects, the panel, the banner and
the star), Texture/Particles and Texture/Credits. The study's layout,
data/Scripts/Levels/StudyLayout.lua, is edited by hand and read here: every object
is drawn at the size it gives, each find by the drawing registered under its name
with @find_drawing, and the room around the window it places. The results are
committed; the output is the same on every run.

Usage: tools/assets/draw_pictures.py [--preview FOLDER] [repository root]
  --preview FOLDER also writes study_composite.png (the room with every object
  placed by the layout, the chest open and the panel below) and the pictures
  enlarged for a look.
"""
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

from lua_table import LuaTableError, read_global_table

S = 4  # shapes are drawn this many times larger, then scaled down
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# The dusk palette.
INDIGO = (28, 24, 52)
PLUM = (70, 44, 72)
MAUVE = (120, 78, 102)
ROSE = (196, 112, 106)
AMBER = (246, 170, 86)
GOLD = (226, 184, 102)
BRASS = (190, 148, 78)
DEEP_BRASS = (120, 86, 44)
WOOD_DARK = (52, 32, 28)
WOOD = (92, 58, 40)
WOOD_LIGHT = (140, 94, 60)
CREAM = (236, 222, 196)
PARCHMENT = (232, 214, 174)


# ---------------------------------------------------------------- helpers

def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def with_alpha(c, a=255):
    return tuple(c[:3]) + (a,)


def gradient(size, stops, horizontal=False):
    """An RGBA picture graded through stops [(t, colour), ...] from top (or left)."""
    w, h = size
    n = w if horizontal else h
    data = []
    for i in range(n):
        t = i / max(1, n - 1)
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t0 <= t <= t1:
                f = 0 if t1 == t0 else (t - t0) / (t1 - t0)
                # smoothstep: no visible bands at the stops
                f = f * f * (3 - 2 * f)
                data.append(with_alpha(mix(c0, c1, f), 255 if len(c0) < 4 else int(lerp(c0[3], c1[3], f))))
                break
        else:
            data.append(with_alpha(stops[-1][1]))
    strip = Image.new("RGBA", (n, 1) if horizontal else (1, n))
    strip.putdata(data)
    return strip.resize(size, Image.BILINEAR)


def noise(size, cell, seed, lo=0, hi=255):
    """Smooth value noise (L) with features about `cell` pixels apart."""
    w, h = size
    rng = random.Random(seed)
    gw, gh = max(2, w // cell + 2), max(2, h // cell + 2)
    small = Image.new("L", (gw, gh))
    small.putdata([rng.randint(lo, hi) for _ in range(gw * gh)])
    big = small.resize((gw * cell, gh * cell), Image.BICUBIC)
    return big.crop((cell // 2, cell // 2, cell // 2 + w, cell // 2 + h))


_RADIAL = None


def radial(size):
    """A soft round mask the size of the box: 255 in the centre, falling to 0 about 0.7 of
    the way to the box's edge, so a glow fades out well inside its box."""
    global _RADIAL
    if _RADIAL is None:
        g = Image.radial_gradient("L")  # 0 in the centre, 180 at radius 128, 255 in the corners
        _RADIAL = g.point(lambda v: max(0, 255 - int(v * 255 / 128)) if v < 128 else 0)
        _RADIAL = _RADIAL.point(lambda v: int(255 * (v / 255) ** 1.6))
    return _RADIAL.resize(size, Image.BILINEAR)


def glow(img, centre, radii, colour, strength=1.0):
    """Adds a soft coloured light, composited over img (RGBA)."""
    cx, cy = centre
    rx, ry = radii
    mask = radial((int(2 * rx), int(2 * ry)))
    if strength != 1.0:
        mask = mask.point(lambda v: int(min(255, v * strength)))
    layer = Image.new("RGBA", img.size, with_alpha(colour, 0))
    alpha = Image.new("L", img.size, 0)
    alpha.paste(mask, (int(cx - rx), int(cy - ry)))
    layer.putalpha(alpha)
    return Image.alpha_composite(img, layer)


def add_light(img, centre, radii, colour, strength=1.0):
    """Brightens img additively with a soft coloured light (for fire and lamps)."""
    cx, cy = centre
    rx, ry = radii
    mask = radial((int(2 * rx), int(2 * ry)))
    alpha = Image.new("L", img.size, 0)
    alpha.paste(mask, (int(cx - rx), int(cy - ry)))
    alpha = alpha.point(lambda v: int(v * strength))
    light = Image.merge("RGB", [alpha.point(lambda v, k=k: v * k // 255) for k in colour[:3]])
    rgb = ImageChops.add(img.convert("RGB"), light)
    out = rgb.convert("RGBA")
    out.putalpha(img.getchannel("A"))
    return out


def shade(img, amount, mask=None):
    """Darkens img (where mask allows) towards indigo by amount 0..1."""
    dark = Image.new("RGBA", img.size, with_alpha(INDIGO))
    m = Image.new("L", img.size, int(255 * amount)) if mask is None else mask.point(lambda v: int(v * amount))
    out = Image.composite(dark, img, m)
    out.putalpha(img.getchannel("A"))
    return out


def tint_noise(img, seed, cell, amount):
    """Gives a flat surface a soft mottled texture."""
    n = noise(img.size, cell, seed)
    light = Image.new("RGBA", img.size, (255, 240, 220, 255))
    dark = Image.new("RGBA", img.size, (0, 0, 0, 255))
    up = n.point(lambda v: int(max(0, v - 128) * amount * 2))
    down = n.point(lambda v: int(max(0, 128 - v) * amount * 2))
    out = Image.composite(light, img, up)
    out = Image.composite(dark, out, down)
    out.putalpha(img.getchannel("A"))
    return out


class Big:
    """A picture drawn S times larger; `done()` scales it down to its size."""

    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * S, h * S), bg)
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def s(v):
        return [x * S for x in v] if isinstance(v, (list, tuple)) else v * S

    def poly(self, pts, fill, outline=None, width=1):
        self.d.polygon([(x * S, y * S) for x, y in pts], fill=fill)
        if outline:
            self.d.line([(x * S, y * S) for x, y in pts + [pts[0]]], fill=outline, width=int(width * S),
                        joint="curve")

    def ellipse(self, box, fill=None, outline=None, width=1):
        self.d.ellipse(self.s(list(box)), fill=fill, outline=outline, width=int(width * S))

    def rect(self, box, fill=None, outline=None, width=1, radius=0):
        self.d.rounded_rectangle(self.s(list(box)), radius=radius * S, fill=fill, outline=outline,
                                 width=int(width * S))

    def line(self, pts, fill, width=1):
        self.d.line([(x * S, y * S) for x, y in pts], fill=fill, width=max(1, int(width * S)), joint="curve")

    def arc(self, box, start, end, fill, width=1):
        self.d.arc(self.s(list(box)), start, end, fill=fill, width=int(width * S))

    def paste_layer(self, layer, box_mask_fn):
        """Composites a full-size RGBA layer through a mask drawn by box_mask_fn(ImageDraw)."""
        m = Image.new("L", self.img.size, 0)
        box_mask_fn(ImageDraw.Draw(m))
        layer = layer.copy()
        layer.putalpha(ImageChops.multiply(layer.getchannel("A"), m))
        self.img = Image.alpha_composite(self.img, layer)
        self.d = ImageDraw.Draw(self.img)

    def done(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def big_gradient(w, h, stops, horizontal=False):
    return gradient((w * S, h * S), stops, horizontal)


def font(name, px):
    return ImageFont.truetype(DEJAVU + name, px)


def text_layer(size, xy, text, fnt, fill, anchor="mm", stroke=0, stroke_fill=None, spacing=0):
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    if spacing:
        # letter-spaced line, centred on xy
        widths = [fnt.getlength(ch) for ch in text]
        total = sum(widths) + spacing * (len(text) - 1)
        x = xy[0] - total / 2
        for ch, w in zip(text, widths):
            d.text((x, xy[1]), ch, font=fnt, fill=fill, anchor="lm", stroke_width=stroke, stroke_fill=stroke_fill)
            x += w + spacing
    else:
        d.text(xy, text, font=fnt, fill=fill, anchor=anchor, stroke_width=stroke, stroke_fill=stroke_fill)
    return layer


def soft_shadow(layer, offset, radius, opacity):
    a = layer.getchannel("A").filter(ImageFilter.GaussianBlur(radius))
    a = a.point(lambda v: int(v * opacity))
    sh = Image.new("RGBA", layer.size, (10, 6, 20, 0))
    sh.putalpha(ImageChops.offset(a, *offset))
    return sh


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def gradient_fill(big, stops, mask_fn, horizontal=False):
    layer = big_gradient(big.w, big.h, stops, horizontal)
    big.paste_layer(layer, mask_fn)


# ---------------------------------------------------------------- sky and moor

def dusk_sky(w, h, horizon, seed):
    sky = gradient((w, h), [(0.0, (18, 16, 44)), (0.35, (52, 36, 84)), (0.62, (128, 70, 104)),
                            (0.82, (214, 124, 96)), (1.0, (246, 186, 120))])
    sky = sky.resize((w, horizon), Image.BILINEAR) if horizon != h else sky
    out = Image.new("RGBA", (w, h), (0, 0, 0, 255))
    out.paste(sky, (0, 0))
    # a few faint stars in the upper sky
    rng = random.Random(seed)
    d = ImageDraw.Draw(out)
    for _ in range(int(w * horizon / 5000)):
        x, y = rng.uniform(0, w), rng.uniform(0, horizon * 0.45)
        b = rng.randint(120, 220)
        r = rng.choice([0.6, 0.8, 1.0, 1.3])
        d.ellipse([x - r, y - r, x + r, y + r], fill=(b, b, min(255, b + 20), 255))
    # long soft clouds lit from below
    clouds = noise((w, horizon), 90, seed + 1)
    streaks = clouds.resize((w, max(1, horizon // 4)), Image.BILINEAR).resize((w, horizon), Image.BICUBIC)
    band = gradient((w, horizon), [(0, (0, 0, 0)), (0.45, (0, 0, 0)), (0.7, (255, 255, 255)),
                                   (0.9, (255, 255, 255)), (1, (0, 0, 0))]).convert("L")
    cmask = ImageChops.multiply(streaks.point(lambda v: max(0, v - 120) * 2), band)
    cloud_col = Image.new("RGBA", (w, horizon), (236, 150, 132, 255))
    top = out.crop((0, 0, w, horizon))
    top = Image.composite(cloud_col, top, cmask.point(lambda v: int(v * 0.45)))
    out.paste(top, (0, 0))
    return out


def hill_polygon(w, base, amp, seed, step=8, waves=3):
    rng = random.Random(seed)
    phases = [rng.uniform(0, 6.28) for _ in range(waves)]
    freqs = [rng.uniform(0.6, 1.4) * (i + 1) for i in range(waves)]
    pts = []
    for x in range(0, w + step, step):
        y = base
        for i in range(waves):
            y -= amp / (i + 1) * math.sin(x / w * math.pi * freqs[i] + phases[i])
        pts.append((x, y))
    return pts


# ---------------------------------------------------------------- menu

def draw_menu_background():
    W, H = 1024, 768
    img = dusk_sky(W, H, 560, seed=11)
    img = glow(img, (700, 560), (520, 200), (255, 190, 120), 0.55)
    # the moon, low and pale
    img = glow(img, (210, 140), (90, 90), (255, 230, 200), 0.35)
    big = Image.new("RGBA", (W * 2, H * 2), (0, 0, 0, 0))
    bd = ImageDraw.Draw(big)
    bd.ellipse([2 * 186, 2 * 116, 2 * 234, 2 * 164], fill=(250, 232, 206, 255))
    bd.ellipse([2 * 198, 2 * 110, 2 * 246, 2 * 158], fill=(0, 0, 0, 0))
    img = Image.alpha_composite(img, big.resize((W, H), Image.LANCZOS))
    # the moor in layers, paler with distance
    layers = [
        (520, 26, 21, (96, 62, 96)),
        (560, 34, 22, (66, 42, 74)),
        (610, 40, 23, (42, 28, 54)),
        (680, 30, 24, (26, 18, 38)),
    ]
    for i, (base, amp, seed, col) in enumerate(layers):
        pts = hill_polygon(W, base, amp, seed)
        big = Big(W, H)
        big.poly(pts + [(W, H), (0, H)], fill=with_alpha(col))
        layer = big.done()
        if i < 2:
            # mist lying in the hollows behind
            mist = gradient((W, H), [(0, (200, 150, 160, 0)), ((base - 30) / H, (200, 150, 160, 0)),
                                     (base / H, (214, 160, 170, 90)), ((base + 60) / H, (200, 150, 160, 0)),
                                     (1, (200, 150, 160, 0))])
            img = Image.alpha_composite(img, mist)
        img = Image.alpha_composite(img, layer)
        if i == 1:
            img = draw_manor(img, 690, 584)
    # mist over the front
    mist = gradient((W, H), [(0, (180, 130, 150, 0)), (0.78, (180, 130, 150, 0)), (0.86, (170, 120, 150, 60)),
                             (1, (30, 20, 40, 0))])
    img = Image.alpha_composite(img, mist)
    # a dark vignette that keeps the eye in the middle
    vign = radial((int(W * 1.5), int(H * 1.5))).resize((W, H), Image.BILINEAR, box=None)
    dark = Image.new("RGBA", (W, H), (8, 6, 18, 255))
    img = Image.composite(img, dark, vign.point(lambda v: int(110 + v * 145 / 255)))
    return img.convert("RGB")


def draw_manor(img, x0, ground):
    """The manor of Wexmoor: a dark silhouette with a few warm windows."""
    W, H = img.size
    big = Big(W, H)
    col = (20, 14, 30, 255)
    # main house, two wings, roofs, chimneys, a tower
    big.rect((x0, ground - 70, x0 + 170, ground + 30), fill=col)
    big.poly([(x0 - 6, ground - 70), (x0 + 85, ground - 112), (x0 + 176, ground - 70)], fill=col)
    big.rect((x0 - 60, ground - 46, x0 + 4, ground + 30), fill=col)
    big.poly([(x0 - 64, ground - 46), (x0 - 28, ground - 74), (x0 + 8, ground - 46)], fill=col)
    big.rect((x0 + 166, ground - 52, x0 + 236, ground + 30), fill=col)
    big.poly([(x0 + 162, ground - 52), (x0 + 200, ground - 80), (x0 + 240, ground - 52)], fill=col)
    big.rect((x0 + 120, ground - 142, x0 + 150, ground - 60), fill=col)
    big.poly([(x0 + 114, ground - 142), (x0 + 135, ground - 178), (x0 + 156, ground - 142)], fill=col)
    for cx in (x0 + 30, x0 + 60, x0 + 210):
        big.rect((cx, ground - 118 if cx < x0 + 100 else ground - 92, cx + 9, ground - 50), fill=col)
    # bare trees beside it
    rng = random.Random(5)
    for tx, th in ((x0 - 90, 64), (x0 + 262, 90)):
        def branch(x, y, ang, length, width, depth):
            x2 = x + length * math.cos(ang)
            y2 = y - length * math.sin(ang)
            big.line([(x, y), (x2, y2)], fill=col, width=width)
            if depth > 0:
                for da in (-0.5, 0.45):
                    branch(x2, y2, ang + da + rng.uniform(-0.15, 0.15), length * 0.68, max(0.6, width * 0.6),
                           depth - 1)
        branch(tx, ground + 6, math.pi / 2, th * 0.45, 4, 4)
    layer = big.done()
    img = Image.alpha_composite(img, layer)
    # lit windows with a warm halo
    d = ImageDraw.Draw(img)
    lit = [(x0 + 20, ground - 50), (x0 + 48, ground - 50), (x0 + 112, ground - 24), (x0 + 140, ground - 50),
           (x0 + 131, ground - 120), (x0 - 36, ground - 28), (x0 + 196, ground - 30)]
    for wx, wy in lit:
        img = glow(img, (wx + 3, wy + 5), (14, 14), (255, 180, 90), 0.6)
    d = ImageDraw.Draw(img)
    for wx, wy in lit:
        d.rectangle([wx, wy, wx + 6, wy + 10], fill=(255, 196, 112, 255))
        d.line([wx, wy + 5, wx + 6, wy + 5], fill=(150, 90, 50, 255))
    return img


def plaque(w, h, body, edge, light, pressed=False, glow_col=None):
    """A blank bevelled plaque (buttons, fields)."""
    big = Big(w, h)
    r = h * 0.32
    inset = 3
    if glow_col:
        g = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        g = glow(g, (w / 2, h / 2), (w * 0.55, h * 0.62), glow_col, 0.9)
        big.img = Image.alpha_composite(big.img, g.resize(big.img.size, Image.BILINEAR))
        big.d = ImageDraw.Draw(big.img)
    big.rect((inset, inset, w - inset, h - inset), fill=with_alpha(edge), radius=r)
    stops = [(0, mix(body, light, 0.55)), (0.45, body), (1, mix(body, INDIGO, 0.45))]
    if pressed:
        stops = [(0, mix(body, INDIGO, 0.5)), (0.6, body), (1, mix(body, light, 0.25))]
    layer = big_gradient(w, h, stops)
    layer = tint_noise(layer, 7, 24 * S, 0.10)

    def m(d):
        d.rounded_rectangle([(inset + 3) * S, (inset + 3) * S, (w - inset - 3) * S, (h - inset - 3) * S],
                            radius=(r - 3) * S, fill=255)
    big.paste_layer(layer, m)
    # a thin inner line
    big.rect((inset + 6, inset + 6, w - inset - 6, h - inset - 6), outline=with_alpha(mix(edge, light, 0.5), 140),
             width=1.2, radius=r - 6)
    # corner studs
    for cx in (inset + 14, w - inset - 14):
        big.ellipse((cx - 3, h / 2 - 3, cx + 3, h / 2 + 3), fill=with_alpha(mix(GOLD, light, 0.3)),
                    outline=with_alpha(DEEP_BRASS), width=0.8)
    return big.done()


def draw_buttons(w=280, h=64):
    body = (96, 52, 62)
    edge = (178, 138, 76)
    up = plaque(w, h, body, edge, (176, 120, 120))
    over = plaque(w, h, (128, 70, 74), (230, 186, 104), (220, 150, 130), glow_col=(255, 190, 110))
    down = plaque(w, h, (80, 42, 54), (160, 120, 64), (150, 100, 100), pressed=True)
    # the pressed plaque sits a pixel lower
    down = ImageChops.offset(down, 0, 1)
    return up, over, down


def draw_dialog():
    w, h = 640, 520
    big = Big(w, h)
    # dark wooden frame
    frame = big_gradient(w, h, [(0, (96, 60, 44)), (0.5, (70, 42, 34)), (1, (50, 30, 28))])
    frame = wood_grain(frame, 3, 0.14)
    big.paste_layer(frame, lambda d: d.rounded_rectangle([4 * S, 4 * S, (w - 4) * S, (h - 4) * S],
                                                          radius=26 * S, fill=255))
    # parchment board inside, darkened at its edges
    paper = big_gradient(w, h, [(0, (226, 204, 166)), (1, (204, 176, 134))])
    paper = tint_noise(paper, 4, 40 * S, 0.05)
    vign = radial((int(w * S * 1.25), int(h * S * 1.25))).crop(
        (int(w * S * 0.125), int(h * S * 0.125), int(w * S * 1.125), int(h * S * 1.125)))
    paper = Image.composite(paper, Image.new("RGBA", paper.size, (150, 110, 80, 255)),
                            vign.point(lambda v: int(140 + v * 115 / 255)))
    big.paste_layer(paper, lambda d: d.rounded_rectangle([22 * S, 22 * S, (w - 22) * S, (h - 22) * S],
                                                          radius=14 * S, fill=255))
    big.rect((14, 14, w - 14, h - 14), outline=with_alpha(GOLD, 200), width=2, radius=20)
    big.rect((28, 28, w - 28, h - 28), outline=with_alpha((140, 100, 64), 150), width=1.2, radius=10)
    # small brass corner pieces
    for cx, cy in ((26, 26), (w - 26, 26), (26, h - 26), (w - 26, h - 26)):
        big.poly([(cx - 9, cy), (cx, cy - 9), (cx + 9, cy), (cx, cy + 9)], fill=with_alpha(BRASS),
                 outline=with_alpha(DEEP_BRASS), width=1)
    return big.done()


def draw_field():
    w, h = 400, 48
    big = Big(w, h)
    big.rect((1, 1, w - 1, h - 1), fill=(150, 110, 70, 255), radius=10)
    inner = big_gradient(w, h, [(0, (34, 24, 38)), (0.3, (52, 38, 52)), (1, (64, 48, 60))])
    big.paste_layer(inner, lambda d: d.rounded_rectangle([3 * S, 3 * S, (w - 3) * S, (h - 3) * S],
                                                          radius=8 * S, fill=255))
    img = big.done()
    # a little see-through, so the board shows
    a = img.getchannel("A").point(lambda v: int(v * 0.92))
    img.putalpha(a)
    return img


# ---------------------------------------------------------------- logos

def draw_game_logo():
    w, h = 420, 150
    title_font = font("DejaVuSerif-Bold.ttf", 74)
    sub_font = font("DejaVuSerif.ttf", 26)
    title = text_layer((w, h), (w / 2, 56), "Gloamfall", title_font, (255, 255, 255, 255))
    grad = gradient((w, h), [(0, (255, 236, 178)), (0.25, (244, 196, 112)), (0.45, (206, 128, 72)),
                             (0.6, (150, 80, 70)), (1, (120, 60, 70))])
    fill = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    fill.paste(grad, (0, 0), title.getchannel("A"))
    outline = text_layer((w, h), (w / 2, 56), "Gloamfall", title_font, (40, 20, 36, 255), stroke=3,
                         stroke_fill=(40, 20, 36, 255))
    sub = text_layer((w, h), (w / 2, 122), "WEXMOOR", sub_font, (238, 214, 190, 255), spacing=9)
    sub_out = text_layer((w, h), (w / 2, 122), "WEXMOOR", sub_font, (40, 20, 36, 230), spacing=9, stroke=2,
                         stroke_fill=(40, 20, 36, 230))
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img = Image.alpha_composite(img, soft_shadow(outline, (2, 4), 4, 0.7))
    img = Image.alpha_composite(img, outline)
    img = Image.alpha_composite(img, fill)
    # flourishes either side of the sub-title
    big = Big(w, h)
    for side in (-1, 1):
        x1 = w / 2 + side * 92
        x2 = w / 2 + side * 176
        big.line([(x1, 122), (x2, 122)], fill=(40, 20, 36, 200), width=3.5)
        big.line([(x1, 122), (x2, 122)], fill=with_alpha(GOLD, 230), width=1.6)
        big.poly([(x2 + side * 8, 122), (x2, 118), (x2 - side * 4, 122), (x2, 126)], fill=with_alpha(GOLD))
    img = Image.alpha_composite(img, big.done())
    img = Image.alpha_composite(img, sub_out)
    img = Image.alpha_composite(img, sub)
    # A clear band under the lettering: the credits set their first heading 80 pixels above
    # the logo's lower edge, and the band keeps it as far below the sub-title as the
    # sections lie apart.
    padded = Image.new("RGBA", (w, h + LOGO_BAND), (0, 0, 0, 0))
    padded.paste(img, (0, 0))
    return padded


# The game logo's clear band under its lettering (see draw_game_logo).
LOGO_BAND = 40


def draw_karvo_logo():
    w, h = 240, 110
    big = Big(w, h)
    # a dark badge of its own, so the mark reads on the dusk menu and the light parchment
    big.rect((3, 7, w - 3, h - 7), fill=(26, 16, 34, 255), radius=22)
    badge = big_gradient(w, h, [(0, (66, 44, 80)), (0.55, (44, 28, 58)), (1, (30, 18, 40))])
    big.paste_layer(badge, lambda d: d.rounded_rectangle([5 * S, 9 * S, (w - 5) * S, (h - 9) * S], radius=20 * S,
                                                         fill=255))
    big.rect((5, 9, w - 5, h - 9), outline=with_alpha(GOLD), width=2, radius=20)
    big.rect((10, 14, w - 10, h - 14), outline=with_alpha(GOLD, 90), width=1, radius=16)
    # emblem: a crescent moon over a crow's-wing chevron in a ring
    cx, cy, r = 54, 55, 33
    big.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(36, 22, 48, 255), outline=with_alpha(GOLD), width=2.5)
    big.ellipse((cx - 18, cy - 22, cx + 12, cy + 8), fill=(246, 214, 150, 255))
    big.ellipse((cx - 10, cy - 27, cx + 18, cy + 1), fill=(36, 22, 48, 255))
    big.poly([(cx - 23, cy + 18), (cx, cy + 3), (cx + 23, cy + 18), (cx, cy + 11)], fill=with_alpha(ROSE))
    img = big.done()
    t = text_layer((w, h), (157, 47), "KARVO", font("DejaVuSerif-Bold.ttf", 29), (246, 222, 176, 255))
    t2 = text_layer((w, h), (157, 77), "GAME STUDIOS", font("DejaVuSans-Bold.ttf", 12), (222, 180, 158, 255),
                    spacing=2)
    img = Image.alpha_composite(img, soft_shadow(t, (1, 2), 2, 0.8))
    img = Image.alpha_composite(img, t)
    img = Image.alpha_composite(img, t2)
    return img


def draw_ce_tag():
    w, h = 140, 44
    big = Big(w, h)
    big.poly([(2, 6), (w - 2, 6), (w - 12, h / 2), (w - 2, h - 6), (2, h - 6), (12, h / 2)],
             fill=(120, 36, 48, 255), outline=with_alpha(GOLD), width=1.5)
    img = big.done()
    t = text_layer((w, h), (w / 2, h / 2 - 6), "Collector's", font("DejaVuSerif-Bold.ttf", 12),
                   (250, 226, 170, 255))
    t2 = text_layer((w, h), (w / 2, h / 2 + 7), "Edition", font("DejaVuSerif-Bold.ttf", 12), (250, 226, 170, 255))
    img = Image.alpha_composite(img, t)
    return Image.alpha_composite(img, t2)


def draw_icon():
    w = h = 64
    big = Big(w, h)
    big.rect((1, 1, 63, 63), fill=(40, 28, 58, 255), radius=12)
    g = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    g = glow(g, (32, 38), (26, 26), (255, 180, 90), 1.0)
    big.img = Image.alpha_composite(big.img, g.resize(big.img.size, Image.BILINEAR))
    big.d = ImageDraw.Draw(big.img)
    # a lantern: ring, cap, glass with a flame, base
    big.arc((25, 4, 39, 18), 180, 360, fill=with_alpha(GOLD), width=2.5)
    big.poly([(20, 18), (44, 18), (40, 13), (24, 13)], fill=with_alpha(BRASS))
    big.rect((21, 18, 43, 50), fill=(255, 214, 140, 235), outline=with_alpha(DEEP_BRASS), width=2.5, radius=3)
    big.ellipse((28, 26, 36, 44), fill=(255, 150, 60, 255))
    big.ellipse((30, 32, 34, 43), fill=(255, 244, 200, 255))
    big.line([(32, 18), (32, 50)], fill=with_alpha(DEEP_BRASS, 160), width=1)
    big.rect((18, 50, 46, 56), fill=with_alpha(BRASS), radius=2)
    return big.done()


# ---------------------------------------------------------------- cursors

def draw_cursors():
    sheet = Image.new("RGBA", (128, 96), (0, 0, 0, 0))
    ink = (36, 22, 30, 255)
    # arrow, tip at 1,1
    big = Big(32, 32)
    arrow = [(1, 1), (1, 23), (6.5, 18), (10.5, 27), (14, 25.5), (10, 17), (17.5, 17)]
    big.poly(arrow, fill=(246, 230, 200, 255), outline=ink, width=1.6)
    big.line([(2.5, 4), (2.5, 18)], fill=(255, 255, 255, 200), width=1)
    sheet.paste(big.done(), (0, 0))
    # hand, fingertip at 11,1; the fingertip stays on the hot spot while the curled
    # fingers tap
    for f in range(4):
        dy = [0, 1, 2, 1][f]
        big = Big(32, 32)
        skin = (246, 222, 190, 255)
        big.rect((8, 1, 14, 18), fill=skin, outline=ink, width=1.4, radius=3)
        for i, fx in enumerate((14, 18.5, 23)):
            big.rect((fx, 10 + i * 0.5 + dy * (0.5 + 0.25 * i), fx + 5, 19 + dy * 0.5), fill=skin, outline=ink,
                     width=1.4, radius=2.5)
        big.rect((5, 14, 27, 30), fill=skin, outline=ink, width=1.4, radius=6)
        big.rect((9, 14 + dy * 0.5, 26, 21), fill=skin)
        big.rect((8.5, 4, 13.5, 17), fill=skin)
        big.line([(3, 17), (8, 21)], fill=ink, width=1.4)
        sheet.paste(big.done(), (f * 32, 32))
    # magnifier, centre of the glass at 13,13; the glint turns round the rim
    for f in range(4):
        big = Big(32, 32)
        big.line([(20, 20), (29, 29)], fill=(92, 56, 38, 255), width=5)
        big.line([(20, 20), (29, 29)], fill=(150, 96, 58, 255), width=2.5)
        big.ellipse((3, 3, 23, 23), fill=(190, 214, 236, 110), outline=with_alpha(BRASS), width=2.6)
        big.ellipse((3, 3, 23, 23), outline=ink, width=0.8)
        a = math.radians(-135 + f * 25)
        gx, gy = 13 + 6 * math.cos(a), 13 + 6 * math.sin(a)
        big.ellipse((gx - 2, gy - 2, gx + 2, gy + 2), fill=(255, 255, 255, 230))
        big.arc((6, 6, 20, 20), 200 + f * 25, 240 + f * 25, fill=(255, 255, 255, 170), width=1.2)
        sheet.paste(big.done(), (f * 32, 64))
    return sheet


# ---------------------------------------------------------------- the study

ROOM_W, ROOM_H = 1024, 600
FLOOR_Y = 440

LAYOUT_FILE = os.path.join("data", "Scripts", "Levels", "StudyLayout.lua")
# Where each object lies in the room (top-left, size), by name, and the finds in the
# panel's order; both set from the layout file by read_layout before anything is drawn.
LAYOUT = {}
FINDS = []
DESK_TOP = 372
WINDOW = (0, 0, 0, 0)  # the window's glass, arch included

# The drawing of each find, by its name in the layout: a function of the picture's size.
FIND_DRAWINGS = {}


def find_drawing(name):
    """Registers the decorated function (w, h) -> picture as the drawing of the find."""
    def register(draw):
        FIND_DRAWINGS[name] = draw
        return draw
    return register


def box(entry, what):
    try:
        return tuple(int(entry[k]) for k in ("x", "y", "w", "h"))
    except (KeyError, TypeError, ValueError):
        raise LuaTableError("%s: %s needs whole numbers x, y, w and h" % (LAYOUT_FILE, what))


def read_layout(root):
    """Fills LAYOUT, FINDS and WINDOW from the hand-edited layout under root."""
    global WINDOW
    layout = read_global_table(os.path.join(root, LAYOUT_FILE), "StudyLayout")
    LAYOUT.clear()
    del FINDS[:]
    for entry in layout.get("finds", []):
        name = entry.get("name") if isinstance(entry, dict) else None
        if not isinstance(name, str) or not name:
            raise LuaTableError("%s: every find needs a name" % LAYOUT_FILE)
        if name in LAYOUT:
            raise LuaTableError("%s: %s is listed twice" % (LAYOUT_FILE, name))
        if name not in FIND_DRAWINGS:
            raise LuaTableError("%s: the find %s has no drawing: add a function (w, h) -> picture "
                                "decorated with @find_drawing(\"%s\") to %s" % (LAYOUT_FILE, name, name,
                                                                                 os.path.basename(__file__)))
        LAYOUT[name] = box(entry, name)
        FINDS.append(name)
    for name in ("key", "chest", "candle"):
        if name not in layout:
            raise LuaTableError("%s: no place for the %s" % (LAYOUT_FILE, name))
        LAYOUT[name] = box(layout[name], name)
    WINDOW = box(layout.get("window", {}), "window")


def draw_study():
    W, H = ROOM_W, ROOM_H
    # wall: plum, lighter towards the window's light
    img = gradient((W, H), [(0, (46, 30, 52)), (0.5, (78, 52, 70)), (FLOOR_Y / H, (70, 46, 60)),
                            (1, (40, 26, 36))])
    img = tint_noise(img, 21, 60, 0.06)
    # wallpaper: faint vertical stripes with small diamonds
    big = Big(W, FLOOR_Y)
    for x in range(0, W, 32):
        big.line([(x, 0), (x, 320)], fill=(110, 74, 94, 40), width=2)
        for y in range(16, 320, 40):
            big.poly([(x + 16, y - 4), (x + 20, y), (x + 16, y + 4), (x + 12, y)], fill=(120, 84, 100, 36))
    img.paste(Image.alpha_composite(img.crop((0, 0, W, FLOOR_Y)), big.done()), (0, 0))
    # the wainscot, a dado rail and panels
    d = ImageDraw.Draw(img)
    wains = gradient((W, 120), [(0, (74, 46, 40)), (1, (54, 34, 32))])
    wains = tint_noise(wains, 22, 14, 0.1)
    img.paste(wains, (0, 320))
    big = Big(W, 130)
    big.rect((0, 0, W, 6), fill=(110, 74, 52, 255))
    big.line([(0, 6.5), (W, 6.5)], fill=(30, 18, 20, 200), width=1.5)
    for x in range(14, W, 118):
        big.rect((x, 20, x + 100, 108), outline=(36, 22, 24, 200), width=1.5, radius=3)
        big.line([(x + 1.5, 108.5), (x + 100, 108.5)], fill=(120, 82, 60, 120), width=1)
    big.rect((0, 114, W, 122), fill=(44, 28, 26, 255))
    layer = big.done()
    img.paste(Image.alpha_composite(img.crop((0, 316, W, 446)), layer), (0, 316))
    # floor: planks in perspective
    floor = gradient((W, H - FLOOR_Y), [(0, (58, 38, 34)), (1, (84, 54, 40))])
    floor = tint_noise(floor, 23, 30, 0.08)
    big = Big(W, H - FLOOR_Y)
    fh = H - FLOOR_Y
    for i in range(-14, 30):
        xt = 512 + i * 44
        xb = 512 + i * 82
        big.line([(xt, 0), (xb, fh)], fill=(34, 22, 22, 150), width=1.2)
    for j, y in enumerate((14, 36, 66, 104, 150)):
        big.line([(0, y), (W, y)], fill=(34, 22, 22, 90), width=1)
    floor = Image.alpha_composite(floor, big.done())
    img.paste(floor, (0, FLOOR_Y))

    img = draw_window(img)
    img = draw_shelves(img)
    img = draw_fireplace(img)
    img = draw_rug(img)
    img = draw_desk(img)

    # light: the window's dusk glow across the room, the fire, the candle
    img = glow(img, (180, 190), (300, 260), (255, 170, 120), 0.25)
    img = glow(img, (300, 520), (260, 70), (255, 170, 120), 0.22)
    img = add_light(img, (840, 420), (260, 200), (150, 70, 20), 0.9)
    img = add_light(img, (374, 300), (150, 130), (110, 70, 30), 0.9)
    # the room's corners fall into shadow
    vign = radial((int(W * 1.6), int(H * 1.7))).crop(
        (int(W * 0.3), int(H * 0.35), int(W * 1.3), int(H * 1.35)))
    dark = Image.new("RGBA", (W, H), (14, 8, 22, 255))
    img = Image.composite(img, dark, vign.point(lambda v: int(90 + v * 165 / 255)))
    img = draw_fire(img)
    # a faint shaft of evening light from the window to the floor, dust hanging in it
    shaft = Image.new("L", (W * S, H * S), 0)
    ImageDraw.Draw(shaft).polygon([(110 * S, 160 * S), (290 * S, 120 * S), (470 * S, 600 * S), (190 * S, 600 * S)],
                                  fill=255)
    shaft = shaft.resize((W, H), Image.LANCZOS).filter(ImageFilter.GaussianBlur(24))
    fade = gradient((W, H), [(0, (255, 255, 255)), (0.55, (160, 160, 160)), (1, (40, 40, 40))]).convert("L")
    shaft = ImageChops.multiply(shaft, fade).point(lambda v: int(v * 0.16))
    beam = Image.new("RGBA", (W, H), (255, 190, 140, 255))
    beam.putalpha(shaft)
    img = Image.alpha_composite(img, beam)
    rng = random.Random(31)
    motes = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(motes)
    for _ in range(34):
        v = rng.uniform(0.15, 0.95)
        u = rng.uniform(0.1, 0.9)
        y = 160 + v * 400
        x = lerp(lerp(110, 190, v), lerp(290, 470, v), u)
        r = rng.uniform(0.5, 1.0)
        d.ellipse([x - r, y - r, x + r, y + r], fill=(255, 226, 190, rng.randint(70, 150)))
    img = Image.alpha_composite(img, motes)
    return img.convert("RGB")


def draw_window(img):
    W, H = img.size
    x0, y0 = WINDOW[:2]
    x1, y1 = x0 + WINDOW[2], y0 + WINDOW[3]
    # the view: dusk sky over the moor
    view = dusk_sky(x1 - x0, y1 - y0, y1 - y0, seed=41)
    view = glow(view, ((x1 - x0) * 0.6, y1 - y0), (200, 90), (255, 200, 130), 0.7)
    for i, (base, amp, seed, col) in enumerate([(210, 14, 42, (92, 56, 88)), (240, 16, 43, (52, 34, 60))]):
        big = Big(x1 - x0, y1 - y0)
        big.poly(hill_polygon(x1 - x0, base, amp, seed, step=4) + [(x1 - x0, y1 - y0), (0, y1 - y0)],
                 fill=with_alpha(col))
        view = Image.alpha_composite(view, big.done())
    mask = Image.new("L", (W * S, H * S), 0)
    md = ImageDraw.Draw(mask)
    md.rectangle([x0 * S, 130 * S, x1 * S, y1 * S], fill=255)
    md.ellipse([x0 * S, y0 * S, x1 * S, (y0 + 2 * (130 - y0) + 40) * S], fill=255)
    md.rectangle([x0 * S, 150 * S, x1 * S, y1 * S], fill=255)
    mask = mask.resize((W, H), Image.LANCZOS)
    full = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    full.paste(view, (x0, y0))
    # a wide soft halo of evening light round the window first
    img = glow(img, ((x0 + x1) / 2, 180), (200, 220), (220, 130, 110), 0.5)
    frame_mask = mask.filter(ImageFilter.MaxFilter(17))
    frame = Image.new("RGBA", (W, H), (62, 38, 34, 255))
    img = Image.composite(frame, img, frame_mask)
    img = Image.composite(full, img, mask)
    # glazing bars and the frame's inner edge
    big = Big(W, H)
    bar = (56, 34, 32, 255)
    cx = (x0 + x1) / 2
    big.line([(cx, y0), (cx, y1)], fill=bar, width=6)
    for y in (150, 240):
        big.line([(x0, y), (x1, y)], fill=bar, width=5)
    big.line([(x0 + 2, 90), (x0 + 2, y1)], fill=(110, 70, 52, 255), width=2)
    big.arc((x0, y0, x1, y0 + 2 * (130 - y0) + 40), 180, 360, fill=(110, 70, 52, 255), width=2)
    # the sill
    big.rect((x0 - 18, y1, x1 + 18, y1 + 14), fill=(118, 78, 54, 255), radius=2)
    big.line([(x0 - 18, y1 + 1), (x1 + 18, y1 + 1)], fill=(176, 128, 92, 255), width=1.5)
    big.rect((x0 - 10, y1 + 14, x1 + 10, y1 + 20), fill=(60, 38, 32, 255))
    # curtains, heavy and dark red, gathered at the sides
    for side in (0, 1):
        xa = x0 - 44 if side == 0 else x1 + 6
        xb = x0 + 6 if side == 0 else x1 + 44
        pts = [(xa, 20), (xb, 20), (xb - (10 if side == 0 else -10), 200), (xb, 420), (xa, 420)]
        big.poly(pts, fill=(92, 30, 42, 255))
        for k in range(4):
            fx = xa + (xb - xa) * (k + 0.5) / 4
            big.line([(fx, 24), (fx + (-3 if side else 3), 200), (fx, 416)], fill=(60, 18, 30, 200), width=2.5)
        big.rect((xa - 2, 196, xb + 2, 206), fill=with_alpha(GOLD, 220), radius=3)
    big.rect((x0 - 56, 14, x1 + 56, 22), fill=(70, 44, 30, 255), radius=3)
    for fx in (x0 - 58, x1 + 58):
        big.ellipse((fx - 6, 12, fx + 6, 24), fill=with_alpha(BRASS))
    img = Image.alpha_composite(img, big.done())
    return img


def draw_shelves(img):
    W, H = img.size
    x0, y0, x1, y1 = 420, 30, 660, 330
    big = Big(W, H)
    big.rect((x0, y0, x1, y1), fill=(58, 36, 30, 255))
    big.rect((x0 + 10, y0 + 10, x1 - 10, y1), fill=(32, 20, 22, 255))
    shelves = [110, 190, 270]
    rng = random.Random(51)
    book_cols = [(108, 44, 48), (60, 72, 96), (72, 90, 64), (120, 88, 52), (86, 54, 88), (140, 110, 80),
                 (48, 56, 72), (96, 40, 40)]
    tops = [y0 + 14] + [s + 6 for s in shelves[:-1]]
    for row, (top, shelf) in enumerate(zip(tops, shelves)):
        x = x0 + 12
        while x < x1 - 16:
            # leave room on the middle shelf where the watch stands
            if row == 1 and 456 < x < 518:
                x = 518
                continue
            bw = rng.randint(9, 16)
            bh = rng.randint(int((shelf - top) * 0.62), shelf - top - 4)
            col = rng.choice(book_cols)
            lean = 0
            if rng.random() < 0.08 and x + bw + 14 < x1 - 16:
                lean = 8
            pts = [(x, shelf), (x + bw, shelf), (x + bw + lean, shelf - bh), (x + lean, shelf - bh)]
            big.poly(pts, fill=with_alpha(col))
            big.line([(x + 2 + lean * 0.3, shelf - bh * 0.2), (x + bw - 2 + lean * 0.3, shelf - bh * 0.2)],
                     fill=with_alpha(GOLD, 120), width=1)
            big.line([(x + 2 + lean * 0.8, shelf - bh * 0.8), (x + bw - 2 + lean * 0.8, shelf - bh * 0.8)],
                     fill=with_alpha(GOLD, 120), width=1)
            big.line([(x + 1, shelf), (x + 1 + lean, shelf - bh)], fill=(255, 230, 200, 40), width=1)
            x += bw + (lean + 1 if lean else 1)
            if rng.random() < 0.1:
                x += rng.randint(6, 16)
        big.rect((x0 + 4, shelf, x1 - 4, shelf + 8), fill=(96, 62, 44, 255))
        big.line([(x0 + 4, shelf + 0.5), (x1 - 4, shelf + 0.5)], fill=(150, 104, 70, 255), width=1)
    # behind the watch, a few books lie flat
    for i, (bx0, bx1, bh, col) in enumerate(((458, 514, 8, (70, 60, 84)), (462, 510, 7, (112, 50, 50)),
                                             (460, 506, 7, (90, 82, 56)))):
        yb = 190 - sum((8, 7, 7)[:i])
        big.rect((bx0, yb - bh, bx1, yb), fill=with_alpha(col), radius=1)
        big.line([(bx0 + 1, yb - bh + 1), (bx1 - 1, yb - bh + 1)], fill=(255, 230, 200, 40), width=1)
    # the low compartment: a small globe on its stand and a stack of folios
    gx, gy = 486, 300
    big.rect((gx - 10, 322, gx + 10, 328), fill=with_alpha(DEEP_BRASS), radius=2)
    big.line([(gx, 322), (gx, 314)], fill=with_alpha(DEEP_BRASS), width=2.5)
    big.ellipse((gx - 17, gy - 17, gx + 17, gy + 17), fill=(58, 78, 92, 255))
    for bx, by, bw_, bh_ in ((gx - 9, gy - 8, 10, 7), (gx + 1, gy + 2, 9, 8), (gx - 12, gy + 3, 6, 5)):
        big.ellipse((bx, by, bx + bw_, by + bh_), fill=(120, 110, 72, 255))
    big.arc((gx - 21, gy - 21, gx + 21, gy + 21), 200, 340, fill=with_alpha(BRASS), width=2)
    big.arc((gx - 21, gy - 21, gx + 21, gy + 21), 20, 160, fill=with_alpha(BRASS), width=2)
    for i, (bx0, bx1, col) in enumerate(((548, 628, (60, 52, 70)), (552, 622, (104, 72, 46)),
                                         (556, 626, (82, 40, 48)), (552, 618, (66, 80, 70)))):
        yb = 330 - i * 9
        big.rect((bx0, yb - 9, bx1, yb), fill=with_alpha(col), radius=1)
        big.line([(bx0 + 2, yb - 8), (bx1 - 2, yb - 8)], fill=(255, 230, 200, 36), width=1)
    # the top board and its cornice
    big.rect((x0, y0, x1, y0 + 10), fill=(104, 68, 48, 255))
    big.rect((x0 - 8, y0 - 8, x1 + 8, y0 + 2), fill=(120, 80, 56, 255), radius=2)
    img = Image.alpha_composite(img, big.done())
    # the shelves' inside is darker, with light falling from the left
    sh = gradient((x1 - x0, y1 - y0), [(0, (0, 0, 0, 0)), (1, (10, 6, 20, 90))], horizontal=True)
    img.alpha_composite(sh, (x0, y0))
    return img


def draw_fireplace(img):
    W, H = img.size
    x0, y0, x1, y1 = 740, 232, 960, FLOOR_Y + 10
    big = Big(W, H)
    stone = (84, 70, 80)
    big.rect((x0, y0, x1, y1), fill=with_alpha(stone))
    # stones
    rng = random.Random(61)
    for row, y in enumerate(range(int(y0) + 6, int(y1), 22)):
        off = 0 if row % 2 else 18
        for x in range(x0 - off, x1, 36):
            c = mix(stone, (122, 104, 108), rng.uniform(0, 0.5))
            big.rect((max(x0, x + 2), y, min(x1, x + 34), min(y1, y + 20)), fill=with_alpha(c), radius=3)
    # the opening, the fire and the glow of its embers
    ox0, oy0, ox1, oy1 = 784, 300, 916, y1
    big.rect((ox0, oy0, ox1, oy1), fill=(20, 10, 14, 255), radius=0)
    big.ellipse((ox0, oy0 - 40, ox1, oy0 + 40), fill=(20, 10, 14, 255))
    big.rect((ox0 + 6, y1 - 12, ox1 - 6, y1 - 4), fill=(40, 30, 30, 255))
    # the mantel shelf
    big.rect((x0 - 24, y0 - 14, x1 + 24, y0 + 4), fill=(96, 62, 44, 255), radius=3)
    big.line([(x0 - 24, y0 - 13), (x1 + 24, y0 - 13)], fill=(160, 110, 76, 255), width=1.5)
    big.rect((x0 - 10, y0 + 4, x1 + 10, y0 + 14), fill=(70, 44, 34, 255))
    # on the mantel: two brass candlesticks and a small dark vase
    for cx in (760, 942):
        base = y0 - 14
        big.ellipse((cx - 8, base - 4, cx + 8, base + 1), fill=with_alpha(DEEP_BRASS))
        big.poly([(cx - 3, base - 3), (cx + 3, base - 3), (cx + 2, base - 30), (cx - 2, base - 30)],
                 fill=with_alpha(BRASS))
        big.ellipse((cx - 6, base - 33, cx + 6, base - 28), fill=with_alpha(BRASS))
        big.rect((cx - 3, base - 52, cx + 3, base - 31), fill=(214, 200, 178, 255), radius=1)
    vx, base = 814, y0 - 14
    big.poly([(vx - 5, base), (vx + 5, base), (vx + 9, base - 12), (vx + 4, base - 22), (vx + 5, base - 28),
              (vx - 5, base - 28), (vx - 4, base - 22), (vx - 9, base - 12)], fill=(52, 66, 78, 255))
    big.line([(vx - 7, base - 13), (vx + 7, base - 13)], fill=with_alpha(GOLD, 120), width=1)
    # a painting above: a dim moorland under a dusk sky
    px0, py0, px1, py1 = 780, 70, 920, 184
    big.rect((px0 - 10, py0 - 10, px1 + 10, py1 + 10), fill=with_alpha(DEEP_BRASS), radius=4)
    big.rect((px0 - 6, py0 - 6, px1 + 6, py1 + 6), outline=with_alpha(GOLD, 200), width=1.5, radius=3)
    img = Image.alpha_composite(img, big.done())
    art = dusk_sky(px1 - px0, py1 - py0, py1 - py0, seed=62)
    art = glow(art, (30, 90), (60, 40), (255, 200, 140), 0.6)
    b2 = Big(px1 - px0, py1 - py0)
    b2.poly(hill_polygon(px1 - px0, 90, 10, 63, step=4) + [(px1 - px0, py1 - py0), (0, py1 - py0)],
            fill=(46, 30, 50, 255))
    art = Image.alpha_composite(art, b2.done())
    art = shade(art, 0.35)
    img.alpha_composite(art, (px0, py0))
    # the stone darkens upwards, away from the fire
    sh = gradient((x1 - x0, y1 - y0), [(0, (10, 6, 20, 120)), (0.6, (10, 6, 20, 40)), (1, (10, 6, 20, 0))])
    img.alpha_composite(sh, (x0, y0))
    return img


def draw_fire(img):
    """The fire, drawn over the room's shadows: it is the brightest thing in the study."""
    W, H = img.size
    # the fire: soft-edged tongues over a glow in the hearth
    img = add_light(img, (850, 410), (80, 50), (200, 90, 20), 0.8)
    flames = Big(W, H)

    def tongue(cx, base, width, height, lean, colour):
        pts = []
        for i in range(17):
            t = i / 16
            x = cx - width / 2 * math.sin(math.pi * 0.5 * (1 - t) ** 0.8) * (1 - t) ** 0.6
            pts.append((x + lean * t * t, base - height * t))
        for i in range(16, -1, -1):
            t = i / 16
            x = cx + width / 2 * (1 - t) ** 0.6
            pts.append((x + lean * t * t, base - height * t))
        flames.poly(pts, fill=colour)

    for cx, w, h, lean in ((812, 26, 40, -4), (830, 30, 58, 3), (850, 34, 70, -2), (870, 30, 52, 5),
                           (888, 24, 36, 4)):
        tongue(cx, 430, w, h, lean, (236, 110, 40, 235))
    for cx, w, h, lean in ((828, 18, 34, 2), (850, 22, 46, -1), (870, 18, 30, 3)):
        tongue(cx, 430, w, h, lean, (255, 176, 76, 255))
    tongue(850, 430, 16, 26, 0, (255, 232, 160, 255))
    img = Image.alpha_composite(img, flames.done().filter(ImageFilter.GaussianBlur(1.6)))
    logs = Big(W, H)
    for lx, ly, ang in ((816, 432, 0.15), (850, 430, -0.1), (832, 436, 0.05)):
        logs.line([(lx - 24, ly + 24 * ang), (lx + 24, ly - 24 * ang)], fill=(62, 34, 24, 255), width=8)
        logs.line([(lx - 22, ly + 22 * ang - 3), (lx + 22, ly - 22 * ang - 3)], fill=(230, 110, 40, 140), width=1.5)
    img = Image.alpha_composite(img, logs.done())
    return img


def draw_rug(img):
    W, H = img.size
    big = Big(W, H)
    cx, cy, rx, ry = 560, 540, 300, 52
    big.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=(104, 36, 46, 255))
    big.ellipse((cx - rx + 12, cy - ry + 5, cx + rx - 12, cy + ry - 5), outline=with_alpha(GOLD, 170), width=2)
    big.ellipse((cx - rx + 40, cy - ry + 14, cx + rx - 40, cy + ry - 14), fill=(78, 30, 50, 255))
    big.ellipse((cx - rx + 60, cy - ry + 20, cx + rx - 60, cy + ry - 20), outline=(170, 110, 90, 150), width=1.5)
    for k in range(-3, 4):
        big.poly([(cx + k * 60, cy - 8), (cx + k * 60 + 12, cy), (cx + k * 60, cy + 8), (cx + k * 60 - 12, cy)],
                 fill=(150, 92, 70, 150))
    layer = big.done()
    layer = tint_noise(layer, 71, 6, 0.12)
    img = Image.alpha_composite(img, layer)
    # a stack of books left on the floor beside the rug
    big = Big(W, H)
    for i, (bx0, bx1, bh, col, tilt) in enumerate(((872, 952, 12, (70, 58, 80), 0), (878, 946, 11, (110, 48, 50), 2),
                                                   (874, 940, 10, (96, 84, 58), -1.5))):
        yb = 574 - sum((12, 11, 10)[:i])
        big.poly([(bx0, yb + tilt / 2), (bx1, yb - tilt / 2), (bx1, yb - bh - tilt / 2), (bx0, yb - bh + tilt / 2)],
                 fill=with_alpha(col))
        big.line([(bx0 + 1, yb - bh + 1 + tilt / 2), (bx1 - 1, yb - bh + 1 - tilt / 2)], fill=(255, 230, 200, 40),
                 width=1)
    img = glow(img, (912, 578), (60, 8), (10, 6, 16), 0.8)
    return Image.alpha_composite(img, big.done())


def draw_desk(img):
    W, H = img.size
    x0, x1 = 300, 700
    top = DESK_TOP
    big = Big(W, H)
    wood = (96, 58, 40)
    # legs and body
    for lx in (x0 + 14, x1 - 34):
        big.rect((lx, top + 10, lx + 20, 496), fill=(66, 40, 30, 255))
        big.rect((lx + 3, 486, lx + 17, 500), fill=(54, 32, 26, 255), radius=2)
    big.rect((x0 + 10, top + 8, x1 - 10, top + 70), fill=(78, 48, 34, 255))
    # drawers with brass handles
    for dx in (x0 + 40, x0 + 150, x1 - 130):
        big.rect((dx, top + 18, dx + 90, top + 58), fill=(88, 54, 38, 255), outline=(50, 30, 24, 255), width=1.5,
                 radius=2)
        big.ellipse((dx + 40, top + 34, dx + 50, top + 42), fill=with_alpha(BRASS))
    # the top, lit along its front edge
    big.rect((x0 - 8, top - 6, x1 + 8, top + 10), fill=with_alpha(wood), radius=3)
    big.line([(x0 - 6, top - 5), (x1 + 6, top - 5)], fill=(170, 118, 82, 255), width=1.5)
    # on the desk: a stack of books, an inkwell, papers
    big.rect((450, top - 22, 530, top - 6), fill=(70, 80, 100, 255), radius=1)
    big.rect((456, top - 36, 524, top - 22), fill=(118, 50, 52, 255), radius=1)
    big.rect((462, top - 46, 516, top - 36), fill=(104, 92, 62, 255), radius=1)
    big.poly([(530, top - 6), (600, top - 10), (612, top - 4), (540, top - 2)], fill=(214, 196, 160, 255))
    big.poly([(620, top - 6), (676, top - 8), (682, top - 3), (626, top - 1)], fill=(196, 178, 146, 255))
    big.ellipse((600, top - 20, 626, top - 4), fill=(30, 26, 40, 255))
    big.rect((606, top - 26, 620, top - 16), fill=(40, 34, 52, 255), radius=2)
    # the desk's shadow on the floor, under the desk
    img = glow(img, ((x0 + x1) / 2, 500), (240, 20), (10, 6, 16), 0.7)
    return Image.alpha_composite(img, big.done())


# ---------------------------------------------------------------- the objects

def dusk_tone(img, amount=0.12):
    """Settles a bright object into the room's light: a little violet in the shadows."""
    toned = Image.blend(img, Image.new("RGBA", img.size, (150, 110, 150, 255)), amount)
    toned.putalpha(img.getchannel("A"))
    return toned


@find_drawing("quill")
def draw_quill(w, h):
    big = Big(w, h)
    # a long feather leaning up to the right; the shaft runs from the nib (bottom left)
    nib = (8, h - 3)
    tip = (w - 6, 3)
    vane = []
    n = 24
    for i in range(n + 1):
        t = i / n
        x = lerp(nib[0], tip[0], t)
        y = lerp(nib[1], tip[1], t)
        wdt = 0 if t < 0.22 else 9 * max(0.0, math.sin(math.pi * (t - 0.22) / 0.78)) ** 0.7
        vane.append((x - wdt * 0.9, y - wdt * 0.45))
    back = []
    for i in range(n, -1, -1):
        t = i / n
        x = lerp(nib[0], tip[0], t)
        y = lerp(nib[1], tip[1], t)
        wdt = 0 if t < 0.26 else 7 * max(0.0, math.sin(math.pi * (t - 0.26) / 0.74)) ** 0.7
        back.append((x + wdt * 0.9, y + wdt * 0.45))
    big.poly(vane + back, fill=(226, 214, 196, 255), outline=(120, 96, 92, 255), width=1)
    # barbs
    for i in range(6, n, 2):
        t = i / n
        x = lerp(nib[0], tip[0], t)
        y = lerp(nib[1], tip[1], t)
        big.line([(x, y), (x - 7 * math.sin(math.pi * t), y - 1)], fill=(168, 150, 150, 200), width=0.8)
    # a grey-brown band across the feather
    for i in range(13, 17):
        t = i / n
        x = lerp(nib[0], tip[0], t)
        y = lerp(nib[1], tip[1], t)
        big.line([(x - 7, y - 3), (x + 6, y + 3)], fill=(130, 104, 100, 150), width=1.2)
    big.line([nib, tip], fill=(200, 186, 160, 255), width=1.4)
    # the inked nib
    big.poly([(nib[0] - 2, nib[1] - 6), (nib[0] + 3, nib[1] - 9), (nib[0], nib[1] + 2)], fill=(30, 24, 36, 255))
    return dusk_tone(big.done(), 0.14)


@find_drawing("pocket_watch")
def draw_pocket_watch(w, h):
    big = Big(w, h)
    cx, cy, r = w / 2, h - 22, 20
    # bow and crown
    big.arc((cx - 7, 1, cx + 7, 14), 180, 360, fill=with_alpha(BRASS), width=2.5)
    big.arc((cx - 7, 1, cx + 7, 14), 0, 180, fill=with_alpha(BRASS), width=2.5)
    big.rect((cx - 4, 12, cx + 4, cy - r + 2), fill=with_alpha(GOLD), outline=with_alpha(DEEP_BRASS), width=1,
             radius=1.5)
    # case and face
    big.ellipse((cx - r, cy - r, cx + r, cy + r), fill=with_alpha(BRASS), outline=with_alpha(DEEP_BRASS), width=1.5)
    big.ellipse((cx - r + 2, cy - r + 2, cx + r - 2, cy + r - 2), outline=with_alpha(GOLD), width=1.2)
    big.ellipse((cx - r + 4, cy - r + 4, cx + r - 4, cy + r - 4), fill=(218, 204, 180, 255),
                outline=(140, 110, 70, 255), width=0.8)
    for k in range(12):
        a = math.radians(k * 30)
        r1 = r - 6.5 if k % 3 else r - 8
        big.line([(cx + r1 * math.sin(a), cy - r1 * math.cos(a)),
                  (cx + (r - 5) * math.sin(a), cy - (r - 5) * math.cos(a))], fill=(50, 40, 46, 255),
                 width=1 if k % 3 else 1.6)
    big.line([(cx, cy), (cx + 7 * math.sin(math.radians(300)), cy - 7 * math.cos(math.radians(300)))],
             fill=(40, 30, 40, 255), width=1.8)
    big.line([(cx, cy), (cx + 11 * math.sin(math.radians(48)), cy - 11 * math.cos(math.radians(48)))],
             fill=(40, 30, 40, 255), width=1.2)
    big.ellipse((cx - 1.5, cy - 1.5, cx + 1.5, cy + 1.5), fill=(40, 30, 40, 255))
    # glint on the glass
    big.arc((cx - r + 6, cy - r + 6, cx + r - 6, cy + r - 6), 200, 250, fill=(255, 255, 255, 170), width=1.5)
    return dusk_tone(big.done(), 0.2)


@find_drawing("teacup")
def draw_teacup(w, h):
    big = Big(w, h)
    porcelain = (222, 214, 206)
    # saucer
    big.ellipse((3, h - 12, w - 3, h - 1), fill=(200, 204, 218, 255), outline=(120, 120, 150, 255), width=1)
    big.ellipse((14, h - 10, w - 14, h - 4), fill=(180, 186, 204, 255))
    # handle
    big.ellipse((w - 24, 12, w - 4, 30), outline=with_alpha(porcelain), width=3.5)
    big.ellipse((w - 24, 12, w - 4, 30), outline=(120, 120, 150, 255), width=0.8)
    # bowl
    bowl = [(10, 10)]
    for i in range(21):
        t = i / 20
        x = lerp(10, w - 20, t)
        y = 10 + 28 * max(0.0, math.sin(math.pi * t)) ** 0.5
        bowl.append((x, y))
    big.poly(bowl, fill=with_alpha(porcelain), outline=(110, 110, 140, 255), width=1)
    # shading on the right of the bowl
    layer = Image.new("RGBA", big.img.size, (0, 0, 0, 0))
    ld = ImageDraw.Draw(layer)
    ld.polygon([(x * S, y * S) for x, y in bowl], fill=(90, 90, 140, 255))
    grad = gradient(big.img.size, [(0, (0, 0, 0)), (0.55, (0, 0, 0)), (1, (110, 110, 110))], horizontal=True)
    layer.putalpha(ImageChops.multiply(layer.getchannel("A"), grad.convert("L")))
    big.img = Image.alpha_composite(big.img, layer)
    big.d = ImageDraw.Draw(big.img)
    # rim, tea and a blue band
    big.ellipse((10, 6, w - 20, 14), fill=(236, 236, 244, 255), outline=with_alpha(GOLD), width=1.4)
    big.ellipse((13, 8, w - 23, 13), fill=(120, 70, 40, 255))
    big.arc((8, 4, w - 18, 30), 20, 160, fill=(70, 90, 160, 230), width=2)
    for k in range(3):
        fx = 18 + k * 11
        big.ellipse((fx, 20, fx + 5, 25), fill=(80, 100, 170, 220))
    return dusk_tone(big.done(), 0.22)


@find_drawing("compass")
def draw_compass(w, h):
    big = Big(w, h)
    cx, cy, r = w / 2, h / 2 + 2, 24
    big.ellipse((cx - 5, 0, cx + 5, 9), outline=with_alpha(BRASS), width=2)
    big.ellipse((cx - r, cy - r, cx + r, cy + r), fill=with_alpha(BRASS), outline=with_alpha(DEEP_BRASS), width=1.5)
    big.ellipse((cx - r + 4, cy - r + 4, cx + r - 4, cy + r - 4), fill=(214, 200, 168, 255),
                outline=(110, 80, 50, 255), width=1)
    for k in range(8):
        a = math.radians(k * 45)
        big.line([(cx + (r - 6) * math.sin(a), cy - (r - 6) * math.cos(a)),
                  (cx + (r - 9) * math.sin(a), cy - (r - 9) * math.cos(a))], fill=(60, 44, 40, 255), width=1)
    # the rose: north red, south slate
    big.poly([(cx, cy - 15), (cx + 4, cy), (cx - 4, cy)], fill=(184, 46, 46, 255))
    big.poly([(cx, cy + 15), (cx + 4, cy), (cx - 4, cy)], fill=(70, 76, 96, 255))
    big.poly([(cx - 11, cy), (cx, cy - 3), (cx + 11, cy), (cx, cy + 3)], fill=(120, 100, 80, 200))
    big.ellipse((cx - 2, cy - 2, cx + 2, cy + 2), fill=with_alpha(GOLD))
    big.arc((cx - r + 6, cy - r + 6, cx + r - 6, cy + r - 6), 210, 250, fill=(255, 255, 255, 150), width=1.5)
    img = big.done()
    n = text_layer((w, h), (cx, cy - r + 9.5), "N", font("DejaVuSans-Bold.ttf", 7), (60, 40, 40, 255))
    img = Image.alpha_composite(img, n)
    return dusk_tone(img, 0.14)


@find_drawing("locket")
def draw_locket(w, h):
    big = Big(w, h)
    cx = w / 2
    # the chain, lying in a loose loop of small links above the case
    for k in range(28):
        a = 2 * math.pi * k / 28
        lx = cx + 14 * math.sin(a) * (1 + 0.08 * math.cos(3 * a))
        ly = 11 - 8.5 * math.cos(a)
        big.ellipse((lx - 1.3, ly - 1.3, lx + 1.3, ly + 1.3), outline=with_alpha(GOLD), width=0.9)
    big.ellipse((cx - 3, 16, cx + 3, 22), outline=with_alpha(GOLD), width=1.5)
    # a heart-shaped case
    heart = []
    for i in range(60):
        t = 2 * math.pi * i / 60
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        heart.append((cx + x * 1.15, 36 + y * 1.05))
    big.poly(heart, fill=(222, 176, 92, 255), outline=with_alpha(DEEP_BRASS), width=1.2)
    inner = [(cx + (x - cx) * 0.72, 36 + (y - 36) * 0.72 - 1) for x, y in heart]
    big.poly(inner, fill=(196, 140, 70, 255))
    big.ellipse((cx - 4, 31, cx + 4, 39), fill=(150, 40, 60, 255), outline=with_alpha(GOLD), width=0.8)
    big.arc((cx - 16, 22, cx + 2, 44), 200, 250, fill=(255, 244, 210, 200), width=1.5)
    return dusk_tone(big.done(), 0.1)


def draw_key(w, h, scale=1.0):
    big = Big(w, h)
    iron = (150, 120, 84)
    edge = (70, 50, 34)
    s = scale
    cy = h / 2
    bx = 4 * s
    # bow: a ring with a quatrefoil
    big.ellipse((bx, cy - 12 * s, bx + 24 * s, cy + 12 * s), fill=with_alpha(iron), outline=with_alpha(edge),
                width=1.2 * s)
    big.ellipse((bx + 6 * s, cy - 6 * s, bx + 18 * s, cy + 6 * s), fill=(0, 0, 0, 0), outline=with_alpha(edge),
                width=1 * s)
    big.d.ellipse([(bx + 6.6 * s) * S, (cy - 5.4 * s) * S, (bx + 17.4 * s) * S, (cy + 5.4 * s) * S], fill=(0, 0, 0, 0))
    # shaft
    big.rect((bx + 22 * s, cy - 2.6 * s, w - 4 * s, cy + 2.6 * s), fill=with_alpha(iron), outline=with_alpha(edge),
             width=1 * s, radius=1.5 * s)
    big.rect((bx + 24 * s, cy - 4 * s, bx + 28 * s, cy + 4 * s), fill=with_alpha(iron), outline=with_alpha(edge),
             width=0.8 * s)
    # bit with two teeth
    bit_x = w - 16 * s
    big.poly([(bit_x, cy + 2), (w - 4 * s, cy + 2), (w - 4 * s, cy + 11 * s), (w - 8 * s, cy + 11 * s),
              (w - 8 * s, cy + 7 * s), (bit_x + 4 * s, cy + 7 * s), (bit_x + 4 * s, cy + 11 * s),
              (bit_x, cy + 11 * s)], fill=with_alpha(iron), outline=with_alpha(edge), width=1 * s)
    big.line([(bx + 24 * s, cy - 1.2 * s), (w - 6 * s, cy - 1.2 * s)], fill=(230, 204, 150, 160), width=0.8 * s)
    return big.done()


def draw_key_inv():
    img = Image.new("RGBA", (80, 80), (0, 0, 0, 0))
    key = draw_key(96, 44, 1.45)
    key = key.rotate(35, resample=Image.BICUBIC, expand=True)
    k = key.getbbox()
    key = key.crop(k)
    key.thumbnail((74, 74), Image.LANCZOS)
    g = Image.new("RGBA", (80, 80), (0, 0, 0, 0))
    g = glow(g, (40, 40), (38, 38), (255, 210, 140), 0.35)
    img = Image.alpha_composite(img, g)
    img.alpha_composite(key, ((80 - key.width) // 2, (80 - key.height) // 2))
    return img


def wood_grain(img, seed, amount=0.22):
    """Long, stretched streaks of lighter and darker wood across a picture (alpha kept)."""
    w, h = img.size
    n = noise((max(2, w // 10), h), 3, seed).resize((w, h), Image.BICUBIC)
    light = Image.new("RGBA", (w, h), (255, 226, 180, 255))
    dark = Image.new("RGBA", (w, h), (20, 8, 8, 255))
    out = Image.composite(light, img, n.point(lambda v: int(max(0, v - 150) * amount * 2.4)))
    out = Image.composite(dark, out, n.point(lambda v: int(max(0, 110 - v) * amount * 2.4)))
    out.putalpha(img.getchannel("A"))
    return out


CHEST_WOOD = (96, 56, 38)
CHEST_BAND = (74, 66, 70)


def chest_body(big, w, h, top):
    # the box's front, from its top edge down
    big.rect((8, top, w - 8, h - 6), fill=with_alpha(CHEST_WOOD), outline=(40, 24, 20, 255), width=2, radius=4)
    for y in (top + 24, top + 50):
        big.line([(10, y), (w - 10, y)], fill=(56, 32, 24, 220), width=1.2)
    for bx in (26, w - 40):
        big.rect((bx, top - 2, bx + 14, h - 6), fill=with_alpha(CHEST_BAND), outline=(36, 30, 36, 255), width=1)
        for ry in (top + 10, top + 34, top + 58):
            big.ellipse((bx + 5, ry, bx + 9, ry + 4), fill=(150, 140, 132, 255))
    big.rect((6, h - 12, w - 6, h - 4), fill=(54, 32, 26, 255), radius=2)


def draw_chest(open_, w, h):
    if open_:
        big = Big(w, h)
        # the lid stands open behind the box: its inside is dark wood round a worn
        # velvet panel
        big.poly([(14, 60), (24, 4), (w - 24, 4), (w - 14, 60)], fill=(66, 38, 28, 255), outline=(36, 20, 18, 255),
                 width=2)
        big.poly([(26, 56), (34, 14), (w - 34, 14), (w - 26, 56)], fill=(74, 24, 36, 255))
        big.line([(34, 14), (w - 34, 14)], fill=with_alpha(GOLD, 120), width=1.2)
        # the hollow of the box, lined with velvet, darker towards the back
        layer = big_gradient(w, h, [(0, (24, 8, 16)), (58 / h, (24, 8, 16)), (78 / h, (112, 34, 52)),
                                    (1, (112, 34, 52))])
        big.paste_layer(layer, lambda d: d.polygon([(12 * S, 58 * S), ((w - 12) * S, 58 * S),
                                                    ((w - 7) * S, 78 * S), (7 * S, 78 * S)], fill=255))
        big.line([(12, 58), (w - 12, 58)], fill=(120, 78, 54, 255), width=2)
        chest_body(big, w, h, 76)
        big.line([(8, 76), (w - 8, 76)], fill=(150, 100, 66, 255), width=2)
        # the hasp hangs open below the rim
        big.rect((w / 2 - 8, 78, w / 2 + 8, 98), fill=with_alpha(BRASS), outline=with_alpha(DEEP_BRASS), width=1,
                 radius=2)
    else:
        big = Big(w, h)
        chest_body(big, w, h, 70)
        # the domed lid
        big.rect((6, 30, w - 6, 74), fill=with_alpha(CHEST_WOOD), outline=(40, 24, 20, 255), width=2, radius=6)
        big.ellipse((6, 12, w - 6, 52), fill=with_alpha(CHEST_WOOD), outline=(40, 24, 20, 255), width=2)
        big.rect((8, 32, w - 8, 70), fill=with_alpha(CHEST_WOOD))
        big.line([(8, 70), (w - 8, 70)], fill=(36, 20, 18, 255), width=2)
        for bx in (26, w - 40):
            big.rect((bx, 16, bx + 14, 72), fill=with_alpha(CHEST_BAND), outline=(36, 30, 36, 255), width=1, radius=2)
        # the lock plate with its keyhole
        big.rect((w / 2 - 14, 58, w / 2 + 14, 92), fill=with_alpha(BRASS), outline=with_alpha(DEEP_BRASS), width=1.4,
                 radius=3)
        big.ellipse((w / 2 - 4, 66, w / 2 + 4, 74), fill=(24, 14, 18, 255))
        big.poly([(w / 2 - 2.5, 72), (w / 2 + 2.5, 72), (w / 2 + 3.5, 84), (w / 2 - 3.5, 84)], fill=(24, 14, 18, 255))
    img = big.done()
    img = wood_grain(img, 81, 0.12)
    # lit from the window on the left
    sh = gradient((w, h), [(0, (0, 0, 0, 0)), (1, (14, 8, 22, 120))], horizontal=True)
    sh.putalpha(ImageChops.multiply(sh.getchannel("A"), img.getchannel("A")))
    return Image.alpha_composite(img, sh)


def draw_candle(fw, fh):
    """Four frames of the flame, side by side, each fw x fh."""
    sheet = Image.new("RGBA", (fw * 4, fh), (0, 0, 0, 0))
    flames = [(0, 1.0), (1.5, 0.92), (-1, 1.06), (0.8, 0.97)]
    for f, (sway, tall) in enumerate(flames):
        big = Big(fw, fh)
        cx = fw / 2
        g = Image.new("RGBA", (fw, fh), (0, 0, 0, 0))
        g = glow(g, (cx + sway * 0.5, 30), (22, 26), (255, 190, 100), 0.45 + 0.08 * (f % 2))
        big.img = Image.alpha_composite(big.img, g.resize(big.img.size, Image.BILINEAR))
        big.d = ImageDraw.Draw(big.img)
        # brass holder
        big.ellipse((6, fh - 12, fw - 6, fh - 2), fill=with_alpha(BRASS), outline=with_alpha(DEEP_BRASS), width=1)
        big.rect((cx - 7, fh - 22, cx + 7, fh - 8), fill=with_alpha(GOLD), outline=with_alpha(DEEP_BRASS), width=1,
                 radius=2)
        big.arc((fw - 16, fh - 22, fw - 2, fh - 8), 270, 90, fill=with_alpha(BRASS), width=2)
        # the wax
        big.rect((cx - 6, 44, cx + 6, fh - 20), fill=(236, 222, 196, 255), outline=(170, 150, 130, 255), width=0.8,
                 radius=2)
        big.poly([(cx + 2, 44), (cx + 5, 44), (cx + 4.5, 56), (cx + 3, 58)], fill=(248, 238, 220, 255))
        big.line([(cx, 44), (cx, 38)], fill=(40, 30, 30, 255), width=1)
        # the flame, swaying from frame to frame
        fx = cx + sway
        top = 40 - 22 * tall
        pts = [(cx - 3.5, 39)]
        for i in range(13):
            t = i / 12
            a = math.pi * t
            pts.append((lerp(cx, fx, t) - 4 * math.sin(a) * (1 - t) ** 0.3, lerp(39, top, t)))
        for i in range(12, -1, -1):
            t = i / 12
            a = math.pi * t
            pts.append((lerp(cx, fx, t) + 4 * math.sin(a) * (1 - t) ** 0.3, lerp(39, top, t)))
        pts.append((cx + 3.5, 39))
        big.poly(pts, fill=(255, 170, 70, 240))
        inner = [(x * 0.6 + cx * 0.4 + (fx - cx) * 0.2, y * 0.7 + 39 * 0.3) for x, y in pts]
        big.poly(inner, fill=(255, 236, 170, 255))
        big.ellipse((cx - 1.5, 33, cx + 1.5, 39), fill=(120, 140, 220, 200))
        sheet.paste(big.done(), (f * fw, 0))
    return sheet


# ---------------------------------------------------------------- level furniture

def draw_panel():
    w, h = 1024, 168
    img = gradient((w, h), [(0, (96, 62, 44)), (0.5, (78, 50, 36)), (1, (56, 34, 28))])
    # wood grain: long stretched noise
    grain = noise((w // 8, h), 6, 91).resize((w, h), Image.BICUBIC)
    light = Image.new("RGBA", (w, h), (150, 104, 70, 255))
    dark = Image.new("RGBA", (w, h), (40, 24, 20, 255))
    img = Image.composite(light, img, grain.point(lambda v: int(max(0, v - 150) * 0.8)))
    img = Image.composite(dark, img, grain.point(lambda v: int(max(0, 100 - v) * 0.9)))
    big = Big(w, h)
    # a brass-edged top rail
    big.rect((0, 0, w, 8), fill=(120, 80, 56, 255))
    big.line([(0, 8.5), (w, 8.5)], fill=with_alpha(GOLD, 200), width=1.5)
    big.line([(0, 10.5), (w, 10.5)], fill=(30, 18, 18, 200), width=1.5)
    # the list area: a dark inset board
    big.rect((20, 24, 840, 152), fill=(36, 24, 30, 220), outline=(150, 110, 70, 255), width=1.5, radius=10)
    big.rect((26, 30, 834, 146), outline=(80, 56, 50, 200), width=1, radius=7)
    # the inventory slot at the right, x 860..1010
    big.rect((860, 20, 1010, 156), fill=(30, 20, 28, 235), outline=with_alpha(GOLD), width=2, radius=12)
    big.rect((868, 28, 1002, 148), outline=(120, 86, 60, 220), width=1, radius=8)
    for cx, cy in ((870, 30), (1000, 30), (870, 146), (1000, 146)):
        big.ellipse((cx - 3, cy - 3, cx + 3, cy + 3), fill=with_alpha(BRASS))
    for cx in (10, 850):
        for cy in (40, 136):
            big.ellipse((cx - 3, cy - 3, cx + 3, cy + 3), fill=with_alpha(BRASS), outline=with_alpha(DEEP_BRASS),
                        width=0.8)
    img = Image.alpha_composite(img, big.done())
    return img


def draw_banner():
    w, h = 560, 170
    big = Big(w, h)
    red = (150, 40, 52)
    dark = (90, 22, 36)
    # tails behind
    for side in (-1, 1):
        x_in = w / 2 + side * 196
        x_out = w / 2 + side * 274
        big.poly([(x_in, 64), (x_out, 64), (x_out - side * 26, 100), (x_out, 136), (x_in, 136)],
                 fill=with_alpha(dark), outline=(50, 14, 24, 255), width=1.5)
        big.poly([(x_in, 120), (x_in + side * 26, 136), (x_in, 136)], fill=(60, 14, 26, 255))
    # the main band, gently arched
    top = []
    bot = []
    for i in range(41):
        t = i / 40
        x = lerp(w / 2 - 222, w / 2 + 222, t)
        arch = 18 * math.sin(math.pi * t)
        top.append((x, 40 - arch))
        bot.append((x, 122 - arch))
    big.poly(top + bot[::-1], fill=with_alpha(red), outline=(60, 14, 26, 255), width=2)
    layer = big_gradient(w, h, [(0, (210, 90, 90, 255)), (0.35, (170, 50, 60, 255)), (0.8, (120, 30, 44, 255)),
                                (1, (90, 20, 34, 255))])
    big.paste_layer(layer, lambda d: d.polygon([(x * S, (y + 4) * S) for x, y in top] +
                                               [(x * S, (y - 4) * S) for x, y in bot[::-1]], fill=255))
    big.line([(x, y + 7) for x, y in top], fill=with_alpha(GOLD, 230), width=2)
    big.line([(x, y - 7) for x, y in bot], fill=with_alpha(GOLD, 230), width=2)
    return big.done()


def draw_star():
    w = h = 64
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img = glow(img, (32, 32), (32, 32), (255, 220, 140), 0.55)
    big = Big(w, h)
    pts = star_points(32, 34, 26, 11)
    big.poly(pts, fill=(246, 196, 84, 255), outline=(140, 90, 30, 255), width=1.5)
    # facets: lighter on the upper left of every ray
    cx, cy = 32, 34
    for i in range(0, 10, 2):
        a, b = pts[i], pts[(i + 1) % 10]
        big.poly([(cx, cy), a, b], fill=(255, 232, 150, 255))
    big.ellipse((cx - 3, cy - 3, cx + 3, cy + 3), fill=(255, 250, 220, 255))
    return Image.alpha_composite(img, big.done())


def draw_particles():
    sheet = Image.new("RGBA", (128, 128), (0, 0, 0, 0))
    # soft dot
    dot = Image.new("RGBA", (32, 32), (255, 255, 255, 0))
    dot.putalpha(radial((30, 30)).crop((-1, -1, 31, 31)))
    sheet.paste(dot, (0, 0))
    # star: a four-pointed sparkle with a soft heart
    big = Big(32, 32)
    big.poly(star_points(16, 16, 15, 2.6, n=4, rot=-90), fill=(255, 255, 255, 255))
    big.poly(star_points(16, 16, 8, 2.0, n=4, rot=-45), fill=(255, 255, 255, 200))
    s = big.done()
    soft = Image.new("RGBA", (32, 32), (255, 255, 255, 0))
    soft.putalpha(radial((20, 20)).crop((-6, -6, 26, 26)).point(lambda v: v // 2))
    sheet.paste(Image.alpha_composite(soft, s), (32, 0))
    # spark: a short bright streak with a soft tail
    streak = Image.new("L", (32, 32), 0)
    core = radial((30, 8))
    streak.paste(core, (1, 12))
    streak = ImageChops.lighter(streak, radial((12, 12)).crop((-10, -10, 22, 22)))
    spark = Image.new("RGBA", (32, 32), (255, 255, 255, 0))
    spark.putalpha(streak)
    sheet.paste(spark, (64, 0))
    # smoke puff: a soft cloud of a few overlapping round lumps
    puff = Image.new("L", (32, 32), 0)
    for x, y, r, k in ((16, 17, 11, 0.8), (10.5, 15, 7, 0.6), (21.5, 14, 7.5, 0.6), (15, 10.5, 6.5, 0.55),
                       (19, 21, 7, 0.55), (11, 21, 6, 0.5)):
        blob = radial((int(2 * r), int(2 * r))).point(lambda v, k=k: int(v * k))
        layer = Image.new("L", (32, 32), 0)
        layer.paste(blob, (int(round(x - r)), int(round(y - r))))
        puff = ImageChops.add(puff, layer)
    puff = puff.filter(ImageFilter.GaussianBlur(1.0))
    top = max(1, max(puff.getdata()))
    puff = puff.point(lambda v: int(v * 190 / top))
    smoke = Image.new("RGBA", (32, 32), (230, 226, 232, 0))
    smoke.putalpha(puff)
    sheet.paste(smoke, (96, 0))
    return sheet


def draw_credits_background():
    w, h = 1024, 768
    img = gradient((w, h), [(0, (248, 240, 218)), (0.5, (244, 234, 208)), (1, (236, 222, 190))])
    img = tint_noise(img, 111, 90, 0.05)
    img = tint_noise(img, 112, 8, 0.02)
    # faint fibres
    rng = random.Random(113)
    d = ImageDraw.Draw(img)
    for _ in range(140):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        a = rng.uniform(0, math.pi)
        l = rng.uniform(4, 14)
        d.line([(x, y), (x + l * math.cos(a), y + l * math.sin(a))], fill=(222, 204, 168, 255), width=1)
    # browned edges
    vign = radial((int(w * 1.4), int(h * 1.4))).crop((int(w * 0.2), int(h * 0.2), int(w * 1.2), int(h * 1.2)))
    edge = Image.new("RGBA", (w, h), (196, 156, 106, 255))
    img = Image.composite(img, edge, vign.point(lambda v: int(150 + v * 105 / 255)))
    # a double-ruled border with corner flourishes in dark green and dark red
    big = Big(w, h)
    green = (46, 82, 58, 200)
    red = (120, 36, 40, 200)
    big.rect((40, 40, w - 40, h - 40), outline=green, width=2.5, radius=6)
    big.rect((50, 50, w - 50, h - 50), outline=red, width=1.2, radius=4)
    for cx, cy, sx, sy in ((40, 40, 1, 1), (w - 40, 40, -1, 1), (40, h - 40, 1, -1), (w - 40, h - 40, -1, -1)):
        big.arc((cx + sx * 14 - 12, cy + sy * 14 - 12, cx + sx * 14 + 12, cy + sy * 14 + 12), 0, 360, fill=red,
                width=1.5)
        big.poly([(cx + sx * 14, cy + sy * 6), (cx + sx * 18, cy + sy * 14), (cx + sx * 14, cy + sy * 22),
                  (cx + sx * 10, cy + sy * 14)], fill=green)
    img = Image.alpha_composite(img, big.done())
    return img.convert("RGB")


# ---------------------------------------------------------------- output

def save(root, rel, img, quality=90):
    path = os.path.join(root, "data", rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if rel.endswith(".jpg"):
        img.convert("RGB").save(path, "JPEG", quality=quality, optimize=True, progressive=False, subsampling=0)
    else:
        img.save(path, "PNG", optimize=True)
    return path


def main():
    args = sys.argv[1:]
    preview = None
    if args[:1] == ["--preview"]:
        preview = args[1]
        args = args[2:]
    root = args[0] if args else ROOT
    try:
        read_layout(root)
    except (LuaTableError, OSError) as e:
        sys.exit("draw_pictures: %s" % e)
    pics = {}
    pics["Icon.png"] = draw_icon()
    pics["Texture/Logo/GameLogoMini.png"] = draw_game_logo()
    pics["Texture/Logo/KarvoLogoMini.png"] = draw_karvo_logo()
    pics["Texture/Logo/CE_mini.png"] = draw_ce_tag()
    pics["Texture/Menu/background.jpg"] = draw_menu_background()
    up, over, down = draw_buttons()
    pics["Texture/Menu/button_up.png"] = up
    pics["Texture/Menu/button_over.png"] = over
    pics["Texture/Menu/button_down.png"] = down
    pics["Texture/Menu/dialog.png"] = draw_dialog()
    pics["Texture/Menu/field.png"] = draw_field()
    pics["Texture/Cursor/cursors.png"] = draw_cursors()
    pics["Texture/Level/Study/background.jpg"] = draw_study()
    for name in FINDS:
        pics["Texture/Level/Study/%s.png" % name] = FIND_DRAWINGS[name](*LAYOUT[name][2:])
    pics["Texture/Level/Study/key.png"] = draw_key(*LAYOUT["key"][2:])
    pics["Texture/Level/Study/chest_closed.png"] = draw_chest(False, *LAYOUT["chest"][2:])
    pics["Texture/Level/Study/chest_open.png"] = draw_chest(True, *LAYOUT["chest"][2:])
    pics["Texture/Level/Study/candle.png"] = draw_candle(*LAYOUT["candle"][2:])
    pics["Texture/Level/Study/key_inv.png"] = draw_key_inv()
    pics["Texture/Level/panel.png"] = draw_panel()
    # The panel's own small plaques, for its Menu button.
    up, over, down = draw_buttons(128, 36)
    pics["Texture/Level/button_up.png"] = up
    pics["Texture/Level/button_over.png"] = over
    pics["Texture/Level/button_down.png"] = down
    pics["Texture/Level/banner.png"] = draw_banner()
    pics["Texture/Level/star.png"] = draw_star()
    pics["Texture/Particles/particles.png"] = draw_particles()
    pics["Texture/Credits/background.jpg"] = draw_credits_background()
    for rel, img in pics.items():
        save(root, rel, img)
        print("data/%s: %dx%d" % (rel, img.width, img.height))
    if preview:
        write_preview(preview, pics)


def write_preview(folder, pics):
    os.makedirs(folder, exist_ok=True)
    room = pics["Texture/Level/Study/background.jpg"].convert("RGBA")
    for name in ["chest"] + FINDS + ["key"]:
        x, y, w, h = LAYOUT[name]
        pic = pics["Texture/Level/Study/%s.png" % ("chest_open" if name == "chest" else name)]
        room.alpha_composite(pic, (x, y))
    x, y, w, h = LAYOUT["candle"]
    room.alpha_composite(pics["Texture/Level/Study/candle.png"].crop((0, 0, w, h)), (x, y))
    screen = Image.new("RGBA", (1024, 768), (0, 0, 0, 255))
    screen.paste(room, (0, 0))
    screen.alpha_composite(pics["Texture/Level/panel.png"], (0, 600))
    screen.convert("RGB").save(os.path.join(folder, "study_composite.png"))
    menu = pics["Texture/Menu/background.jpg"].convert("RGBA")
    menu.alpha_composite(pics["Texture/Logo/GameLogoMini.png"], (302, 40))
    for i, b in enumerate(("button_up", "button_over", "button_up", "button_down")):
        menu.alpha_composite(pics["Texture/Menu/%s.png" % b], (372, 300 + i * 80))
    menu.alpha_composite(pics["Texture/Logo/KarvoLogoMini.png"], (20, 640))
    menu.alpha_composite(pics["Texture/Logo/CE_mini.png"], (620, 150))
    menu.convert("RGB").save(os.path.join(folder, "menu_composite.png"))
    # the small pictures, enlarged three times on a mid-grey board
    smalls = [k for k, v in pics.items() if v.width <= 600 and v.height <= 600]
    x = y = 8
    row_h = 0
    board = Image.new("RGBA", (1600, 1400), (96, 90, 100, 255))
    for k in smalls:
        p = pics[k]
        f = 3 if max(p.size) <= 200 else 1
        p = p.resize((p.width * f, p.height * f), Image.NEAREST)
        if x + p.width > 1592:
            x, y = 8, y + row_h + 8
            row_h = 0
        board.alpha_composite(p, (x, y))
        x += p.width + 8
        row_h = max(row_h, p.height)
    board.crop((0, 0, 1600, min(1400, y + row_h + 8))).convert("RGB").save(os.path.join(folder, "smalls.png"))


if __name__ == "__main__":
    main()
