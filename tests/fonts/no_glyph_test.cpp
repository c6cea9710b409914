// A font that loads without a single glyph draws its texts as nothing: the core's log
// names it once, unless a line already said why; a font with glyphs logs nothing.
#include <string>

#include "Tarrock/Resources/ResourceManager.h"
#include "font_fixture.h"

namespace fonttest {
namespace {

class NoGlyphTest : public LoggedCoreTest {
protected:
    std::string CoreLog() { return testing_support::ReadFile(dir.file("app.log")); }

    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    static std::string Warning(const std::string& path, const std::string& form) {
        return "Font " + path + " has no glyph, so its texts will not show (the file was read as " + form + ").";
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

}  // namespace
}  // namespace fonttest
