"""Draws a TrueType face into the core's OAK font text form and its glyph picture.

Shared by scripts/make_system_font.py (the built-in console font) and
tools/assets/make_fonts.py (the game's fonts). The text is "[OAKFONT]", an
optional "Bitmap = NAME" line and one Char line for every code from 0x20 to
0xFF; the picture is an RGBA image whose glyphs are white and whose alpha is
their coverage (the engine colours them).

Glyphs lie in code order in rows of equal height, each row from x = 1 with one
pixel between cells. A cell is the glyph's advance plus `pad` pixels on either
side, and the glyph is drawn centred in it, so pre and post of -pad give back
its natural advance. The padding keeps filtered (scaled) glyphs from picking up
their neighbours' edges.
"""
import io
import math

from PIL import Image, ImageDraw, ImageFont

FIRST, LAST = 0x20, 0xFF
DEJAVU = "/usr/share/fonts/truetype/dejavu/"


def printable(code):
    # C1 controls have no picture; they are drawn as empty cells.
    return not (0x7F <= code <= 0x9F)


def char_key(code):
    if 0x20 <= code <= 0x7E:
        return '"%s"' % chr(code)
    return "%02X" % code


class OakFont:
    """The text lines and the picture of one font."""

    def __init__(self, lines, image):
        self.lines = lines
        self.image = image

    def text(self):
        return "\r\n".join(self.lines) + "\r\n"

    def png(self):
        out = io.BytesIO()
        self.image.save(out, format="PNG", optimize=True)
        return out.getvalue()


def draw_font(font_file, pixel_size, cell_h, width, height=None, rows=None,
              min_cell=10, pad=1, bitmap=None):
    """Lays out and draws codes 0x20..0xFF.

    With `rows`, the codes are split into that many equal rows (the console
    font's fixed layout); otherwise rows are filled up to `width` and `height`
    is the smallest power of two that holds them (unless given).
    """
    font = ImageFont.truetype(font_file, pixel_size)
    ascent, descent = font.getmetrics()
    baseline = (cell_h - (ascent + descent)) // 2 + ascent
    row_step = cell_h + 1
    codes = list(range(FIRST, LAST + 1))

    def cell_width(code):
        advance = font.getlength(chr(code)) if printable(code) else 0
        return max(min_cell, int(math.ceil(advance)) + 2 * pad)

    # Place the cells.
    places = []  # (code, x, y, w)
    if rows:
        per_row = math.ceil(len(codes) / rows)
        for row in range(rows):
            x, y = 1, 1 + row * row_step
            for code in codes[row * per_row:(row + 1) * per_row]:
                w = cell_width(code)
                if x + w > width - 1:
                    raise ValueError("row %d does not fit in the picture" % row)
                places.append((code, x, y, w))
                x += w + 1
    else:
        x, y = 1, 1
        for code in codes:
            w = cell_width(code)
            if x + w > width - 1:
                x, y = 1, y + row_step
            places.append((code, x, y, w))
            x += w + 1
    bottom = places[-1][2] + cell_h + 1
    if height is None:
        height = 64
        while height < bottom:
            height *= 2
    if bottom > height:
        raise ValueError("the glyphs do not fit in %dx%d" % (width, height))

    image = Image.new("RGBA", (width, height), (255, 255, 255, 0))
    coverage = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(coverage)
    mask = Image.new("L", (width, height), 0)
    mask_draw = ImageDraw.Draw(mask)
    lines = ["[OAKFONT]"]
    if bitmap:
        lines.append("Bitmap = %s" % bitmap)
    for code, x, y, w in places:
        if printable(code):
            advance = font.getlength(chr(code))
            left = x + (w - advance) / 2.0
            draw.text((left, y + baseline), chr(code), font=font, fill=255, anchor="ls")
        lines.append("Char=%s,%d,%d,%d,%d,%d,%d" % (char_key(code), x, y, w, cell_h, -pad, -pad))
        mask_draw.rectangle([x, y, x + w - 1, y + cell_h - 1], fill=255)

    # Nothing may reach outside the cells.
    coverage = Image.composite(coverage, Image.new("L", coverage.size, 0), mask)
    image.putalpha(coverage)
    return OakFont(lines, image)
