#!/usr/bin/python3
"""Writes the game's three fonts into data/Font/: main, menu_font and comics_font.

Each is an OAK font text (NAME.fnt, "[OAKFONT]", "Bitmap = NAME.png" and one Char
line for every code from 0x20 to 0xFF) and its RGBA glyph picture NAME.png, drawn
white from the DejaVu faces of fonts-dejavu-core (free licence) with Pillow; the
engine colours the glyphs. The results are committed; run it again only to change
them.
Usage: tools/assets/make_fonts.py [repository root]
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from oakfont import DEJAVU, draw_font  # noqa: E402

from PIL import ImageFont  # noqa: E402

# name, face, pixel size, picture width
FONTS = [
    ("main", "DejaVuSans.ttf", 30, 512),          # body text; the game draws it at 0.7
    ("menu_font", "DejaVuSerif-Bold.ttf", 34, 1024),  # button titles and headings
    ("comics_font", "DejaVuSans-Bold.ttf", 24, 512),  # short labels, the panel's count
]
PAD = 2


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..")
    out = os.path.join(root, "data", "Font")
    os.makedirs(out, exist_ok=True)
    for name, face, size, width in FONTS:
        ascent, descent = ImageFont.truetype(DEJAVU + face, size).getmetrics()
        cell_h = ascent + descent + 2
        font = draw_font(DEJAVU + face, pixel_size=size, cell_h=cell_h, width=width,
                         pad=PAD, bitmap=name + ".png")
        with open(os.path.join(out, name + ".fnt"), "w", encoding="latin-1", newline="") as f:
            f.write(font.text())
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(font.png())
        print("data/Font/%s.fnt: %dx%d picture, line height %d" %
              (name, font.image.width, font.image.height, cell_h))


if __name__ == "__main__":
    main()
