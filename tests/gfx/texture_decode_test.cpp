// Pictures decoded straight into the texture's memory, and that memory reused from one
// load to the next as the program runs.
#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "backend/gfx/image_decoder.h"
#include "backend/os/heap.h"
#include "backend/os/kept_blocks.h"
#include "gfx_fixture.h"
#include "support/fake_clock.h"
#include "support/image_files.h"

namespace gfxtest {
namespace {

using testing_support::EncodeImage;
using testing_support::FileKind;
using testing_support::WriteFile;

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void PngFlush(png_structp) {}

// What a PNG file holds: its header's colour type, bit depth and interlacing, its
// palette and transparency, and its rows as the file packs them.
struct PngPicture {
    PngPicture(int colour, int depth, bool interlaced = false, std::vector<png_color> palette = {},
               std::vector<png_byte> paletteAlpha = {})
        : colour(colour), depth(depth), interlaced(interlaced), palette(std::move(palette)),
          paletteAlpha(std::move(paletteAlpha)) {}
    PngPicture& Transparent(png_color_16 c) {
        transparentColour = c;
        hasTransparentColour = true;
        return *this;
    }
    int colour;
    int depth;
    bool interlaced;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette
    png_color_16 transparentColour{};    // tRNS of grey or colour
    bool hasTransparentColour = false;
};

std::string EncodePng(const PngPicture& p, int w, int h) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the picture";
        return std::string();
    }
    png_set_write_fn(png, &out, &PngWrite, &PngFlush);
    png_set_IHDR(png, info, w, h, p.depth, p.colour, p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (!p.paletteAlpha.empty())
        png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
    if (p.hasTransparentColour) png_set_tRNS(png, info, nullptr, 0, &p.transparentColour);
    png_write_info(png, info);
    const int channels = p.colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : p.colour == PNG_COLOR_TYPE_RGB     ? 3
                         : p.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                               : 1;
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * channels * p.depth + 7) / 8;
    std::vector<png_byte> rows(rowBytes * h);
    // Every byte its own value, so each sample of each pixel differs from its neighbours.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<png_byte>((i * 37 + i / rowBytes * 11) & 0xFF);
    if (!p.palette.empty())
        for (png_byte& b : rows)  // indices within the palette, packed or not
            if (p.depth == 8) b = static_cast<png_byte>(b % p.palette.size());
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) pointers.push_back(&rows[static_cast<std::size_t>(y) * rowBytes]);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<png_color> Palette(int n) {
    std::vector<png_color> p;
    for (int i = 0; i < n; ++i)
        p.push_back(png_color{static_cast<png_byte>(i * 5), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)});
    return p;
}

// The picture as the engine made it before it decoded PNG files itself: SDL_image's
// surface in SDL's own conversion to ARGB words.
std::vector<std::uint32_t> AsSdlDecodes(const std::string& file, int* w, int* h) {
    std::vector<std::uint32_t> out;
    SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (!decoded) return out;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (!argb) return out;
    *w = argb->w;
    *h = argb->h;
    for (int y = 0; y < argb->h; ++y)
        for (int x = 0; x < argb->w; ++x)
            out.push_back(
                reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch)[x]);
    SDL_FreeSurface(argb);
    return out;
}

using TextureDecodeTest = GfxTest;

