// Font files as text editors save them: a UTF-8 byte-order mark in front, and lines that
// end in LF, CR or CR LF. Each text form loads the same glyphs and draws the same pixels
// whichever of these it was saved with.
#include <filesystem>
#include <string>
#include <vector>

#include "font_fixture.h"

namespace fonttest {
namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

struct LineEnd {
    const char* what;
    const char* text;
};
const LineEnd kLineEnds[] = {{"LF", "\n"}, {"CR", "\r"}, {"CR LF", "\r\n"}};

// The lines of a text, whichever line ends it uses.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Saved(const std::vector<std::string>& lines, const LineEnd& end, bool mark) {
    std::string text = mark ? kByteOrderMark : "";
    for (const std::string& line : lines) text += line + end.text;
    return text;
}

// Three glyphs, a, b and c, in each text form: the 8x12 block of the fixture's
// "page.png", drawn one pixel right of the pen and advancing 10 pixels. The OAK form
// puts the glyph's top at the line's top, the BMFont forms two pixels below it.
struct Form {
    const char* name;
    std::vector<std::string> lines;
    float height;  // the tallest glyph, or the BMFont text form's line height
    int down;      // how far below the line's top the glyphs start
};

std::vector<Form> Forms() {
    std::vector<Form> forms;
    forms.push_back({"OAK font text",
                     {"[OAKFONT]", "Bitmap = page.png", "Char=\"a\",0,0,8,12,1,1", "Char=62,0,0,8,12,1,1",
                      "Char = \"c\" , 0 , 0 , 8 , 12 , 1 , 1"},
                     12,
                     0});
    std::vector<std::string> text = {"info face=\"Blocks\" size=12 outline=0",
                                     "common lineHeight=16 base=12 scaleW=16 scaleH=16 pages=1 packed=0",
                                     "page id=0 file=\"page.png\"", "chars count=3"};
    std::vector<std::string> xml = {"<?xml version=\"1.0\"?>", "<font>",
                                    "  <common lineHeight=\"16\" base=\"12\" pages=\"1\"/>",
                                    "  <pages>", "    <page id=\"0\" file=\"page.png\"/>", "  </pages>",
                                    "  <chars count=\"3\">"};
    for (char c : {'a', 'b', 'c'}) {
        const std::string id = std::to_string(static_cast<int>(c));
        text.push_back("char id=" + id + " x=0 y=0 width=8 height=12 xoffset=1 yoffset=2 xadvance=10 page=0 chnl=15");
        xml.push_back("    <char id=\"" + id +
                      "\" x=\"0\" y=\"0\" width=\"8\" height=\"12\" xoffset=\"1\" yoffset=\"2\" xadvance=\"10\" "
                      "page=\"0\" chnl=\"15\"/>");
    }
    text.push_back("kerning first=97 second=98 amount=-1");
    xml.push_back("  </chars>");
    xml.push_back("</font>");
    forms.push_back({"BMFont text", text, 16, kGlyphDown});
    // The first line a mark would stick to is then one the font needs.
    forms.push_back({"BMFont text without its info line", std::vector<std::string>(text.begin() + 1, text.end()), 16,
                     kGlyphDown});
    forms.push_back({"BMFont XML", xml, 12, kGlyphDown});
    return forms;
}

class TextFontFormsTest : public FontTest {
protected:
    std::string CoreLog() { return testing_support::ReadFile(dir.file("app.log")); }

    // The drawn lines of the text in a font loaded from the file.
    std::vector<DrawnLine> Drawn(oakFont& loaded, const char* text) {
        Frame([&] { loaded.Render(20, 10, OAKTEXT_LEFT, text); });
        return Lines();
    }
    // Every pixel of the screen with the text drawn.
    std::vector<std::uint32_t> Screen(oakFont& loaded, const char* text) {
        Frame([&] { loaded.Render(20, 10, OAKTEXT_LEFT, text); });
        return Read(0, 0, kScreenW, kScreenH);
    }
};

