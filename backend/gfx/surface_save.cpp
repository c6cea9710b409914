/*
 * Turns a rectangle of a texture's level 0 into a 24-bit BMP and writes it over the file at the
 * given path. Compressed textures are decoded whole from their blocks, and the rectangle is taken
 * from the decoded words. Other textures are read through a read-only lock of just that rectangle.
 * EncodeBmp builds the headers and the bottom-up rows, with Put16 and Put32 writing each field
 * little-endian.
 */
#include "backend/gfx/surface_save.h"

#include <cstdint>
#include <vector>

#include "backend/gfx/dxt.h"
#include "backend/os/files.h"

namespace backend::gfx {
namespace {

// The low byte goes first, as every BMP field is little-endian; Put32 is two of these, low half
// first.
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A bottom-up 24-bit BMP of width x height ARGB words (row after row, pitch in words).
std::string EncodeBmp(const std::uint32_t* pixels, int pitchWords, int width, int height) {
    // Each BMP row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 =
    // 16, so one pad byte per row.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::string out;
    // 54 bytes are the 14-byte file header plus the 40-byte info header, whose size is the 40
    // written below.
    out.reserve(54 + imageBytes);
    out += "BM";
    Put32(out, 54 + imageBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // no compression
    Put32(out, imageBytes);
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    // A positive height marks a bottom-up BMP, so the last row goes first. Each pixel is written
    // as blue, green, red (the word's low three bytes), and alpha is dropped.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * pitchWords;
        for (int x = 0; x < width; ++x) {
            out += static_cast<char>(row[x] & 0xFF);
            out += static_cast<char>((row[x] >> 8) & 0xFF);
            out += static_cast<char>((row[x] >> 16) & 0xFF);
        }
        out.append(rowBytes - static_cast<std::uint32_t>(width) * 3, '\0');
    }
    return out;
}

}  // namespace

bool SaveTextureAsBmp(Texture& texture, const LockRect& rect, const std::string& path, std::string* reason) {
    auto fail = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    // Right and bottom are exclusive, so left >= right means an empty rectangle; both that and an
    // out-of-bounds rectangle fail before anything is read.
    if (rect.left < 0 || rect.top < 0 || rect.right > texture.Width() || rect.bottom > texture.Height() ||
        rect.left >= rect.right || rect.top >= rect.bottom)
        return fail("the rectangle is not within the picture");
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::string file;
    if (IsCompressed(texture.GetFormat())) {
        if (texture.Blocks().size() < texture.LevelSize()) return fail("the picture's data is incomplete");
        std::vector<std::uint32_t> decoded;
        DecompressDxt(texture.GetFormat(), texture.Blocks().data(), texture.Width(), texture.Height(), &decoded);
        if (decoded.size() < static_cast<std::size_t>(texture.Width()) * texture.Height())
            return fail("the picture's data is incomplete");
        // The whole level was decoded, so the pitch is the texture's width in words, and the
        // rectangle's first word lies top * width + left words in.
        file = EncodeBmp(decoded.data() + static_cast<std::size_t>(rect.top) * texture.Width() + rect.left,
                         texture.Width(), width, height);
    } else {
        LockedRect locked{};
        if (!texture.Lock(&rect, true, &locked)) return fail("the picture cannot be read back");
        // The lock's pitch is in bytes; EncodeBmp steps in words, hence the division by 4.
        file = EncodeBmp(static_cast<const std::uint32_t*>(locked.bits), locked.pitch / 4, width, height);
        texture.Unlock();
    }
    return backend::os::ReplaceFileContents(path, file, reason);
}

}  // namespace backend::gfx