// Whatever a PNG file holds, the texture's pixels are what they were when SDL_image
// decoded it: palettes with and without transparency, grey of every depth, 16-bit
// channels, a transparent colour, interlacing, sizes the texture pads; and the border
// beyond the image is empty.
TEST_F(TextureDecodeTest, PngPixelsAreWhatSdlImageMadeOfThem) {
    png_color_16 colourKey{};
    colourKey.red = 37;
    colourKey.green = 11 + 37;
    colourKey.blue = 74;
    struct Case {
        const char* name;
        PngPicture picture;
        int w, h;
    } cases[] = {
        {"colour with alpha, texture size", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, 64, 32},
        {"colour with alpha, padded", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, 37, 21},
        {"colour", {PNG_COLOR_TYPE_RGB, 8}, 30, 9},
        {"colour, 16 bits", {PNG_COLOR_TYPE_RGB, 16}, 16, 16},
        {"colour with alpha, 16 bits", {PNG_COLOR_TYPE_RGB_ALPHA, 16}, 19, 5},
        {"colour with a transparent colour", PngPicture(PNG_COLOR_TYPE_RGB, 8).Transparent(colourKey), 8, 8},
        {"palette", {PNG_COLOR_TYPE_PALETTE, 8, false, Palette(40)}, 33, 17},
        {"palette of 4 bits", {PNG_COLOR_TYPE_PALETTE, 4, false, Palette(16)}, 13, 7},
        {"palette with one transparent entry", {PNG_COLOR_TYPE_PALETTE, 8, false, Palette(40), {255, 255, 0, 255}}, 20, 20},
        {"palette with partial alpha", {PNG_COLOR_TYPE_PALETTE, 8, false, Palette(40), {10, 128, 200, 0, 255, 77}}, 24, 9},
        {"grey", {PNG_COLOR_TYPE_GRAY, 8}, 31, 8},
        {"grey of 1 bit", {PNG_COLOR_TYPE_GRAY, 1}, 21, 6},
        {"grey of 4 bits", {PNG_COLOR_TYPE_GRAY, 4}, 9, 9},
        {"grey, 16 bits", {PNG_COLOR_TYPE_GRAY, 16}, 12, 3},
        {"grey with alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 17, 11},
        {"interlaced colour with alpha", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, 13, 9},
        {"interlaced palette", {PNG_COLOR_TYPE_PALETTE, 8, true, Palette(40)}, 29, 30},
    };
    for (const Case& c : cases) {
        const std::string file = EncodePng(c.picture, c.w, c.h);
        int w = 0, h = 0;
        const std::vector<std::uint32_t> expected = AsSdlDecodes(file, &w, &h);
        ASSERT_EQ(expected.size(), static_cast<size_t>(c.w) * c.h) << c.name;
        HTEXTURE t = oak->Texture_Load(file.data(), static_cast<std::uint32_t>(file.size()));
        ASSERT_NE(t, 0u) << c.name << ": " << oak->System_GetErrorMessage();
        EXPECT_EQ(oak->Texture_GetWidth(t, true), c.w) << c.name;
        EXPECT_EQ(oak->Texture_GetHeight(t, true), c.h) << c.name;
        const int tw = oak->Texture_GetWidth(t), th = oak->Texture_GetHeight(t);
        const std::uint32_t* p = oak->Texture_Lock(t, true);
        ASSERT_NE(p, nullptr) << c.name;
        int wrong = 0, firstX = -1, firstY = -1;
        std::uint32_t got = 0, want = 0;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const std::uint32_t e = x < c.w && y < c.h ? expected[static_cast<size_t>(y) * c.w + x] : 0u;
                if (p[static_cast<size_t>(y) * tw + x] != e && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                    got = p[static_cast<size_t>(y) * tw + x];
                    want = e;
                }
            }
        EXPECT_EQ(wrong, 0) << c.name << ": first at " << firstX << "," << firstY << std::hex << " got " << got
                            << " want " << want;
        oak->Texture_Unlock(t);
        oak->Texture_Free(t);
    }
}

// Grey with one grey value transparent, which SDL_image turned into colours that are
// not in the file: grey as grey, the one value transparent.
TEST_F(TextureDecodeTest, GreyWithATransparentGreyKeepsItsGreys) {
    png_color_16 key{};
    key.gray = 37;
    const std::string file = EncodePng(PngPicture(PNG_COLOR_TYPE_GRAY, 8).Transparent(key), 40, 3);
    HTEXTURE t = oak->Texture_Load(file.data(), static_cast<std::uint32_t>(file.size()));
    ASSERT_NE(t, 0u) << oak->System_GetErrorMessage();
    const int tw = oak->Texture_GetWidth(t);
    const std::uint32_t* p = oak->Texture_Lock(t, true);
    ASSERT_NE(p, nullptr);
    int transparent = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 40 + x;  // as EncodePng fills the rows
            const std::uint32_t grey = static_cast<std::uint32_t>((i * 37 + y * 11) & 0xFF);
            const std::uint32_t alpha = grey == key.gray ? 0u : 0xFFu;
            transparent += alpha == 0;
            EXPECT_EQ(p[static_cast<std::size_t>(y) * tw + x], (alpha << 24) | grey * 0x010101u) << x << "," << y;
        }
    EXPECT_GT(transparent, 0);
    oak->Texture_Unlock(t);
    oak->Texture_Free(t);
}

