// Image files written from ARGB pictures, for tests that load textures.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

// An image file in memory, written by SDL from an ARGB picture.
enum class FileKind { Png, Jpeg, Bmp };
// Each pixel is f(x, y) stored as one ARGB word; rows are stepped by the surface's pitch, not by w
// * 4.
inline std::string EncodeImage(FileKind kind, int w, int h, const std::function<std::uint32_t(int, int)>& f) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x] = f(x, y);
    // A fixed memory stream that cannot grow: room for the raw pixels plus 4096 bytes for headers.
    std::vector<char> buf(static_cast<size_t>(w) * h * 4 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    int rc = kind == FileKind::Png    ? IMG_SavePNG_RW(s, rw, 0)
             : kind == FileKind::Jpeg ? IMG_SaveJPG_RW(s, rw, 0, 100)
                                      : SDL_SaveBMP_RW(s, rw, 0);
    // The stream's position after saving is the count of bytes written, so only those bytes are
    // returned.
    Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    EXPECT_EQ(rc, 0);
    return std::string(buf.data(), static_cast<size_t>(size));
}

// An uncompressed 24-bit TGA file, bottom row first.
inline std::string EncodeTga(int w, int h, const std::function<std::uint32_t(int, int)>& f) {
    // An 18-byte TGA header: type 2 (uncompressed true colour), width and height little-endian, 24
    // bits a pixel; descriptor byte 17 stays zero, the origin bottom-left.
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(w & 0xFF);
    out[13] = static_cast<char>(w >> 8);
    out[14] = static_cast<char>(h & 0xFF);
    out[15] = static_cast<char>(h >> 8);
    out[16] = 24;
    // With a bottom-left origin, rows go from h - 1 down to 0. Each pixel is written blue, green,
    // red, and alpha is dropped: 0xFF112233 becomes bytes 0x33, 0x22, 0x11.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = f(x, y);
            out += static_cast<char>(p & 0xFF);
            out += static_cast<char>((p >> 8) & 0xFF);
            out += static_cast<char>((p >> 16) & 0xFF);
        }
    return out;
}

// The same, written to a file.
inline void WriteImage(const std::string& path, FileKind kind, int w, int h,
                       const std::function<std::uint32_t(int, int)>& f) {
    WriteFile(path, EncodeImage(kind, w, h, f));
}

}  // namespace testing_support
