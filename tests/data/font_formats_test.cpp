/*
 * Tests that load the same three glyphs from the BMFont text, binary and XML forms and from the
 * OAK text form, then check odd and damaged inputs for each. The fixture writes each font file
 * under a temporary fonts directory. It calls LoadFont with the CoreLog core and a FakeTextures
 * that records every texture load instead of touching the graphics system. Expectations compare
 * the parsed SFontDescription with kGlyphs, and the paths and mipmap flags asked for. Rejected
 * files are also checked through the text written to the core's log file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "data_support.h"
#include "platform/fonts/FontFormats.h"
#include "support/temp_dir.h"

using namespace FontFormats;
using data_tests::CoreLog;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Hands out a new handle per load and remembers what was asked for.
class FakeTextures : public IFontTextures {
public:
    // Each request records the path and mipmap flag before deciding the result, so the loads of
    // failing paths are still counted.
    HTEXTURE Load(const std::string& path, bool mipmap) override {
        loads.push_back(path);
        mipmaps.push_back(mipmap);
        // A failing path returns 0 before next advances, so handles count successful loads only:
        // the first is 100 and the second 101.
        if (failing.count(path)) return 0;
        return next++;
    }
    void Free(HTEXTURE texture) override { freed.push_back(texture); }

    std::vector<std::string> loads;
    std::vector<bool> mipmaps;
    std::vector<HTEXTURE> freed;
    std::set<std::string> failing;
    // OakTextOddities relies on handles starting at 100.
    HTEXTURE next = 100;
};

struct Glyph {
    int id, x, y, w, h, xoffset, yoffset, xadvance, page;
};

// The same three glyphs in every form.
const Glyph kGlyphs[] = {
    {32, 22, 2, 3, 1, 0, 28, 6, 0},
    {65, 1, 2, 10, 20, 1, 2, 11, 0},
    {66, 12, 2, 9, 24, -1, 0, 10, 0},
};

// Text form with CR LF line ends, extra spaces after the id, a channel key and one kerning pair,
// all of which the loader must get past.
std::string BmText() {
    std::string s =
        "info face=\"Test Face\" size=32 bold=0 outline=1\r\n"
        "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\r\n"
        "page id=0 file=\"font_0.png\"\r\n"
        "chars count=3\r\n";
    for (const Glyph& g : kGlyphs) {
        s += "char id=" + std::to_string(g.id) + "   x=" + std::to_string(g.x) + " y=" + std::to_string(g.y) +
             " width=" + std::to_string(g.w) + " height=" + std::to_string(g.h) + " xoffset=" +
             std::to_string(g.xoffset) + " yoffset=" + std::to_string(g.yoffset) + " xadvance=" +
             std::to_string(g.xadvance) + " page=" + std::to_string(g.page) + " chnl=15\r\n";
    }
    return s + "kernings count=1\r\nkerning first=65 second=66 amount=-1\r\n";
}

// Writes the low byte first. A negative value keeps its two's-complement bytes, so -1 becomes FF
// FF.
void Put16(std::string& s, int v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// Low half, then high half: 65 becomes 41 00 00 00.
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, static_cast<int>(v & 0xFFFF));
    Put16(s, static_cast<int>(v >> 16));
}
// A block is its type byte, the body length as 4 little-endian bytes, then the body. For example,
// "xx" of type 9 takes 7 bytes.
void Block(std::string& s, int type, const std::string& body) {
    s += static_cast<char>(type);
    Put32(s, static_cast<std::uint32_t>(body.size()));
    s += body;
}

// Each record is 20 bytes: a 4-byte id, seven 2-byte fields, and the page and channel bytes. The
// three glyphs make a 60-byte chars block.
std::string BinaryChar(const Glyph& g) {
    std::string c;
    Put32(c, static_cast<std::uint32_t>(g.id));
    Put16(c, g.x);
    Put16(c, g.y);
    Put16(c, g.w);
    Put16(c, g.h);
    Put16(c, g.xoffset);
    Put16(c, g.yoffset);
    Put16(c, g.xadvance);
    c += static_cast<char>(g.page);
    c += static_cast<char>(15);
    return c;
}

// The default page name has 11 bytes: "font_0.png" with its terminating NUL.
std::string BmBinary(int pages = 1, const std::string& pageNames = std::string("font_0.png", 11)) {
    std::string s("BMF\x03", 4);
    std::string info(20, '\0');
    info[13] = 1;
    Block(s, 1, info);
    std::string common;
    // Same order as the text form's common line: lineHeight, base, scaleW, scaleH, pages. With the
    // 5 bytes after it, the block is 15 bytes long.
    for (int v : {32, 26, 256, 256, pages}) Put16(common, v);
    common += '\0';
    common += std::string(4, '\0');
    Block(s, 2, common);
    Block(s, 3, pageNames);
    std::string chars;
    for (const Glyph& g : kGlyphs) chars += BinaryChar(g);
    Block(s, 4, chars);
    std::string kerning;
    Put32(kerning, 65);
    Put32(kerning, 66);
    Put16(kerning, -1);
    // A 10-byte kerning block: first 65, second 66, amount -1.
    Block(s, 5, kerning);
    return s;
}

// The XML form has no scaleW or scaleH, and a spacing of "1,2" that the loader splits into x and
// y.
std::string BmXml() {
    std::string s =
        "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"Test\" size=\"32\" spacing=\"1,2\"/>\n"
        "  <common lineHeight=\"32\" base=\"26\" pages=\"1\"/>\n"
        "  <pages>\n    <page id=\"0\" file=\"font_0.png\" />\n  </pages>\n  <chars count=\"3\">\n";
    for (const Glyph& g : kGlyphs) {
        s += "    <char id=\"" + std::to_string(g.id) + "\" x=\"" + std::to_string(g.x) + "\" y=\"" +
             std::to_string(g.y) + "\" width=\"" + std::to_string(g.w) + "\" height=\"" + std::to_string(g.h) +
             "\" xoffset=\"" + std::to_string(g.xoffset) + "\" yoffset=\"" + std::to_string(g.yoffset) +
             "\" xadvance=\"" + std::to_string(g.xadvance) + "\" page=\"0\" chnl=\"15\" />\n";
    }
    return s + "  </chars>\n  <kernings count=\"0\"/>\n</font>\n";
}

// The OAK form holds rectangles with pre and post instead of offsets and advances.
std::string OakText() {
    // Codes are hex, so 41 and 42 are glyphs 65 and 66, and the last two fields are pre and post.
    // The third line checks spaces around every field.
    return "[OAKFONT]\r\n\r\nBitmap = font_0.png\r\n"
           "Char=\" \",22,2,3,1,-1,-1\r\n"
           "Char=41,1,2,10,20,0,1\r\n"
           "Char = 42 , 12 , 2 , 9 , 24 , -1 , 2\r\n";
}

class FontFormatsTest : public ::testing::Test {
protected:
    // Creates the fonts directory first and returns the full path for Load.
    std::string Write(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(dir.file("fonts"));
        WriteFile(dir.file("fonts/" + name), content);
        return dir.file("fonts/" + name);
    }
    // With given and data left at their defaults, the font is read from path.
    // OakTextWithAGivenTexture passes both to read from memory with a ready texture.
    SFontDescription Load(const std::string& path, HTEXTURE given = 0, const char* data = nullptr,
                          std::size_t size = 0) {
        SFontDescription font;
        LoadFont(log.oak(), textures, path, data, size, given, true, font);
        return font;
    }
    // The BMFont text and binary forms hand page paths to the texture loader with backslashes, so
    // expectations build that form.
    std::string Backslashed(std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    TempDir dir;
    // Declared after dir because it logs into dir. Being destroyed first, it releases the core
    // before the directory goes away.
    CoreLog log{dir};
    FakeTextures textures;
};

// The BMFont forms carry offsets and advances, so pre and post must stay zero and bmFont must be
// set.
void ExpectBmGlyphs(const SFontDescription& font) {
    ASSERT_EQ(font.glyphs.size(), 3u);
    for (const Glyph& g : kGlyphs) {
        // at() throws for a missing id. The size assertion above runs first.
        const SFontGlyph& f = font.glyphs.at(static_cast<unsigned>(g.id));
        EXPECT_EQ(f.texture, font.pages.at(0)) << g.id;
        EXPECT_EQ(f.x, g.x);
        EXPECT_EQ(f.y, g.y);
        EXPECT_EQ(f.width, g.w);
        EXPECT_EQ(f.height, g.h);
        EXPECT_EQ(f.xoffset, g.xoffset);
        EXPECT_EQ(f.yoffset, g.yoffset);
        EXPECT_EQ(f.xadvance, g.xadvance);
        EXPECT_EQ(f.pre, 0.0f);
        EXPECT_EQ(f.post, 0.0f);
    }
    EXPECT_TRUE(font.bmFont);
}

}  // namespace

TEST_F(FontFormatsTest, BmFontTextForm) {
    const std::string path = Write("text.fnt", BmText());
    SFontDescription font = Load(path);
    ASSERT_EQ(font.pages.size(), 1u);
    EXPECT_EQ(textures.loads, std::vector<std::string>{Backslashed(dir.file("fonts/font_0.png"))});
    // The BMFont page is loaded without mipmaps, while the OAK form asks for them.
    EXPECT_FALSE(textures.mipmaps[0]);
    EXPECT_EQ(font.pageFiles[0], Backslashed(dir.file("fonts/font_0.png")));
    // In the text and binary forms the height is lineHeight, 32, not the tallest glyph as in XML.
    EXPECT_EQ(font.height, 32.0f);
    ExpectBmGlyphs(font);
}

TEST_F(FontFormatsTest, BmFontBinaryForm) {
    SFontDescription font = Load(Write("bin.fnt", BmBinary()));
    EXPECT_EQ(textures.loads, std::vector<std::string>{Backslashed(dir.file("fonts/font_0.png"))});
    EXPECT_EQ(font.height, 32.0f);
    ExpectBmGlyphs(font);
}

TEST_F(FontFormatsTest, BmFontXmlForm) {
    SFontDescription font = Load(Write("xml.fnt", BmXml()));
    // The XML page path is the font directory joined with "/", not backslashed.
    EXPECT_EQ(textures.loads, std::vector<std::string>{dir.file("fonts") + "/font_0.png"});
    EXPECT_EQ(font.height, 24.0f);  // the tallest glyph
    EXPECT_EQ(font.xSpacing, 1.0f);
    EXPECT_EQ(font.ySpacing, 2.0f);
    ExpectBmGlyphs(font);
}

TEST_F(FontFormatsTest, OakTextForm) {
    SFontDescription font = Load(Write("oak.fnt", OakText()));
    EXPECT_EQ(textures.loads, std::vector<std::string>{dir.file("fonts/font_0.png")});
    EXPECT_TRUE(textures.mipmaps[0]);
    EXPECT_FALSE(font.bmFont);
    EXPECT_EQ(font.height, 24.0f);
    ASSERT_EQ(font.glyphs.size(), 3u);
    for (const Glyph& g : kGlyphs) {
        const SFontGlyph& f = font.glyphs.at(static_cast<unsigned>(g.id));
        EXPECT_EQ(f.texture, font.pages.at(0));
        EXPECT_EQ(f.x, g.x);
        EXPECT_EQ(f.y, g.y);
        EXPECT_EQ(f.width, g.w);
        EXPECT_EQ(f.height, g.h);
        EXPECT_EQ(f.xadvance, 0.0f);
    }
    // Glyph 32 is the space, whose pre of -1 comes from the first OAK line.
    EXPECT_EQ(font.glyphs.at(32).pre, -1.0f);
    EXPECT_EQ(font.glyphs.at(66).post, 2.0f);
}

TEST_F(FontFormatsTest, BmFontTextOddities) {
    SFontDescription font = Load(Write("odd.fnt",
                                       "common lineHeight=20 pages=2\n"
                                       "page id=0 file=\"a.png\"\n"
                                       "page id=1 file=\"b.png\"\n"
                                       "page id=2 file=\"beyond.png\"\n"
                                       "char id=65 x=1 y=1 width=5 height=5 page=0\n"
                                       "char id=65 x=9 y=9 width=9 height=9 page=0\n"
                                       "char id=66 x=2 y=2 width=6 height=6 page=7\n"
                                       "char id=-3 x=2 y=2 width=6 height=6 page=0\n"
                                       "char id=67 x=3 broken y=4 width=7\n"
                                       "char\tid = 68\tx = 4 page=1\r\n"));
    EXPECT_EQ(textures.loads.size(), 2u);  // the page beyond the count is ignored
    // The glyphs are ids 65 to 68; the record with id -3 is not among them.
    ASSERT_EQ(font.glyphs.size(), 4u);
    EXPECT_EQ(font.glyphs.at(65).x, 1.0f);       // the first record of an id stays
    EXPECT_EQ(font.glyphs.at(66).texture, 0u);   // a page that is not there
    EXPECT_EQ(font.glyphs.at(67).x, 3.0f);       // the line stops at the key without "="
    EXPECT_EQ(font.glyphs.at(67).y, 0.0f);
    EXPECT_EQ(font.glyphs.at(68).x, 4.0f);
    // Tabs and spaces around "=" still parse.
    EXPECT_EQ(font.glyphs.at(68).texture, font.pages.at(1));
}

TEST_F(FontFormatsTest, PageThatCannotBeLoadedLeavesNoGlyphs) {
    textures.failing.insert(Backslashed(dir.file("fonts/b.png")));
    SFontDescription font = Load(Write("two.fnt",
                                       "common lineHeight=20 pages=2\npage id=0 file=\"a.png\"\n"
                                       "page id=1 file=\"b.png\"\nchar id=65 x=1 y=1 width=5 height=5\n"));
    EXPECT_EQ(font.pages.size(), 1u);  // the page loaded before stays
    // The failed page discards every glyph, even one on the page that did load.
    EXPECT_TRUE(font.glyphs.empty());
}

TEST_F(FontFormatsTest, DamagedBinaryFiles) {
    std::string truncated = BmBinary();
    truncated.resize(truncated.size() - 30);  // cuts into the chars block
    // The unknown block type 9 comes before a common block of the full 15 bytes, yet no page is
    // kept.
    std::string unknownBlock("BMF\x03", 4);
    Block(unknownBlock, 9, "xx");
    Block(unknownBlock, 2, std::string(15, '\0'));
    std::string shortCommon("BMF\x03", 4);
    // A common block of only 5 bytes.
    Block(shortCommon, 2, std::string(5, '\0'));
    std::string version2 = BmBinary();
    // Byte 3 is the version; only 3 is accepted here.
    version2[3] = 2;

    struct Case {
        std::string name, bytes;
        size_t pages, glyphs;
    } cases[] = {
        {"truncated.fnt", truncated, 1, 0},
        {"unknown.fnt", unknownBlock, 0, 0},
        {"short.fnt", shortCommon, 0, 0},
        {"version2.fnt", version2, 0, 0},
        {"header.fnt", "BMF", 0, 0},
    };
    for (const Case& c : cases) {
        SFontDescription font = Load(Write(c.name, c.bytes));
        EXPECT_EQ(font.pages.size(), c.pages) << c.name;
        EXPECT_EQ(font.glyphs.size(), c.glyphs) << c.name;
    }
}

TEST_F(FontFormatsTest, XmlOddities) {
    SFontDescription font = Load(Write("odd.xml",
                                       "<?xml version=\"1.0\"?><font><info spacing=\"3\"/>"
                                       "<pages><page id=\"0\" file=\"p.png\"/></pages><chars>"
                                       "<char id=\"65\" x=\"1\" width=\"5\" height=\"40\" page=\"0\"/>"
                                       "<char id=\"65\" x=\"2\" width=\"6\" height=\"10\" page=\"0\"/>"
                                       "<char id=\"66\" x=\"2\" page=\"3\"/>"
                                       "<char x=\"7\"/>"
                                       "</chars></font>"));
    // A single spacing value sets both x and y.
    EXPECT_EQ(font.xSpacing, 3.0f);
    EXPECT_EQ(font.ySpacing, 3.0f);
    ASSERT_EQ(font.glyphs.size(), 2u);       // the char without a loaded page is dropped
    EXPECT_EQ(font.glyphs.at(65).x, 2.0f);  // a later char replaces the earlier
    EXPECT_EQ(font.glyphs.at(0).x, 7.0f);   // a missing id counts 0
    // The height is 40 from the replaced first record of 65: it counts every record read, not only
    // those kept.
    EXPECT_EQ(font.height, 40.0f);
}

TEST_F(FontFormatsTest, XmlPageThatCannotBeLoadedFallsBackToTheOakForm) {
    textures.failing.insert(dir.file("fonts") + "/font_0.png");
    const std::string path = Write("xml.fnt", BmXml());
    SFontDescription font = Load(path);
    // With its page unloadable, the XML file is retried as the OAK form, which fails on its header
    // and logs the format message.
    EXPECT_TRUE(font.glyphs.empty());
    EXPECT_FALSE(font.bmFont);
    EXPECT_NE(log.Text().find("Font " + path + " has incorrect format."), std::string::npos);
}

TEST_F(FontFormatsTest, OakTextOddities) {
    SFontDescription font = Load(Write("odd.fnt",
                                       "[OAKFONT]\n"
                                       "Char=43,1,1,1,1,0,0\n"  // before any picture: no texture
                                       "Bitmap=first.png\n"
                                       "Char=\"A\",1,2,3,4,0,0\n"
                                       "Char=41,9,9,9,9,0,0\n"  // the first definition wins
                                       "Char=100,1,1,1,1,0,0\n"
                                       "Char=ff,5,5,5,5,0,0\n"
                                       "Char=\"B\",1,2\n"
                                       "Bitmap =  second.png  \n"
                                       "Char=\"\"\",7,7,7,7,0,0\n"
                                       "Something else\n"));
    // Both Bitmap lines load a texture.
    EXPECT_EQ(textures.loads.size(), 2u);
    EXPECT_TRUE(textures.freed.empty());  // glyphs still use the first picture
    ASSERT_EQ(font.pages.size(), 1u);
    // The second Bitmap replaces the page list's entry, without freeing the first picture.
    EXPECT_EQ(font.pages[0], 101u);
    // Kept are "A", ff and the quote. Dropped are 43 before any Bitmap, the second 41, 100, and
    // "B" with too few fields.
    ASSERT_EQ(font.glyphs.size(), 3u);
    EXPECT_EQ(font.glyphs.at('A').x, 1.0f);
    EXPECT_EQ(font.glyphs.at('A').texture, 100u);
    // "ff" is read as hex 0xFF.
    EXPECT_EQ(font.glyphs.at(0xFF).x, 5.0f);
    // Three quotes name the quote character itself. It was read after the second Bitmap, so it
    // uses that texture.
    EXPECT_EQ(font.glyphs.at('"').texture, 101u);
}

TEST_F(FontFormatsTest, OakTextWithAGivenTexture) {
    const std::string data = std::string("[OAKFONT]\r\nBitmap = ignored.png\r\nChar=\" \",1,1,10,32,-1,-1\r\n") +
                             "Char=\"!\",12,1,10,32,-1,-1\r\n";
    // The memory data and texture 77 are used, so the Bitmap line loads nothing and the name is
    // only a label.
    SFontDescription font = Load("SystemFont", 77, data.data(), data.size());
    EXPECT_TRUE(textures.loads.empty());
    EXPECT_EQ(font.pages, std::vector<HTEXTURE>{77});
    ASSERT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.glyphs.at(' ').texture, 77u);
    EXPECT_EQ(font.glyphs.at('!').x, 12.0f);
    // The height is the tallest glyph, 32.
    EXPECT_EQ(font.height, 32.0f);
}

TEST_F(FontFormatsTest, OakTextFailures) {
    textures.failing.insert(dir.file("fonts/missing.png"));
    SFontDescription noPicture = Load(Write("nopic.fnt", "[OAKFONT]\nBitmap=missing.png\nChar=41,1,1,1,1,0,0\n"));
    EXPECT_TRUE(noPicture.glyphs.empty());

    // A header that only starts with [OAKFONT] is rejected.
    const std::string bad = Write("bad.fnt", "[OAKFONTX]\nBitmap=a.png\n");
    EXPECT_TRUE(Load(bad).glyphs.empty());
    EXPECT_NE(log.Text().find("Font " + bad + " has incorrect format."), std::string::npos);
    // A file that does not exist also gives no glyphs.
    EXPECT_TRUE(Load(dir.file("nowhere.fnt")).glyphs.empty());
}

TEST(FontTextLines, ReadTextLineSkipsEveryBreakAndCutsLongLines) {
    // The text holds a break of CR LF, CR LF and LF, then a CR, then 300 x's with no line end.
    const std::string text = "ab\r\n\r\n\ncd\r" + std::string(300, 'x');
    const char* p = text.data();
    const char* end = p + text.size();
    std::string line;
    p = ReadTextLine(p, end, line);
    EXPECT_EQ(line, "ab");
    // The run of breaks between the lines is skipped as a whole, so no empty lines come back.
    p = ReadTextLine(p, end, line);
    EXPECT_EQ(line, "cd");
    p = ReadTextLine(p, end, line);
    // The line stops at 255 characters, but the remaining 45 are consumed, so p reaches the end.
    EXPECT_EQ(line, std::string(255, 'x'));
    EXPECT_EQ(p, end);
}