TEST_F(TextFontFormsTest, EachTextFormLoadsWithAByteOrderMarkAndAnyLineEnd) {
    int n = 0;
    for (const Form& form : Forms()) {
        for (bool mark : {false, true}) {
            for (const LineEnd& end : kLineEnds) {
                const std::string what =
                    std::string(form.name) + (mark ? ", byte-order mark, " : ", ") + end.what;
                SCOPED_TRACE(what);
                // Beside the fixture's page.png; a name of its own, as the core's log
                // counts a line that repeats the one before rather than writing it again.
                const std::string path = dir.file("form" + std::to_string(++n) + ".fnt");
                testing_support::WriteFile(path, Saved(form.lines, end, mark));
                const std::size_t logBefore = CoreLog().size();
                oakFont loaded(path.c_str());
                for (char c : {'a', 'b', 'c'}) EXPECT_NE(loaded.GetChar(static_cast<unsigned>(c)), nullptr) << c;
                EXPECT_EQ(loaded.GetChar('d'), nullptr);
                EXPECT_FLOAT_EQ(loaded.GetHeight(), form.height);
                const std::vector<DrawnLine> lines = Drawn(loaded, "abc");
                EXPECT_EQ(lines.size(), 1u);
                if (lines.size() == 1) {
                    EXPECT_EQ(lines[0].top, 10 + form.down);
                    EXPECT_EQ(lines[0].starts, Glyphs(20, 3));
                }
                const std::string log = CoreLog().substr(logBefore);
                EXPECT_EQ(log.find("Font " + path), std::string::npos) << log;
            }
        }
    }
}

// The game's own main font, saved again by an editor: every glyph, and the same pixels.
TEST_F(TextFontFormsTest, TheGamesFontSavedByAnEditorDrawsAsBefore) {
    const std::filesystem::path fonts = std::filesystem::path(OAK_SOURCE_DIR) / "data/Font";
    const std::string original = testing_support::ReadFile((fonts / "main.fnt").string());
    ASSERT_EQ(original.compare(0, 9, "[OAKFONT]"), 0);
    std::filesystem::copy_file(fonts / "main.png", dir.file("main.png"));
    const std::vector<std::string> lines = SplitLines(original);

    const std::string asShipped = dir.file("shipped.fnt");
    testing_support::WriteFile(asShipped, original);
    std::vector<std::uint32_t> expected;
    std::size_t glyphs = 0;
    {
        oakFont shipped(asShipped.c_str());
        for (unsigned c = 0; c < 0x100; ++c) glyphs += shipped.GetChar(c) != nullptr;
        ASSERT_EQ(Drawn(shipped, "Play").size(), 1u);
        expected = Screen(shipped, "Play");
    }
    ASSERT_EQ(glyphs, 0x100u - 0x20u) << "the codes 0x20 to 0xFF";

    int n = 0;
    for (bool mark : {false, true}) {
        for (const LineEnd& end : kLineEnds) {
            SCOPED_TRACE(std::string(mark ? "byte-order mark, " : "") + end.what);
            const std::string path = dir.file("saved" + std::to_string(++n) + ".fnt");
            testing_support::WriteFile(path, Saved(lines, end, mark));
            oakFont saved(path.c_str());
            std::size_t count = 0;
            for (unsigned c = 0; c < 0x100; ++c) count += saved.GetChar(c) != nullptr;
            EXPECT_EQ(count, glyphs);
            EXPECT_TRUE(Screen(saved, "Play") == expected) << "the pixels differ";
        }
    }
    EXPECT_EQ(CoreLog().find("Font "), std::string::npos) << CoreLog();
}

// The mark is passed over, nothing more: what follows it must still be a font.
TEST_F(TextFontFormsTest, WhatFollowsTheMarkIsReadAsAtTheStart) {
    struct Case {
        const char* file;
        std::string content;
        const char* line;  // the core's line naming the font
    } cases[] = {
        {"wrongheader.fnt", std::string(kByteOrderMark) + "[OAKFONTX]\r\nBitmap = page.png\r\nChar=\"a\",0,0,8,12,1,1\r\n",
         " has incorrect format."},
        {"twomarks.fnt",
         std::string(kByteOrderMark) + kByteOrderMark + "[OAKFONT]\nBitmap = page.png\nChar=\"a\",0,0,8,12,1,1\n",
         " has no glyph, so its texts will not show (the file was read as BMFont text)."},
        {"markonly.fnt", kByteOrderMark,
         " has no glyph, so its texts will not show (the file was read as BMFont text)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        testing_support::WriteFile(path, c.content);
        oakFont loaded(path.c_str());
        EXPECT_EQ(loaded.GetChar('a'), nullptr);
        EXPECT_NE(CoreLog().find("Font " + path + c.line), std::string::npos) << CoreLog();
    }
}

}  // namespace
}  // namespace fonttest