// A PNG file cut short or damaged inside its pixels fails to load, whichever way.
TEST_F(TextureDecodeTest, DamagedPngFilesFailCleanly) {
    const std::string whole = EncodePng({PNG_COLOR_TYPE_RGB_ALPHA, 8}, 64, 64);
    std::string cut = whole.substr(0, whole.size() * 2 / 3);
    std::string damaged = whole;
    // The first data chunk's bytes, its checksum now wrong.
    const std::size_t idat = damaged.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    for (std::size_t i = idat + 10; i < idat + 40 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    for (const std::string* file : {&cut, &damaged}) {
        EXPECT_EQ(oak->Texture_Load(file->data(), static_cast<std::uint32_t>(file->size())), 0u);
        EXPECT_NE(std::string(oak->System_GetErrorMessage()).find("Can't create texture"), std::string::npos);
    }
}

long PageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// The sanitizer's own allocator stands in for the C library's, whose setting this is.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR() GTEST_SKIP() << "the C library's allocator is not in use"
#else
#define SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR() (void)0
#endif

// As the program runs, every large block has a mapping of its own, given back when it is
// freed. A picture loaded after another was freed takes the memory that one left (its
// file's bytes, its pixels) instead of faulting in a thousand fresh pages of its own:
// in the same frame, and as well in a frame of its own 0.3 s later (the preloader's loads,
// a script loading one picture during play), the frame's end between them.
TEST_F(TextureDecodeTest, APictureLoadedAfterAFreedOneTakesNoFreshPages) {
    SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR();
    backend::os::MapLargeBlocksOnTheirOwn();
    testing_support::FakeClock clock;
    auto picture = [](int x, int y) {
        return Argb(255 - (x ^ y) % 200, (x * 7 + y) & 0xFF, (x * 13 + y * 3) & 0xFF, (y * 11 + x * x) & 0xFF);
    };
    struct Case {
        const char* name;
        FileKind kind;
        bool frameBetween;
    } cases[] = {
        {"png", FileKind::Png, false},
        {"jpeg", FileKind::Jpeg, false},
        {"png, a frame of its own", FileKind::Png, true},
        {"jpeg, a frame of its own", FileKind::Jpeg, true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string("picture.") + (c.kind == FileKind::Png ? "png" : "jpeg"));
        WriteFile(path, EncodeImage(c.kind, 1024, 1024, picture));
        oak->Texture_Free(oak->Texture_Load(path.c_str()));
        if (c.frameBetween) {
            oak->_FrameDone();
            clock.Advance(300);
            oak->_FrameDone();
        }
        const long before = PageFaults();
        HTEXTURE t = oak->Texture_Load(path.c_str());
        const long faults = PageFaults() - before;
        ASSERT_NE(t, 0u) << c.name << ": " << oak->System_GetErrorMessage();
        oak->Texture_Free(t);
        // 4 MB of pixels are 1024 pages of 4 KB.
        EXPECT_LT(faults, 100) << c.name;
    }
    backend::os::ReleaseKeptBlocks();
}

// A thread whose decodes may be given up (the preloader's, which the program waits for as
// it ends) stops a PNG or JPEG decode once its flag is set, and the decode fails as bad
// data does, without a second try another way; other threads decode on.
TEST_F(TextureDecodeTest, ADecodeIsGivenUpOnlyOnTheThreadWhoseFlagIsSet) {
    const auto colour = [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 3 + y); };
    for (FileKind kind : {FileKind::Png, FileKind::Jpeg}) {
        const std::string file = EncodeImage(kind, 256, 256, colour);
        const auto size = static_cast<std::uint32_t>(file.size());
        std::atomic<bool> flag{false};
        backend::gfx::SetDecodeAbandonFlag(&flag);
        HTEXTURE t = oak->Texture_Load(file.data(), size);
        EXPECT_NE(t, 0u) << "the flag not set";
        oak->Texture_Free(t);

        flag = true;
        EXPECT_EQ(oak->Texture_Load(file.data(), size), 0u);
        HTEXTURE elsewhere = 0;
        std::thread other([&] { elsewhere = oak->Texture_Load(file.data(), size); });
        other.join();
        EXPECT_NE(elsewhere, 0u) << "another thread's decode";
        oak->Texture_Free(elsewhere);
        backend::gfx::SetDecodeAbandonFlag(nullptr);
        t = oak->Texture_Load(file.data(), size);
        EXPECT_NE(t, 0u);
        oak->Texture_Free(t);
    }
}

}  // namespace
}  // namespace gfxtest
