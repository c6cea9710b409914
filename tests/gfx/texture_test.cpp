// Textures: creation and loading from memory in each file format, image and device
// sizes, locking, and use from a second thread.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <string>
#include <thread>

#include "backend/gfx/dds.h"
#include "backend/gfx/dxt.h"
#include "backend/gfx/texture_loader.h"
#include "gfx_fixture.h"
#include "support/image_files.h"

namespace gfxtest {
namespace {

using testing_support::EncodeImage;
using testing_support::EncodeTga;
using testing_support::FileKind;
using testing_support::WriteFile;


void Put32(std::string& s, size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A DDS header: either a four-character code or an uncompressed layout by masks.
std::string DdsHeader(int w, int h, std::uint32_t pfFlags, const char* fourCC, std::uint32_t bits, std::uint32_t r,
                      std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    std::string s(128, '\0');
    std::memcpy(&s[0], "DDS ", 4);
    Put32(s, 4, 124);
    Put32(s, 8, 0x1007);
    Put32(s, 12, static_cast<std::uint32_t>(h));
    Put32(s, 16, static_cast<std::uint32_t>(w));
    Put32(s, 76, 32);
    Put32(s, 80, pfFlags);
    if (fourCC) std::memcpy(&s[84], fourCC, 4);
    Put32(s, 88, bits);
    Put32(s, 92, r);
    Put32(s, 96, g);
    Put32(s, 100, b);
    Put32(s, 104, a);
    Put32(s, 108, 0x1000);
    return s;
}

// One DXT1 block of two colours: left half c0, right half c1.
std::string Dxt1Block(std::uint16_t c0, std::uint16_t c1) {
    std::string b(8, '\0');
    b[0] = static_cast<char>(c0 & 0xFF);
    b[1] = static_cast<char>(c0 >> 8);
    b[2] = static_cast<char>(c1 & 0xFF);
    b[3] = static_cast<char>(c1 >> 8);
    // Per row: pixels 0,1 index 0; pixels 2,3 index 1 -> 0b01010000 = 0x50.
    for (int i = 4; i < 8; ++i) b[i] = 0x50;
    return b;
}

using TextureTest = GfxTest;

TEST_F(TextureTest, CreatedTextureKeepsItsRequestedSize) {
    HTEXTURE t = oak->Texture_Create(100, 60);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(oak->Texture_GetWidth(t, true), 100);
    EXPECT_EQ(oak->Texture_GetHeight(t, true), 60);
    // The device holds no more than was asked for.
    EXPECT_EQ(oak->Texture_GetWidth(t), 100);
    EXPECT_EQ(oak->Texture_GetHeight(t), 60);
    EXPECT_EQ(oak->Texture_GetSize(t, true), 6000);
    EXPECT_EQ(oak->Texture_GetSize(t), 100 * 60 * 4);
    EXPECT_EQ(oak->Texture_Create(0, 10), 0u);
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't create texture");
}

TEST_F(TextureTest, PngLoadsFromMemoryWithImageAndDeviceSizes) {
    auto f = [](int x, int y) { return Argb((x + y) & 0xFF, x & 0xFF, y & 0xFF, 7); };
    std::string png = EncodeImage(FileKind::Png, 300, 200, f);
    HTEXTURE t = oak->Texture_Load(png.data(), static_cast<std::uint32_t>(png.size()));
    ASSERT_NE(t, 0u) << oak->System_GetErrorMessage();
    // The texture is the image's size: no border of powers of two.
    EXPECT_EQ(oak->Texture_GetWidth(t), 300);
    EXPECT_EQ(oak->Texture_GetHeight(t), 200);
    EXPECT_EQ(oak->Texture_GetWidth(t, true), 300);
    EXPECT_EQ(oak->Texture_GetHeight(t, true), 200);
    EXPECT_EQ(oak->Texture_GetSize(t), 300 * 200 * 4);
    const std::uint32_t* p = oak->Texture_Lock(t, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], f(0, 0));
    EXPECT_EQ(p[10 * 300 + 299], f(299, 10));
    EXPECT_EQ(p[199 * 300 + 299], f(299, 199));
    oak->Texture_Unlock(t);
}

TEST_F(TextureTest, OtherFileFormatsLoad) {
    auto f = [](int x, int) { return x < 4 ? kRed : kBlue; };
    // TGA has no signature: it is known by its file name.
    WriteFile(dir.file("picture.tga"), EncodeTga(8, 8, f));
    struct Case {
        const char* name;
        std::string data;  // empty: load the TGA file by name
    } cases[] = {
        {"jpeg", EncodeImage(FileKind::Jpeg, 8, 8, f)},
        {"bmp", EncodeImage(FileKind::Bmp, 8, 8, f)},
        {"tga", ""},
    };
    for (const Case& c : cases) {
        HTEXTURE t = c.data.empty() ? oak->Texture_Load(dir.file("picture.tga").c_str())
                                    : oak->Texture_Load(c.data.data(), static_cast<std::uint32_t>(c.data.size()));
        ASSERT_NE(t, 0u) << c.name << ": " << oak->System_GetErrorMessage();
        EXPECT_EQ(oak->Texture_GetWidth(t, true), 8) << c.name;
        const std::uint32_t* p = oak->Texture_Lock(t, true);
        ASSERT_NE(p, nullptr) << c.name;
        // JPEG is lossy: compare with a tolerance there only.
        auto near = [&](std::uint32_t a, std::uint32_t b) {
            for (int s = 0; s < 32; s += 8)
                if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 8) return false;
            return true;
        };
        EXPECT_TRUE(near(p[1], kRed)) << c.name << std::hex << " " << p[1];
        EXPECT_TRUE(near(p[6], kBlue)) << c.name << std::hex << " " << p[6];
        if (std::string(c.name) != "jpeg") {
            EXPECT_EQ(p[1], kRed) << c.name;
            EXPECT_EQ(p[7 * 8 + 6], kBlue) << c.name;
        }
        oak->Texture_Unlock(t);
    }
}

// A file written by SDL from a surface of the given pixel format.
std::string EncodeFromFormat(FileKind kind, std::uint32_t format, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, format);
    SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(argb->pixels) + y * argb->pitch)[x] =
                Argb((x * 7 + y) & 0xFF, (x * 13) & 0xFF, (y * 11) & 0xFF, (x * y + 3) & 0xFF);
    SDL_SetSurfaceBlendMode(argb, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(argb, nullptr, s, nullptr);
    SDL_FreeSurface(argb);
    std::vector<char> buf(static_cast<size_t>(w) * h * 4 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    int rc = kind == FileKind::Png ? IMG_SavePNG_RW(s, rw, 0) : IMG_SaveJPG_RW(s, rw, 0, 90);
    Sint64 size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    EXPECT_EQ(rc, 0);
    return std::string(buf.data(), static_cast<size_t>(size));
}

// Whatever way a decoded image takes into the texture (taken over where it lies at
// the texture's own size, grown in place from three bytes a pixel, or copied row by
// row into a larger texture), every pixel is what SDL's own conversion gives, and
// the border beyond the image is empty.
TEST_F(TextureTest, DecodedPixelsMatchSdlsConversionOnEveryPath) {
    struct Case {
        const char* name;
        FileKind kind;
        std::uint32_t format;
        int w, h;
        double kept = 1.0;  // of the file: a file cut short decodes as SDL decodes it too
    } cases[] = {
        {"png with alpha, texture size", FileKind::Png, SDL_PIXELFORMAT_ARGB8888, 64, 32},
        {"png with alpha, smaller", FileKind::Png, SDL_PIXELFORMAT_ARGB8888, 37, 21},
        {"png without alpha, texture size", FileKind::Png, SDL_PIXELFORMAT_RGB24, 32, 16},
        {"png without alpha, smaller", FileKind::Png, SDL_PIXELFORMAT_RGB24, 30, 9},
        {"jpeg, texture size", FileKind::Jpeg, SDL_PIXELFORMAT_RGB24, 64, 64},
        {"jpeg, smaller", FileKind::Jpeg, SDL_PIXELFORMAT_RGB24, 45, 7},
        {"jpeg, three pixels wide", FileKind::Jpeg, SDL_PIXELFORMAT_RGB24, 3, 5},
        {"jpeg, cut short", FileKind::Jpeg, SDL_PIXELFORMAT_RGB24, 64, 64, 0.6},
    };
    for (const Case& c : cases) {
        std::string file = EncodeFromFormat(c.kind, c.format, c.w, c.h);
        file.resize(static_cast<size_t>(static_cast<double>(file.size()) * c.kept));
        SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
        ASSERT_NE(decoded, nullptr) << c.name;
        SDL_Surface* expected = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(decoded);
        ASSERT_NE(expected, nullptr) << c.name;

        HTEXTURE t = oak->Texture_Load(file.data(), static_cast<std::uint32_t>(file.size()));
        ASSERT_NE(t, 0u) << c.name << ": " << oak->System_GetErrorMessage();
        const int tw = oak->Texture_GetWidth(t), th = oak->Texture_GetHeight(t);
        const std::uint32_t* p = oak->Texture_Lock(t, true);
        ASSERT_NE(p, nullptr) << c.name;
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                std::uint32_t want =
                    x < c.w && y < c.h
                        ? reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(expected->pixels) +
                                                                 y * expected->pitch)[x]
                        : 0u;
                if (p[static_cast<size_t>(y) * tw + x] != want && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        EXPECT_EQ(wrong, 0) << c.name << ": first at " << firstX << "," << firstY;
        oak->Texture_Unlock(t);
        oak->Texture_Free(t);
        SDL_FreeSurface(expected);
    }
}

// A load makes no pixel store it then throws away: a PNG or JPEG image is decoded into
// the one store the texture keeps, and a texture kept without alpha takes over the store
// it was loaded in.
TEST_F(TextureTest, ALoadMakesOnlyThePixelStoreItKeeps) {
    using backend::gfx::LoadFormat;
    struct Case {
        const char* name;
        FileKind kind;
        std::uint32_t format;
        int w, h;
        LoadFormat load;
        backend::gfx::Format made;
        std::uint64_t stores;
    } cases[] = {
        {"png with alpha, texture size", FileKind::Png, SDL_PIXELFORMAT_ARGB8888, 64, 32, LoadFormat::ForceA8R8G8B8,
         backend::gfx::Format::A8R8G8B8, 1},
        {"png without alpha, texture size, kept opaque", FileKind::Png, SDL_PIXELFORMAT_RGB24, 32, 16,
         LoadFormat::KeepFileFormat, backend::gfx::Format::X8R8G8B8, 1},
        {"png with alpha, sides not powers of two", FileKind::Png, SDL_PIXELFORMAT_ARGB8888, 37, 21,
         LoadFormat::ForceA8R8G8B8, backend::gfx::Format::A8R8G8B8, 1},
        {"jpeg, texture size", FileKind::Jpeg, SDL_PIXELFORMAT_RGB24, 64, 64, LoadFormat::ForceA8R8G8B8,
         backend::gfx::Format::A8R8G8B8, 1},
        {"jpeg, texture size, kept opaque", FileKind::Jpeg, SDL_PIXELFORMAT_RGB24, 64, 64, LoadFormat::KeepFileFormat,
         backend::gfx::Format::X8R8G8B8, 1},
    };
    for (const Case& c : cases) {
        const std::string file = EncodeFromFormat(c.kind, c.format, c.w, c.h);
        const std::uint64_t before = backend::gfx::PixelStore::Allocations();
        int result = -99;
        auto t = backend::gfx::LoadTextureFromMemory(&Dev(), file.data(), file.size(), false, c.load, nullptr, &result);
        ASSERT_TRUE(t) << c.name << ": " << result;
        EXPECT_EQ(backend::gfx::PixelStore::Allocations() - before, c.stores) << c.name;
        EXPECT_EQ(t->GetFormat(), c.made) << c.name;
        EXPECT_EQ(t->Pixels().size(), static_cast<size_t>(t->Width()) * t->Height()) << c.name;
    }
}

// A texture made around pixels a loader holds takes them where they lie, or, when they
// do not fit, leaves them with the loader.
TEST_F(TextureTest, TextureMadeFromPixelsTakesThemOrLeavesThem) {
    using backend::gfx::Format;
    struct Case {
        const char* name;
        int w, h;
        Format format;
        size_t words;
        bool made;
    } cases[] = {
        {"their size", 8, 4, Format::A8R8G8B8, 32, true},
        {"their size, no alpha", 8, 4, Format::X8R8G8B8, 32, true},
        {"too few words", 8, 8, Format::A8R8G8B8, 32, false},
        {"not 32-bit", 8, 4, Format::R5G6B5, 32, false},
        {"beyond the device", 1 << 20, 1, Format::A8R8G8B8, 32, false},
    };
    for (const Case& c : cases) {
        backend::gfx::PixelStore px;
        ASSERT_TRUE(px.Allocate(c.words, true));
        px[3] = 0xFF123456u;
        std::uint32_t* words = px.data();
        auto t = Dev().CreateTextureFrom(c.w, c.h, 1, c.format, px);
        EXPECT_EQ(static_cast<bool>(t), c.made) << c.name;
        if (!t) {
            EXPECT_EQ(px.data(), words) << c.name;
            continue;
        }
        EXPECT_TRUE(px.empty()) << c.name;
        EXPECT_EQ(t->Pixels().data(), words) << c.name;
        EXPECT_EQ(t->Pixels()[3], 0xFF123456u) << c.name;
        EXPECT_EQ(t->GetPool(), backend::gfx::Pool::Managed) << c.name;
    }
}

TEST_F(TextureTest, UnreadableDataFailsWithBothResults) {
    const char junk[] = "this is no picture";
    EXPECT_EQ(oak->Texture_Load(junk, sizeof(junk)), 0u);
    EXPECT_STREQ(oak->System_GetErrorMessage(),
                 "Can't create texture, HRESULT1 = -1, HRESULT2 = -1\nFileName: (memory)");
    // A file name goes through the resource loader; one that does not exist gives 0.
    EXPECT_EQ(oak->Texture_Load(dir.file("missing.png").c_str()), 0u);
}

// The size fields of a JPEG's first frame header.
std::string WithJpegSize(std::string jpeg, int w, int h) {
    for (size_t i = 2; i + 9 <= jpeg.size();) {
        const unsigned marker = static_cast<unsigned char>(jpeg[i + 1]);
        const size_t length = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[i + 5] = static_cast<char>(h >> 8);
            jpeg[i + 6] = static_cast<char>(h & 0xFF);
            jpeg[i + 7] = static_cast<char>(w >> 8);
            jpeg[i + 8] = static_cast<char>(w & 0xFF);
            return jpeg;
        }
        i += 2 + length;
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

void PutBe32(std::string& s, size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Files whose headers lie about their size, or that are no format textures are made
// from, fail before any decoder allocates from them.
TEST_F(TextureTest, HostileImagesAreRefused) {
    using backend::gfx::LoadFormat;
    auto grey = [](int, int) { return 0xFF808080u; };
    std::string tga8x0 = EncodeTga(8, 1, grey);
    tga8x0[14] = 0;
    std::string tga0x8 = EncodeTga(1, 8, grey);
    tga0x8[12] = 0;
    // 38 bytes claiming 65535 x 65535 pixels of 32 bits.
    std::string hugeTga = EncodeTga(4, 1, grey).substr(0, 18) + std::string(20, '\x7F');
    hugeTga[12] = hugeTga[13] = hugeTga[14] = hugeTga[15] = '\xFF';
    hugeTga[16] = 32;
    const std::string smallPng = EncodeImage(FileKind::Png, 8, 8, grey);
    std::string widePng = smallPng;
    PutBe32(widePng, 16, 1000000);
    std::string densePng = smallPng;
    PutBe32(densePng, 16, 4000);
    PutBe32(densePng, 20, 4000);
    std::string zeroPng = smallPng;
    PutBe32(zeroPng, 16, 0);
    const std::string bigJpeg = WithJpegSize(EncodeImage(FileKind::Jpeg, 8, 8, grey), 4000, 4000);
    std::string bigBmp = EncodeImage(FileKind::Bmp, 8, 8, grey);
    Put32(bigBmp, 18, 4000);
    Put32(bigBmp, 22, 4000);
    std::string flatBmp = EncodeImage(FileKind::Bmp, 8, 8, grey);
    Put32(flatBmp, 22, 0);
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>";
    const std::string xpm =
        "/* XPM */\nstatic char * x[] = {\n\"2 2 1 1\",\n\"a c #FF0000\",\n\"aa\",\n\"aa\"};\n";

    struct Case {
        const char* what;
        std::string data;
        const char* name;  // the file name the data came from
        int result;
    } cases[] = {
        {"TGA of no height", tga8x0, "a.tga", backend::gfx::kLoadInvalidData},
        {"TGA of no width", tga0x8, "a.tga", backend::gfx::kLoadInvalidData},
        {"TGA larger than its data", hugeTga, "a.tga", backend::gfx::kLoadInvalidData},
        {"TGA without a .tga name", EncodeTga(8, 8, grey), "a.png", backend::gfx::kLoadInvalidData},
        {"TGA from memory", EncodeTga(8, 8, grey), nullptr, backend::gfx::kLoadInvalidData},
        {"PNG a million pixels wide", widePng, nullptr, backend::gfx::kLoadInvalidData},
        {"PNG larger than its data", densePng, nullptr, backend::gfx::kLoadInvalidData},
        {"PNG of no width", zeroPng, nullptr, backend::gfx::kLoadInvalidData},
        {"JPEG larger than its data", bigJpeg, nullptr, backend::gfx::kLoadInvalidData},
        {"BMP larger than its data", bigBmp, nullptr, backend::gfx::kLoadInvalidData},
        {"BMP of no height", flatBmp, nullptr, backend::gfx::kLoadInvalidData},
        {"SVG", svg, "a.svg", backend::gfx::kLoadInvalidData},
        {"XPM", xpm, nullptr, backend::gfx::kLoadInvalidData},
    };
    for (const Case& c : cases) {
        for (LoadFormat format : {LoadFormat::KeepFileFormat, LoadFormat::ForceA8R8G8B8}) {
            int result = 0;
            auto t = backend::gfx::LoadTextureFromMemory(&Dev(), c.data.data(), c.data.size(), false, format,
                                                         nullptr, &result, c.name);
            EXPECT_EQ(t, nullptr) << c.what;
            EXPECT_EQ(result, c.result) << c.what;
        }
    }
    // The same images, whole and honest, still load.
    auto ok = [&](const std::string& data, const char* name) {
        int result = -99;
        auto t = backend::gfx::LoadTextureFromMemory(&Dev(), data.data(), data.size(), false,
                                                     LoadFormat::ForceA8R8G8B8, nullptr, &result, name);
        return t != nullptr && result == 0;
    };
    EXPECT_TRUE(ok(EncodeTga(8, 8, grey), "A.TGA"));
    EXPECT_TRUE(ok(smallPng, nullptr));
    EXPECT_TRUE(ok(EncodeImage(FileKind::Jpeg, 8, 8, grey), nullptr));
    EXPECT_TRUE(ok(EncodeImage(FileKind::Bmp, 8, 8, grey), nullptr));
}

// The PNG decoder reads past the end of its data as if more were there: a chunk that
// claims more bytes than remain, or data that ends before IEND, is refused before the
// decoder sees it (and so before it can check a claimed 1.7 GB for 10 s).
TEST_F(TextureTest, PngChunksLongerThanTheirDataAreRefusedBeforeDecoding) {
    using backend::gfx::LoadFormat;
    const std::string png = EncodeImage(FileKind::Png, 8, 8, [](int, int) { return 0xFF808080u; });
    // The chunks' offsets: IHDR at 8, IDAT at 33, IEND after it.
    ASSERT_EQ(png.compare(37, 4, "IDAT"), 0);
    const size_t iend = png.size() - 12;
    ASSERT_EQ(png.compare(iend + 4, 4, "IEND"), 0);
    std::string idat = png;
    PutBe32(idat, 33, 1700000000u);
    std::string past = png;
    PutBe32(past, 33, static_cast<std::uint32_t>(png.size()));  // just past the end
    std::string huge = png;
    PutBe32(huge, 33, 0xFFFFFFF0u);
    // An ancillary chunk before IDAT, claiming more than the file holds.
    std::string text = png.substr(0, 33) + std::string("\x7F\xFF\xFF\xFFtEXtkey", 11) + png.substr(33);
    std::string cut = png.substr(0, 50);
    std::string noEnd = png.substr(0, iend);
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"IDAT claiming 1.7 GB", idat},
        {"IDAT one byte past the end", past},
        {"IDAT claiming 4 GB", huge},
        {"tEXt claiming 2 GB", text},
        {"cut inside IDAT", cut},
        {"no IEND", noEnd},
    };
    for (const Case& c : cases) {
        for (LoadFormat format : {LoadFormat::KeepFileFormat, LoadFormat::ForceA8R8G8B8}) {
            SDL_ClearError();
            int result = 0;
            auto t = backend::gfx::LoadTextureFromMemory(&Dev(), c.data.data(), c.data.size(), false, format, nullptr,
                                                         &result);
            EXPECT_EQ(t, nullptr) << c.what;
            EXPECT_EQ(result, backend::gfx::kLoadInvalidData) << c.what;
            EXPECT_STREQ(SDL_GetError(), "") << c.what << ": the decoder never saw it";
        }
    }
    // Whole, and with bytes after IEND, it loads.
    for (const std::string& data : {png, png + "trailing bytes"}) {
        int result = -99;
        auto t = backend::gfx::LoadTextureFromMemory(&Dev(), data.data(), data.size(), false,
                                                     LoadFormat::ForceA8R8G8B8, nullptr, &result);
        EXPECT_NE(t, nullptr);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(TextureTest, CompressedDdsKeepsItsFormatAndCannotBeLocked) {
    // 8 x 4: two blocks, red|green and blue|white.
    std::string dds = DdsHeader(8, 4, 0x4, "DXT1", 0, 0, 0, 0, 0) + Dxt1Block(0xF800, 0x07E0) +
                      Dxt1Block(0x001F, 0xFFFF);
    HTEXTURE t = oak->Texture_Load(dds.data(), static_cast<std::uint32_t>(dds.size()));
    ASSERT_NE(t, 0u) << oak->System_GetErrorMessage();
    EXPECT_EQ(oak->Texture_GetSize(t), 16);  // two 8-byte blocks
    oak->_PostError("before");
    EXPECT_EQ(oak->Texture_Lock(t, true), nullptr);
    EXPECT_STREQ(oak->System_GetErrorMessage(), "before");

    Frame([&] { Draw(Quad(0, 0, 8, 4, kWhite, t)); });
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(2, 3), kGreen);
    EXPECT_EQ(Pixel(5, 0), kBlue);
    EXPECT_EQ(Pixel(7, 2), kWhite);
}

TEST_F(TextureTest, UncompressedDdsLayouts) {
    // 32-bit ARGB: its own format, lockable.
    std::string argb = DdsHeader(2, 1, 0x41, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    argb += std::string("\x03\x02\x01\x80\xFF\xFF\xFF\xFF", 8);
    HTEXTURE t = oak->Texture_Load(argb.data(), static_cast<std::uint32_t>(argb.size()));
    ASSERT_NE(t, 0u) << oak->System_GetErrorMessage();
    std::uint32_t* p = oak->Texture_Lock(t, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0x80010203u);
    EXPECT_EQ(p[1], 0xFFFFFFFFu);
    oak->Texture_Unlock(t);

    // 16-bit R5G6B5 stays 16-bit: drawn, not locked.
    std::string rgb565 = DdsHeader(2, 1, 0x40, nullptr, 16, 0xF800, 0x07E0, 0x1F, 0);
    rgb565 += std::string("\x00\xF8\x1F\x00", 4);
    HTEXTURE t16 = oak->Texture_Load(rgb565.data(), static_cast<std::uint32_t>(rgb565.size()));
    ASSERT_NE(t16, 0u);
    EXPECT_EQ(oak->Texture_GetSize(t16), 4);
    EXPECT_EQ(oak->Texture_Lock(t16, true), nullptr);
    Frame([&] { Draw(Quad(0, 0, 2, 1, kWhite, t16)); });
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(1, 0), kBlue);

    // Luminance has no texture format of its own: the second attempt makes it ARGB.
    std::string lum = DdsHeader(2, 1, 0x20000, nullptr, 8, 0xFF, 0, 0, 0);
    lum += std::string("\x40\xFF", 2);
    HTEXTURE tl = oak->Texture_Load(lum.data(), static_cast<std::uint32_t>(lum.size()));
    ASSERT_NE(tl, 0u);
    p = oak->Texture_Lock(tl, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xFF404040u);
    EXPECT_EQ(p[1], 0xFFFFFFFFu);
    oak->Texture_Unlock(tl);

    // Truncated pixel data is refused.
    std::string cut = DdsHeader(64, 64, 0x41, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + "abcd";
    EXPECT_EQ(oak->Texture_Load(cut.data(), static_cast<std::uint32_t>(cut.size())), 0u);
}

TEST(DxtDecoding, ThreeAndFiveCarryTheirAlpha) {
    // DXT3: explicit 4-bit alpha, row 0 alphas 0, 5, 10, 15 (x 17).
    std::string b3(16, '\0');
    b3[0] = 0x50;
    b3[1] = static_cast<char>(0xFA);
    std::string c = Dxt1Block(0xF800, 0xF800);
    std::memcpy(&b3[8], c.data(), 8);
    std::vector<std::uint32_t> out;
    backend::gfx::DecompressDxt(backend::gfx::Format::DXT3, reinterpret_cast<const std::uint8_t*>(b3.data()), 4, 4,
                                &out);
    EXPECT_EQ(out[0], 0x00FF0000u);
    EXPECT_EQ(out[1], 0x55FF0000u);
    EXPECT_EQ(out[2], 0xAAFF0000u);
    EXPECT_EQ(out[3], 0xFFFF0000u);

    // DXT5: alpha 255 and 0 interpolated in 7 steps; index 2 is (6·255 + 0) / 7.
    std::string b5(16, '\0');
    b5[0] = static_cast<char>(0xFF);
    b5[1] = 0;
    b5[2] = 0x02 | (0x01 << 3);  // pixel 0: index 2, pixel 1: index 1
    std::memcpy(&b5[8], c.data(), 8);
    backend::gfx::DecompressDxt(backend::gfx::Format::DXT5, reinterpret_cast<const std::uint8_t*>(b5.data()), 4, 4,
                                &out);
    EXPECT_EQ(out[0] >> 24, 6u * 255 / 7);
    EXPECT_EQ(out[1] >> 24, 0u);
    EXPECT_EQ(out[2] >> 24, 255u);

    // DXT1 with c0 <= c1: index 3 is transparent black.
    std::string b1 = Dxt1Block(0x0000, 0xFFFF);
    b1[4] = static_cast<char>(0xFF);
    backend::gfx::DecompressDxt(backend::gfx::Format::DXT1, reinterpret_cast<const std::uint8_t*>(b1.data()), 4, 4,
                                &out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[4], 0xFF000000u);
}

TEST_F(TextureTest, LockingRectangles) {
    HTEXTURE t = SolidTexture(16, 16, kBlack);
    // A rectangle: the pointer is its first pixel, rows a texture row apart.
    std::uint32_t* p = oak->Texture_Lock(t, false, 4, 2, 3, 2);
    ASSERT_NE(p, nullptr);
    p[0] = kRed;
    p[16 + 2] = kGreen;
    oak->Texture_Unlock(t);
    // Width 0 locks the whole level, whatever the height.
    p = oak->Texture_Lock(t, true, 4, 2, 0, 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2 * 16 + 4], kRed);
    EXPECT_EQ(p[3 * 16 + 6], kGreen);
    // A second lock before the unlock is refused.
    EXPECT_EQ(oak->Texture_Lock(t, true), nullptr);
    oak->Texture_Unlock(t);
    // The change reaches the screen.
    Frame([&] { Draw(Quad(0, 0, 16, 16, kWhite, t)); });
    EXPECT_EQ(Pixel(4, 2), kRed);
    EXPECT_EQ(Pixel(6, 3), kGreen);
    EXPECT_EQ(Pixel(5, 2), kBlack);

    struct Bad {
        HTEXTURE tex;
        int l, t, w, h;
    } bad[] = {{t, 10, 10, 8, 2}, {t, -1, 0, 2, 2}, {0, 0, 0, 0, 0}, {987654, 0, 0, 0, 0}};
    for (const Bad& b : bad) {
        oak->_PostError("");
        EXPECT_EQ(oak->Texture_Lock(b.tex, true, b.l, b.t, b.w, b.h), nullptr);
        EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't lock texture");
    }
}

// A lock between two draws of the same frame uploads only what changed, and the
// texture is drawn with the new pixels.
TEST_F(TextureTest, ChangesBetweenFramesAreUploaded) {
    HTEXTURE t = SolidTexture(8, 8, kRed);
    for (std::uint32_t c : {kGreen, kBlue}) {
        std::uint32_t* p = oak->Texture_Lock(t, false, 0, 0, 8, 8);
        for (int i = 0; i < 8 * 8; ++i) p[i] = c;
        oak->Texture_Unlock(t);
        Frame([&] { Draw(Quad(0, 0, 8, 8, kWhite, t)); });
        EXPECT_EQ(Pixel(3, 3), c);
    }
}

// Once drawn, a texture's pixels live in GL alone. Locks read them back there: a
// read-only lock just its rectangle, rows still a texture row apart; a lock for
// writing brings the whole copy back, which the texture then keeps, as one rewritten
// every frame needs. The loader thread cannot reach GL's copy.
TEST_F(TextureTest, DrawnTextureKeepsOnlyGLsCopyAndLocksReadItBack) {
    HTEXTURE t = SolidTexture(16, 8, kBlack);
    std::uint32_t* p = oak->Texture_Lock(t, false);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) p[y * 16 + x] = Argb(static_cast<std::uint32_t>(x * 16), 0x10, x, y);
    oak->Texture_Unlock(t);
    auto texel = [](int x, int y) { return Argb(static_cast<std::uint32_t>(x * 16), 0x10, x, y); };
    Frame([&] { Draw(Quad(0, 0, 16, 8, kWhite, t)); });
    EXPECT_FALSE(oak->_LookupTexture(t)->HasCpuCopy());

    // One texel, as the hit tests lock it.
    p = oak->Texture_Lock(t, true, 5, 3, 1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], texel(5, 3));
    oak->Texture_Unlock(t);
    // A rectangle: its rows a texture row apart.
    p = oak->Texture_Lock(t, true, 2, 4, 3, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], texel(2, 4));
    EXPECT_EQ(p[2], texel(4, 4));
    EXPECT_EQ(p[16 + 1], texel(3, 5));
    oak->Texture_Unlock(t);
    // The whole level.
    p = oak->Texture_Lock(t, true);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(p[y * 16 + x], texel(x, y)) << x << "," << y;
    oak->Texture_Unlock(t);
    EXPECT_FALSE(oak->_LookupTexture(t)->HasCpuCopy());

    // Another thread cannot read GL's copy: its lock fails as a lock does.
    std::uint32_t* fromThread = reinterpret_cast<std::uint32_t*>(1);
    std::thread([&] { fromThread = oak->Texture_Lock(t, true); }).join();
    EXPECT_EQ(fromThread, nullptr);
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Can't lock texture");

    // Writing: the lock sees every texel, the change is drawn, and the copy stays.
    p = oak->Texture_Lock(t, false, 8, 0, 8, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[16 * 7 + 7], texel(15, 7));
    p[0] = kGreen;
    oak->Texture_Unlock(t);
    Frame([&] { Draw(Quad(0, 0, 16, 8, kWhite, t)); });
    EXPECT_EQ(Pixel(8, 0), kGreen);
    EXPECT_TRUE(oak->_LookupTexture(t)->HasCpuCopy());
    p = oak->Texture_Lock(t, true, 8, 0, 1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], kGreen);
    oak->Texture_Unlock(t);
}

