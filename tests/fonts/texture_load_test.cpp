// Texture loading: other extensions for missing names, the report on a name that
// is nowhere, size warnings, edge padding, and colour JPEG files with a separate
// alpha image; the bitmap class under the padding.
#include <cstdlib>
#include <filesystem>

#include "Tarrock/Console/Console.h"
#include "Tarrock/Resources/TextureLoad.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "font_fixture.h"
#include "platform/graphics/Bitmap.h"

namespace {

using testing_support::FileKind;
using testing_support::WriteImage;

class TextureLoadTest : public fonttest::LoggedCoreTest {
protected:
    void SetUp() override {
        fonttest::LoggedCoreTest::SetUp();
        // The game's scripts define the console's commands; an empty set will do here.
        Tarrock::CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
    }

    // The log's text with its CR LF line ends read as line feeds.
    std::string Log() {
        std::string text = testing_support::ReadFile(dir.file("Log.html")), out;
        for (char c : text)
            if (c != '\r') out += c;
        return out;
    }

    void Image(const std::string& name, FileKind kind, int w, int h, std::uint32_t color = 0xFF808080u) {
        WriteImage(dir.file(name), kind, w, h, [color](int, int) { return color; });
    }

    struct Size {
        int w, h;
    };
    Size ImageSize(HTEXTURE t) { return {oak->Texture_GetWidth(t, true), oak->Texture_GetHeight(t, true)}; }

