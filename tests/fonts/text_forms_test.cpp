// Font files as text editors save them: a UTF-8 byte-order mark in front, and lines that
// end in LF, CR or CR LF. Each text form loads the same glyphs and draws the same pixels
// whichever of these it was saved with.
#include <filesystem>
#include <string>
#include <vector>

#include "font_fixture.h"
#include "platform/fonts/FontFormats.h"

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

// Everything the BMFont text loader gives, one line a field: the info, common and page
// values and every glyph, so that two loads compare whole and a difference shows where.
std::string Describe(const FontFormats::CFontInfo& info, int outline) {
    std::string text = "outline " + std::to_string(outline) + "\ncommon " + std::to_string(info.lineHeight) + " " +
                       std::to_string(info.base) + " " + std::to_string(info.scaleW) + " " +
                       std::to_string(info.scaleH) + "\n";
    for (const std::string& page : info.pages) text += "page " + page + "\n";
    for (const auto& [id, c] : info.chars) {
        for (int value : {id, int(c.x), int(c.y), int(c.width), int(c.height), int(c.xoffset), int(c.yoffset),
                          int(c.xadvance), int(c.page), int(c.channel)})
            text += std::to_string(value) + " ";
        text += "\n";
    }
    return text;
}

// A BMFont text font as its generator writes it, values padded with spaces, on two pages,
// with kerning pairs after its glyphs, saved with every kind and mix of line ends: each
// loads the same. The glyphs differ in every field, so that a line cut in the wrong place,
// lost or read twice shows; the last line of each value list is one the font needs.
TEST(BmFontTextLinesTest, EveryLineEndGivesTheSameFont) {
    const std::vector<std::string> lines = {
        "info face=\"Blocks\" size=-12 bold=0 italic=0 charset=\"\" unicode=1 padding=0,0,0,0 outline=2",
        "common lineHeight=19 base=15 scaleW=256 scaleH=128 pages=2 packed=0",
        "page id=0 file=\"blocks_0.png\"",
        "page id=1 file=\"blocks_1.png\"",
        "chars count=4",
        "char id=32   x=0     y=0     width=0     height=0     xoffset=0     yoffset=15    xadvance=5     page=0  chnl=15",
        "char id=65   x=3     y=4     width=11    height=13    xoffset=-1    yoffset=2     xadvance=10    page=0  chnl=15",
        "char id=9731 x=250   y=100   width=6     height=27    xoffset=2     yoffset=-3    xadvance=8     page=1  chnl=4",
        "kernings count=2",
        "kerning first=65  second=9731 amount=-2",
        "char id=66   x=17    y=120   width=9     height=7     xoffset=1     yoffset=8     xadvance=12    page=1  chnl=15",
        "kerning first=32  second=65  amount=1",
    };
    FontFormats::CFontInfo expected;
    expected.lineHeight = 19;
    expected.base = 15;
    expected.scaleW = 256;
    expected.scaleH = 128;
    expected.pages = {"blocks_0.png", "blocks_1.png"};
    auto glyph = [&](int id, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::int16_t xo,
                     std::int16_t yo, std::int16_t advance, std::uint16_t page, std::uint16_t channel) {
        FontFormats::CFontChar& c = expected.chars[id];
        c.x = x, c.y = y, c.width = w, c.height = h, c.xoffset = xo, c.yoffset = yo, c.xadvance = advance;
        c.page = page, c.channel = channel;
    };
    glyph(32, 0, 0, 0, 0, 0, 15, 5, 0, 15);
    glyph(65, 3, 4, 11, 13, -1, 2, 10, 0, 15);
    glyph(9731, 250, 100, 6, 27, 2, -3, 8, 1, 4);
    glyph(66, 17, 120, 9, 7, 1, 8, 12, 1, 15);
    const std::string want = Describe(expected, 2);

    // Each line joined to the next by the case's ends, taken in turn; then the file's end.
    struct Case {
        const char* what;
        std::vector<const char*> ends;
        const char* last;
        bool mark;
    } cases[] = {
        {"LF", {"\n"}, "\n", false},
        {"CR", {"\r"}, "\r", false},
        {"CR LF", {"\r\n"}, "\r\n", false},
        {"LF, the last line without an end", {"\n"}, "", false},
        {"CR, the last line without an end", {"\r"}, "", false},
        {"CR LF, the last line without an end", {"\r\n"}, "", false},
        {"the three in turn", {"\r\n", "\r", "\n"}, "\r", false},
        {"the three in turn the other way", {"\n", "\r", "\r\n"}, "\r\n", false},
        {"empty lines between", {"\r\n\r\n", "\n\n", "\r\r", "\n\r", "\r\r\n"}, "\r\n\r\n", false},
        {"CR LF after a byte-order mark", {"\r\n"}, "\r\n", true},
        {"CR after a byte-order mark", {"\r"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.mark ? kByteOrderMark : "";
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() ? c.ends[i % c.ends.size()] : c.last);
        FontFormats::CFontInfo info;
        FontFormats::CFontLoaderTextFormat loader(text, &info, "blocks.fnt");
        EXPECT_EQ(loader.Load(), 0);
        EXPECT_EQ(Describe(info, loader.GetOutline()), want);
    }
}

}  // namespace
}  // namespace fonttest
