// A font that loads without a single glyph draws its texts as nothing: the core's log
// names it once, unless a line already said why; a font with glyphs logs nothing.
#include <unistd.h>
#include <zip.h>

#include <string>

#include "Tarrock/Resources/ResourceManager.h"
#include "font_fixture.h"

namespace fonttest {
namespace {

using testing_support::Count;

class NoGlyphTest : public LoggedCoreTest {
protected:
    std::string CoreLog() { return testing_support::ReadFile(dir.file("app.log")); }

    static std::string Warning(const std::string& path, const std::string& form) {
        return "Font " + path + " has no glyph, so its texts will not show (the file was read as " + form + ").";
    }
    // A resource pack of one entry.
    static void WritePack(const std::string& pack, const std::string& name, const std::string& text) {
        zipFile zip = zipOpen64(pack.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        zip_fileinfo info = {};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    }
};

TEST_F(NoGlyphTest, AFontWithoutGlyphsIsNamedOnceInTheCoreLog) {
    // The page picture that the OAK font texts below name.
    WriteTestFont(dir.path(), "unused.fnt");
    struct Case {
        const char* file;
        std::string content;
        bool glyphs;
        const char* form;  // "" for no warning
    } cases[] = {
        {"empty.fnt", "", false, "BMFont text"},
        {"placeholder.fnt", "The real font is in the pack.\n", false, "BMFont text"},
        {"header.fnt", "BMF\x03", false, "BMFont binary"},
        {"nochars.fnt", "[OAKFONT]\nBitmap = page.png\n", false, "OAK font text"},
        {"nopicture.fnt", "[OAKFONT]\nBitmap = nowhere.png\nChar=\"a\",0,0,8,12,0,0\n", false, "OAK font text"},
        // The core already said that this one is no font.
        {"wrongheader.fnt", "[OAKFONTX]\nBitmap = page.png\nChar=\"a\",0,0,8,12,0,0\n", false, ""},
        {"good.fnt", "[OAKFONT]\nBitmap = page.png\nChar=\"a\",0,0,8,12,0,0\n", true, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.file);
        testing_support::WriteFile(path, c.content);
        {
            // As a Font of the resource script is made.
            oakFont font(path.c_str());
            EXPECT_EQ(font.GetChar('a') != nullptr, c.glyphs) << c.file;
        }
        const std::string log = CoreLog();
        EXPECT_EQ(Count(log, "Font " + path + " has no glyph"), *c.form ? 1u : 0u) << c.file << "\n" << log;
        if (*c.form) {
            EXPECT_EQ(Count(log, Warning(path, c.form)), 1u) << c.file << "\n" << log;
        }
    }
    EXPECT_EQ(Count(CoreLog(), "Font " + dir.file("wrongheader.fnt") + " has incorrect format."), 1u);
}

// A font named by file, as MAIN_FONT is: asked for again and drawn with, it is still
// named once; the test's good BMFont text font is named never.
TEST_F(NoGlyphTest, ANamedFontIsReportedOncePerLoadNotPerText) {
    const std::string good = WriteTestFont(dir.path(), "blocks.fnt");
    const std::string empty = dir.file("main.fnt");
    testing_support::WriteFile(empty, "");
    Tarrock::CResourceManager* cache = Tarrock::CResourceManager::GetInstance();
    for (int i = 0; i < 3; ++i) {
        Tarrock::CResourceManager::FontHandle blank = cache->GetFont(empty);
        Tarrock::CResourceManager::FontHandle blocks = cache->GetFont(good);
        ASSERT_NE(blank.GetValue(), nullptr);
        ASSERT_NE(blocks.GetValue(), nullptr);
        EXPECT_EQ(blank.GetValue()->GetChar('a'), nullptr);
        EXPECT_NE(blocks.GetValue()->GetChar('a'), nullptr);
        Frame([&] {
            blank.GetValue()->Render(10, 10, OAKTEXT_LEFT, "Play");
            blocks.GetValue()->Render(10, 30, OAKTEXT_LEFT, "play");
        });
    }
    const std::string log = CoreLog();
    EXPECT_EQ(Count(log, Warning(empty, "BMFont text")), 1u) << log;
    EXPECT_EQ(Count(log, "has no glyph"), 1u) << log;
}

// A font named by file that only a resource pack holds is no font, since a font is read
// from its file on disk: the core's log names it once however often it is asked for, so
// that an author can tell why its texts do not show. A font with its file is not named.
TEST_F(NoGlyphTest, AFontNamedByFileWithNoFileOnDiskIsNamedOnce) {
    const std::string good = WriteTestFont(dir.path(), "blocks.fnt");
    const std::string pack = dir.file("fonts.zip");
    const std::string inPack = "data/Font/ff.fnt";
    const std::string text = "[OAKFONT]\nBitmap = page.png\nChar=\"a\",0,0,8,12,0,0\n";
    WritePack(pack, inPack, text);
    ASSERT_TRUE(oak->Resource_AttachPack(pack.c_str()));
    std::uint32_t size = 0;
    void* held = oak->Resource_Load(inPack.c_str(), &size);
    ASSERT_NE(held, nullptr) << "the pack holds the font";
    oak->Resource_Free(held);

    const std::string nowhere = dir.file("nowhere.fnt");
    Tarrock::CResourceManager* cache = Tarrock::CResourceManager::GetInstance();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache->GetFont(inPack).GetValue(), nullptr);
        EXPECT_EQ(cache->GetFont(nowhere, true).GetValue(), nullptr);
        EXPECT_NE(cache->GetFont(good).GetValue(), nullptr);
    }
    const std::string log = CoreLog();
    for (const std::string& name : {inPack, nowhere})
        EXPECT_EQ(Count(log, "Can't load font " + name + ": there is no file of that name on disk (a font named by "
                                                         "file needs one there, even when a resource pack holds the "
                                                         "font)."),
                  1u)
            << log;
    EXPECT_EQ(Count(log, "Can't load font"), 2u) << log;
}

// The OAK font text is read from the pack first: a disk file that only begins with "[OA",
// and an XML file that does not load, both take the pack's text when the pack holds the
// font's name, and say nothing; without it, the disk file's own text is read and is no
// OAK font text.
TEST_F(NoGlyphTest, APlaceholderOnDiskTakesThePacksOakFontText) {
    const std::string pack = dir.file("fonts.zip");
    // The pack's names are relative; the font's name is the same relative name.
    const std::string packed = "oak-font-placeholder-test.fnt";
    WritePack(pack, packed, "[OAKFONT]\nBitmap = page.png\nChar=\"a\",0,0,8,12,0,0\n");
    struct Case {
        const char* placeholder;
        bool packed;
        bool glyphs;
        bool incorrect;  // "has incorrect format." for it
    } cases[] = {
        {"[OAK]\n", true, true, false},
        {"<?xml version=\"1.0\"?>\n", true, true, false},
        {"[OAK]\n", false, false, true},
        {"<?xml version=\"1.0\"?>\n", false, false, true},
    };
    int unpacked = 0;
    for (const Case& c : cases) {
        // The core's log counts a line that repeats the one before rather than writing it
        // again: each font without the pack's text has a name of its own.
        const std::string name = c.packed ? packed : "oak-font-placeholder-" + std::to_string(++unpacked) + ".fnt";
        oak->Resource_RemoveAllPacks();
        if (c.packed) {
            ASSERT_TRUE(oak->Resource_AttachPack(pack.c_str()));
        }
        // The font's name is relative to the current folder, and a relative name the pack
        // does not hold is read beside the program: both are the case's folder.
        testing_support::TempDir here;
        testing_support::WriteFile(here.file(name), c.placeholder);
        WriteTestFont(here.path(), "unused.fnt");  // page.png, which the pack's text names
        const std::string appPath = oak->szAppPath;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(here.path().c_str()), 0);
        oak->szAppPath = here.path();
        const std::size_t before = CoreLog().size();
        bool glyphs;
        {
            oakFont font(name.c_str());
            glyphs = font.GetChar('a') != nullptr;
        }
        oak->szAppPath = appPath;
        ASSERT_EQ(chdir(cwd), 0);
        EXPECT_EQ(glyphs, c.glyphs) << c.placeholder << c.packed;
        const std::string log = CoreLog().substr(before);
        EXPECT_EQ(Count(log, "Font " + name + " has incorrect format."), c.incorrect ? 1u : 0u) << log;
        if (!c.incorrect) {
            EXPECT_EQ(log, "") << c.placeholder;
        }
    }
}

}  // namespace
}  // namespace fonttest