    std::vector<std::uint32_t> Texels(HTEXTURE t) {
        const int w = oak->Texture_GetWidth(t), h = oak->Texture_GetHeight(t);
        const std::uint32_t* p = oak->Texture_Lock(t, true);
        EXPECT_NE(p, nullptr);
        std::vector<std::uint32_t> out(p, p + static_cast<size_t>(w) * h);
        oak->Texture_Unlock(t);
        return out;
    }
};

TEST_F(TextureLoadTest, OtherExtensionsForMissingNames) {
    Image("hall.png", FileKind::Png, 4, 4);
    testing_support::WriteFile(dir.file("hall.tga"), testing_support::EncodeTga(5, 3, [](int, int) { return 0u; }));
    Image("room.jpg", FileKind::Jpeg, 6, 2);
    struct Case {
        const char* name;
        int w, h;
    } cases[] = {
        {"hall.png", 4, 4},  // a name that exists loads as it is
        {"hall", 5, 3},      // every extension is tried; the last one found wins
        {"HALL.BMP", 5, 3},  // any case; the named extension is missing
        {"room.png", 6, 2},  // a missing PNG found as JPEG
        {"room", 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTEXTURE t = Tarrock::TextureLoad(dir.file(c.name), "");
        ASSERT_NE(t, 0u);
        EXPECT_EQ(ImageSize(t).w, c.w);
        EXPECT_EQ(ImageSize(t).h, c.h);
        oak->Texture_Free(t);
    }
    std::string path, ext;
    const std::string folder = dir.path().substr(0, dir.path().size() - 1);
    EXPECT_TRUE(Tarrock::TextureFindWithOtherExtension(folder, "HALL", path, ext));
    EXPECT_EQ(ext, "tga");
    EXPECT_EQ(path, folder + "/HALL.tga");
    EXPECT_FALSE(Tarrock::TextureFindWithOtherExtension(folder, "nothing", path, ext));
}

TEST_F(TextureLoadTest, ANameFoundNowhereIsReportedWithTheFolderListing) {
    Image("present.png", FileKind::Png, 2, 2);
    EXPECT_EQ(Tarrock::TextureLoad(dir.file("absent.png"), ""), 0u);
    const std::string folder = dir.path().substr(0, dir.path().size() - 1);
    std::string log = Log();
    EXPECT_NE(log.find("TextureLoad: Specified wrong texture file name \"" + dir.file("absent.png") +
                       "\" \nfileExists: false\nfileExt:\t \"png\"\nfileName:\t \"absent\"\nfilePath:\t \"" +
                       folder + "\"\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Folder contents :"), std::string::npos);
    EXPECT_NE(log.find("present.png"), std::string::npos);
    EXPECT_NE(log.find("</FONT>..\t"), std::string::npos);

    EXPECT_EQ(Tarrock::TextureLoad(dir.file("gone/absent.png"), ""), 0u);
    EXPECT_NE(Log().find("FindFirstFile failed. ErrorCode : 2"), std::string::npos);
}

TEST_F(TextureLoadTest, SizeWarnings) {
    Image("square.png", FileKind::Png, 2048, 2048);
    Image("wide.png", FileKind::Png, 2049, 16);
    HTEXTURE square = Tarrock::TextureLoad(dir.file("square.png"), "");
    ASSERT_NE(square, 0u);
    EXPECT_EQ(Log().find("permissible"), std::string::npos);
    EXPECT_TRUE(Tarrock::CConsole::Instance()->GetLines().empty());

    HTEXTURE wide = Tarrock::TextureLoad(dir.file("wide.png"), "");
    ASSERT_NE(wide, 0u);
    EXPECT_NE(Log().find("Animation created by more than the permissible size."), std::string::npos);
    const std::vector<std::string> expected = {"WARNING: " + dir.file("wide.png"),
                                               "WARNING: Animation created by more than the permissible size."};
    EXPECT_EQ(Tarrock::CConsole::Instance()->GetLines(), expected);
}

// The texture is the image's own size: its edges are the image's last column and row,
// with nothing beyond them to pad (drawing clamps such a side, see tests/gfx).
TEST_F(TextureLoadTest, TextureIsTheImagesOwnSize) {
    auto f = [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x << 8 | y); };
    WriteImage(dir.file("pad.png"), FileKind::Png, 100, 50, f);
    HTEXTURE t = Tarrock::TextureLoad(dir.file("pad.png"), "");
    ASSERT_NE(t, 0u);
    ASSERT_EQ(oak->Texture_GetWidth(t), 100);
    ASSERT_EQ(oak->Texture_GetHeight(t), 50);
    std::vector<std::uint32_t> px = Texels(t);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(px[static_cast<size_t>(y) * 100 + x], f(x, y)) << x << "," << y;
}

// Padding on plain memory: what is written where, by image and allocated size.
TEST(BitmapPadding, OnlyTheColumnAndRowJustOutsideTheImage) {
    struct Case {
        int w, h, aw, ah;
        std::vector<std::string> after;  // 'x' image, '>' copied column, 'v' copied row, '.' untouched
    } cases[] = {
        {3, 2, 3, 2, {"xxx", "xxx"}},
        {2, 2, 3, 2, {"xx>", "xx>"}},
        {2, 2, 4, 3, {"xx>.", "xx>.", "vvv."}},
        {3, 1, 3, 3, {"xxx", "vvv", "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.aw << "x" << c.ah);
        std::vector<std::uint32_t> mem(static_cast<size_t>(c.aw) * c.ah, 0xDEADu);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) mem[static_cast<size_t>(y) * c.aw + x] = 0xFF000000u | (y << 8) | x;
        PadBitmapEdges(mem.data(), c.w, c.h, c.aw, c.ah);
        for (int y = 0; y < c.ah; ++y)
            for (int x = 0; x < c.aw; ++x) {
                const std::uint32_t v = mem[static_cast<size_t>(y) * c.aw + x];
                const char kind = c.after[y][x];
                const int sx = std::min(x, c.w - 1), sy = std::min(y, c.h - 1);
                const std::uint32_t source = 0xFF000000u | (sy << 8) | sx;
                EXPECT_EQ(v, kind == '.' ? 0xDEADu : source) << x << ", " << y;
            }
    }
    PadBitmapEdges(nullptr, 2, 2, 4, 4);  // nothing to pad
}

TEST(Bitmap, AccessOutsideThePixelsTouchesNothing) {
    Graphics::TBitmap_t bitmap;
    bitmap.Resize(2, 2);
    bitmap.Pixel(0, 0) = 7;
    EXPECT_EQ(bitmap.Pixel(0, -1), 0u);
    bitmap.Pixel(0, -1) = 5;
    bitmap.Pixel(2, 0) = 5;
    EXPECT_EQ(bitmap.Pixel(0, -1), 0u);
    bitmap.SetOutsideValue(9);
    EXPECT_EQ(bitmap.Pixel(5, 5), 9u);
    EXPECT_EQ(bitmap.GetRow(-1)[0], 9u);
    EXPECT_EQ(bitmap.GetRow(0)[0], 7u);
    EXPECT_EQ(bitmap.GetRow(0)[2], 9u);
    EXPECT_EQ(bitmap.Pixel(0, 0), 7u);
    EXPECT_EQ(bitmap.Pixel(0, 1), 0u);

    // The same allocated area keeps its pixels; another one starts cleared.
    Graphics::TBitmap_t b;
    b.Resize(8, 2, 8, 2);
    b.Pixel(1, 7) = 0xABCD;
    b.Resize(4, 4, 4, 4);
    EXPECT_EQ(b.Pixel(3, 3), 0xABCDu);
    b.Resize(5, 4, 5, 4);
    EXPECT_EQ(b.Pixel(3, 3), 0u);

    // An image of no columns grows one of the outside value.
    Graphics::TBitmap_t empty;
    empty.Resize(0, 2, 2, 2);
    empty.SetOutsideValue(3);
    empty.ExtendEdges();
    EXPECT_EQ(empty.GetWidth(), 1);
    EXPECT_EQ(empty.Pixel(1, 0), 3u);
}

class AlphaImageTest : public TextureLoadTest {
protected:
    static constexpr std::uint32_t kColour = 0xFF3070C0u;
    static std::uint32_t AlphaAt(int x, int) { return static_cast<std::uint32_t>(x * 8); }

    void Colour(const std::string& name, int w = 30, int h = 20) { Image(name, FileKind::Jpeg, w, h, kColour); }
    void Alpha(const std::string& name, int w = 30, int h = 20) {
        WriteImage(dir.file(name), FileKind::Png, w, h, [](int x, int y) {
            const std::uint32_t a = AlphaAt(x, y);
            return 0xFF000000u | a << 16 | a << 8 | a;
        });
    }
    static bool NearColour(std::uint32_t p) {
        auto near = [](std::uint32_t a, std::uint32_t b) { return (a > b ? a - b : b - a) <= 4; };
        return near((p >> 16) & 0xFF, (kColour >> 16) & 0xFF) && near((p >> 8) & 0xFF, (kColour >> 8) & 0xFF) &&
               near(p & 0xFF, kColour & 0xFF);
    }
};

TEST_F(AlphaImageTest, TheAlphaImagesRedBecomesTheColourImagesAlpha) {
    Colour("hall.rgb.jpg");
    Alpha("hall.alpha.png");
    HTEXTURE t = Tarrock::TextureLoad(dir.file("hall"), "");
    ASSERT_NE(t, 0u);
    std::vector<std::uint32_t> px = Texels(t);
    const int pitch = oak->Texture_GetWidth(t);
    ASSERT_EQ(pitch, 30);
    ASSERT_EQ(oak->Texture_GetHeight(t), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const std::uint32_t p = px[static_cast<size_t>(y) * pitch + x];
            EXPECT_EQ(p >> 24, AlphaAt(x, y)) << x << ", " << y;
            EXPECT_TRUE(NearColour(p)) << std::hex << p;
        }
}

TEST_F(AlphaImageTest, WithoutAnAlphaImageTheColourImageStaysOpaque) {
    Colour("plain.rgb.jpg");
    Alpha("named.alpha.png");
    Colour("named.rgb.jpg");
    struct Case {
        const char* name;
        const char* alphaName;
        bool merged;
    } cases[] = {
        {"plain", "", false},
        {"named.rgb.jpg", "", false},  // given in full, its extension is "jpg": no alpha image
        {"named", "", true},
        {"plain", "named.alpha.png", true},  // an alpha image named by the caller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.alphaName);
        HTEXTURE t = Tarrock::TextureLoad(dir.file(c.name), *c.alphaName ? dir.file(c.alphaName) : "");
        ASSERT_NE(t, 0u);
        EXPECT_EQ(Texels(t)[5] >> 24, c.merged ? AlphaAt(5, 0) : 0xFFu);
        oak->Texture_Free(t);
    }
}

TEST_F(AlphaImageTest, NothingIsMergedBeyondWhatBothImagesHave) {
    // An alpha image smaller than the colour image: only the part both textures have.
    Colour("small.rgb.jpg", 30, 20);
    Alpha("small.alpha.png", 10, 10);
    HTEXTURE t = Tarrock::TextureLoad(dir.file("small"), "");
    ASSERT_NE(t, 0u);
    std::vector<std::uint32_t> px = Texels(t);
    const int pitch = oak->Texture_GetWidth(t);
    EXPECT_EQ(px[3] >> 24, AlphaAt(3, 0));
    EXPECT_EQ(px[static_cast<size_t>(12) * pitch + 20] >> 24, 0xFFu);
    oak->Texture_Free(t);

    // A damaged alpha image leaves the colour image as it is.
    Colour("broken.rgb.jpg");
    testing_support::WriteFile(dir.file("broken.alpha.png"), "not a picture");
    t = Tarrock::TextureLoad(dir.file("broken"), "");
    ASSERT_NE(t, 0u);
    EXPECT_EQ(Texels(t)[5] >> 24, 0xFFu);
    oak->Texture_Free(t);

    // A damaged colour image gives no texture at all.
    testing_support::WriteFile(dir.file("damaged.rgb.jpg"), "not a picture");
    Alpha("damaged.alpha.png");
    EXPECT_EQ(Tarrock::TextureLoad(dir.file("damaged"), ""), 0u);
}

}  // namespace
