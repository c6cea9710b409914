/*
 * Parses a DDS file held in memory into a DdsImage, reading only its top-level surface. ReadDds
 * checks the magic, the 124-byte header size, sizes up to 65536 and the absence of cube or volume
 * caps, then takes one of two paths. Data with a FourCC has its DXT blocks copied raw, sized by
 * LevelBytes. Other data is read pixel by pixel, little-endian, and split through the header's
 * channel masks into 8-bit ARGB words. Once checks pass, both vectors are cleared, so a later
 * false return leaves them empty.
 */
#include "backend/gfx/dds.h"

#include <cstring>

namespace backend::gfx {

namespace {

// Header layout (little-endian 32-bit words after the four-byte magic "DDS ").
constexpr std::size_t kHeaderBytes = 128;
// Offsets count from the start of the file, magic included, so the header's size word at 4 reads
// 124 while kHeaderBytes is 128.
constexpr std::size_t kOffSize = 4, kOffHeight = 12, kOffWidth = 16;
constexpr std::size_t kOffPfFlags = 80, kOffFourCC = 84, kOffBitCount = 88;
constexpr std::size_t kOffMaskR = 92, kOffMaskG = 96, kOffMaskB = 100, kOffMaskA = 104, kOffCaps2 = 112;

constexpr std::uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40,
                        kPfLuminance = 0x20000;
constexpr std::uint32_t kCaps2CubeOrVolume = 0x200 | 0x200000;

// The caller must keep off + 3 inside the buffer; every header offset is below 128, which ReadDds
// checks first.
std::uint32_t U32(const std::uint8_t* p, std::size_t off) {
    return p[off] | (p[off + 1] << 8) | (p[off + 2] << 16) | (static_cast<std::uint32_t>(p[off + 3]) << 24);
}

// Packs the characters in the same byte order U32 reads, so FourCC("DXT1") equals the word stored
// in the file.
std::uint32_t FourCC(const char* s) {
    return static_cast<std::uint8_t>(s[0]) | (static_cast<std::uint8_t>(s[1]) << 8) |
           (static_cast<std::uint8_t>(s[2]) << 16) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24);
}

// One channel of a pixel through its mask, scaled to 8 bits; `none` without a mask.
std::uint32_t Channel(std::uint32_t px, std::uint32_t mask, std::uint32_t none) {
    if (!mask) return none;
    // The shift drops the mask's low zero bits, and the scale rounds to nearest: a 5-bit mask 0x1F
    // with value 16 gives (16 * 255 + 15) / 31 = 132.
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    std::uint32_t max = mask >> shift;
    std::uint32_t v = (px & mask) >> shift;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(v) * 255 + max / 2) / max);
}

Format NativeFormat(std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    // Masks must match exactly; a 32-bit layout with alpha mask 0xFF000000 becomes A8R8G8B8, any
    // other alpha mask X8R8G8B8.
    if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return a == 0xFF000000u ? Format::A8R8G8B8 : Format::X8R8G8B8;
    if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return Format::R8G8B8;
    if (bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x1F) return Format::R5G6B5;
    if (bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x1F) return a == 0x8000 ? Format::A1R5G5B5 : Format::X1R5G5B5;
    if (bits == 16 && r == 0x0F00 && g == 0x00F0 && b == 0x0F && a == 0xF000) return Format::A4R4G4B4;
    return Format::Unknown;
}

}  // namespace

bool IsDds(const void* data, std::size_t size) { return data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

bool ReadDds(const void* data, std::size_t size, DdsImage* out) {
    if (!IsDds(data, size) || size < kHeaderBytes || !out) return false;
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    if (U32(p, kOffSize) != 124) return false;
    std::uint32_t w = U32(p, kOffWidth), h = U32(p, kOffHeight);
    // The bound keeps w * h * 4 at most 2^34, so the pixel byte count below fits a 64-bit size_t.
    if (w == 0 || h == 0 || w > 65536 || h > 65536) return false;
    if (U32(p, kOffCaps2) & kCaps2CubeOrVolume) return false;
    std::uint32_t flags = U32(p, kOffPfFlags);
    const std::uint8_t* pixels = p + kHeaderBytes;
    std::size_t avail = size - kHeaderBytes;
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->blocks.clear();
    out->argb.clear();

    if (flags & kPfFourCC) {
        std::uint32_t cc = U32(p, kOffFourCC);
        Format f;
        // DXT2 and DXT4 share the block layouts of DXT3 and DXT5 and are read as those.
        if (cc == FourCC("DXT1")) f = Format::DXT1;
        else if (cc == FourCC("DXT2") || cc == FourCC("DXT3")) f = Format::DXT3;
        else if (cc == FourCC("DXT4") || cc == FourCC("DXT5")) f = Format::DXT5;
        else return false;
        // Only the top level is measured; any mip data after it stays unread.
        std::size_t need = LevelBytes(f, out->width, out->height);
        if (avail < need) return false;
        out->format = f;
        out->blocks.assign(pixels, pixels + need);
        return true;
    }

    std::uint32_t bits = U32(p, kOffBitCount);
    if (!(flags & (kPfRgb | kPfLuminance | kPfAlpha)) || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    std::uint32_t mr = U32(p, kOffMaskR), mg = U32(p, kOffMaskG), mb = U32(p, kOffMaskB);
    // Without an alpha flag the mask stays 0, so Channel gives 255 and every pixel is opaque.
    std::uint32_t ma = (flags & (kPfAlphaPixels | kPfAlpha)) ? U32(p, kOffMaskA) : 0;
    std::size_t bpp = bits / 8;
    std::size_t need = static_cast<std::size_t>(w) * h * bpp;
    if (avail < need) return false;
    // Luminance and alpha-only layouts have no texture format, so only argb holds them.
    out->format = (flags & kPfRgb) ? NativeFormat(bits, mr, mg, mb, ma) : Format::Unknown;
    out->argb.resize(static_cast<std::size_t>(w) * h);
    bool luminance = (flags & kPfLuminance) != 0;
    for (std::size_t i = 0; i < out->argb.size(); ++i) {
        const std::uint8_t* s = pixels + i * bpp;
        std::uint32_t px = 0;
        // Bytes 0x11 0x22 0x33 of a 24-bit pixel make 0x332211.
        for (std::size_t k = 0; k < bpp; ++k) px |= static_cast<std::uint32_t>(s[k]) << (8 * k);
        std::uint32_t a = Channel(px, ma, 255);
        std::uint32_t r, g, b;
        if (luminance) {
            // A luminance pixel's value sits under the red mask and is copied to all three
            // colours.
            r = g = b = Channel(px, mr, 0);
        } else {
            r = Channel(px, mr, 0);
            g = Channel(px, mg, 0);
            b = Channel(px, mb, 0);
        }
        out->argb[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    return true;
}

}  // namespace backend::gfx
