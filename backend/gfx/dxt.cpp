/*
 * Decodes DXT1, DXT3 and DXT5 block data into ARGB words, one 4x4 block at a time in row-major
 * block order. Each block's colour half goes through DecodeColours, which builds a four-entry
 * palette from two 565 endpoints and picks entries with 2-bit indices. DXT3 then sets explicit
 * 4-bit alphas, and DXT5 sets alphas from an interpolated 3-bit palette. Pixels of edge blocks
 * that fall past the image's width or height are dropped.
 */
#include "backend/gfx/dxt.h"

namespace backend::gfx {

namespace {

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Widens each channel by repeating its top bits in the low ones, so full scale stays full scale:
// r=31 gives (31<<3)|(31>>2) = 248|7 = 255, and 0 stays 0.
std::uint32_t Expand565(std::uint16_t c) {
    std::uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Weighted average of the B, G and R bytes (shifts 0, 8, 16); the result is always opaque,
// whatever alpha the inputs carry.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int wa, int wb, int div) {
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        std::uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * wa + cb * wb) / div) << shift;
    }
    return out;
}

// The colour half of a block: 16 ARGB words. `fourColours` forces the opaque
// four-colour mode that DXT3 and DXT5 always use.
void DecodeColours(const std::uint8_t* p, bool fourColours, std::uint32_t px[16]) {
    std::uint16_t c0 = Read16(p), c1 = Read16(p + 2);
    std::uint32_t pal[4];
    pal[0] = Expand565(c0);
    pal[1] = Expand565(c1);
    // DXT1 with c0 <= c1 switches to three colours plus transparent black at index 3.
    if (fourColours || c0 > c1) {
        pal[2] = Mix(pal[0], pal[1], 2, 1, 3);
        pal[3] = Mix(pal[0], pal[1], 1, 2, 3);
    } else {
        pal[2] = Mix(pal[0], pal[1], 1, 1, 2);
        pal[3] = 0;  // transparent black
    }
    std::uint32_t bits = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
    for (int i = 0; i < 16; ++i) px[i] = pal[(bits >> (2 * i)) & 3];
}

void SetAlpha(std::uint32_t& px, std::uint32_t a) { px = (px & 0x00FFFFFFu) | (a << 24); }

}  // namespace

void DecompressDxt(Format format, const std::uint8_t* blocks, int width, int height,
                   std::vector<std::uint32_t>* out) {
    out->assign(static_cast<std::size_t>(width) * height, 0u);
    // Block counts round up: a 5x3 image has 2x1 blocks.
    int bw = (width + 3) / 4, bh = (height + 3) / 4;
    int blockBytes = format == Format::DXT1 ? 8 : 16;
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const std::uint8_t* b = blocks + (static_cast<std::size_t>(by) * bw + bx) * blockBytes;
            std::uint32_t px[16];
            if (format == Format::DXT1) {
                DecodeColours(b, false, px);
            } else if (format == Format::DXT3) {
                DecodeColours(b + 8, true, px);
                for (int i = 0; i < 16; ++i) {
                    // Two 4-bit alphas per byte, low nibble first; times 17 maps 15 to 255.
                    std::uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 0xF;
                    SetAlpha(px[i], a * 17);
                }
            } else {
                DecodeColours(b + 8, true, px);
                std::uint32_t a0 = b[0], a1 = b[1], pal[8];
                pal[0] = a0;
                pal[1] = a1;
                if (a0 > a1) {
                    // When a0 > a1 there are six interpolated steps: i=1 gives (6*a0 + a1)/7.
                    for (int i = 1; i < 7; ++i) pal[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                } else {
                    for (int i = 1; i < 5; ++i) pal[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                    pal[6] = 0;
                    pal[7] = 255;
                }
                std::uint64_t bits = 0;
                // The 48 bits of 3-bit indices, taken little-endian from bytes 2 to 7.
                for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
                for (int i = 0; i < 16; ++i) SetAlpha(px[i], pal[(bits >> (3 * i)) & 7]);
            }
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    int X = bx * 4 + x, Y = by * 4 + y;
                    if (X < width && Y < height) (*out)[static_cast<std::size_t>(Y) * width + X] = px[y * 4 + x];
                }
        }
    }
}

}  // namespace backend::gfx