TEST_F(TextureTest, FreeingRefusesHandlesNotOnTheList) {
    HTARGET target = oak->Target_Create(8, 8, false);
    HTEXTURE tt = oak->Target_GetTexture(target);
    oak->Texture_Free(tt);
    oak->Texture_Free(424242);
    EXPECT_EQ(oak->Texture_GetWidth(tt), 8);
    HTEXTURE t = oak->Texture_Create(8, 8);
    oak->Texture_Free(t);
    EXPECT_EQ(oak->Texture_GetWidth(t), 0);
    EXPECT_EQ(oak->Texture_GetWidth(t, true), 0);
}

// A freed texture still bound to the batch is drawn safely by the pending batch.
TEST_F(TextureTest, FreeingATextureInThePendingBatch) {
    HTEXTURE t = SolidTexture(4, 4, kGreen);
    Frame([&] {
        Draw(Quad(0, 0, 4, 4, kWhite, t));
        oak->Texture_Free(t);
    });
    EXPECT_EQ(Pixel(1, 1), kGreen);
}

// The loader thread creates, loads and locks textures while the main thread draws.
TEST_F(TextureTest, TexturesMadeOnAnotherThread) {
    std::string png = EncodeImage(FileKind::Png, 16, 16, [](int, int) { return kGreen; });
    HTEXTURE loaded = 0, created = 0;
    std::thread loader([&] {
        loaded = oak->Texture_Load(png.data(), static_cast<std::uint32_t>(png.size()));
        created = oak->Texture_Create(16, 16);
        std::uint32_t* p = oak->Texture_Lock(created, false);
        if (p)
            for (int i = 0; i < 16 * 16; ++i) p[i] = kBlue;
        oak->Texture_Unlock(created);
    });
    HTEXTURE mine = SolidTexture(8, 8, kRed);
    for (int i = 0; i < 3; ++i) Frame([&] { Draw(Quad(0, 0, 8, 8, kWhite, mine)); });
    loader.join();
    ASSERT_NE(loaded, 0u);
    ASSERT_NE(created, 0u);
    Frame([&] {
        Draw(Quad(0, 0, 16, 16, kWhite, loaded));
        Draw(Quad(16, 0, 32, 16, kWhite, created));
    });
    EXPECT_EQ(Pixel(3, 3), kGreen);
    EXPECT_EQ(Pixel(20, 3), kBlue);
}

TEST_F(TextureTest, MipmappedTextureDrawsMinified) {
    std::string png = EncodeImage(FileKind::Png, 16, 16, [](int x, int y) { return ((x ^ y) & 1) ? kWhite : kBlack; });
    HTEXTURE t = oak->Texture_Load(png.data(), static_cast<std::uint32_t>(png.size()), true);
    ASSERT_NE(t, 0u);
    Frame([&] { Draw(Quad(0, 0, 2, 2, kWhite, t)); });
    // A checkerboard shrunk eightfold averages to grey.
    std::uint32_t g = Pixel(0, 0) & 0xFF;
    EXPECT_GT(g, 0x60u);
    EXPECT_LT(g, 0xA0u);
}

}  // namespace
}  // namespace gfxtest
