// Bitmap fonts: measuring, alignment, colour tags, justification and word wrap,
// read back from the pixels drawn.
#include <functional>

#include "font_fixture.h"

namespace fonttest {
namespace {

// One measuring case: the setup runs on a newly loaded font, then the measure's result must equal
// the expected width in pixels.
struct MeasureCase {
    const char* what;
    std::function<void(oakFont&)> setup;
    std::function<float(oakFont&)> measure;
    float expected;
};

// Widths follow from the fixture font: each glyph advances 10, "!" 11, and "Z" and the bytes 0xFF
// and 0xFE have no glyph and measure as a 10-wide glyph each, so "a\xFF\xFE" "b" is 40.
TEST_F(FontTest, Measuring) {
    auto none = [](oakFont&) {};
    const MeasureCase cases[] = {
        {"plain letters", none, [](oakFont& f) { return f.GetStringWidth("abc"); }, 30},
        {"tags are not measured", none,
         [](oakFont& f) { return f.GetStringWidth("a<color:FF0000>b</color>c"); }, 30},
        {"a tag that never closes hides the rest", none,
         [](oakFont& f) { return f.GetStringWidth("ab<color:FF0000 cd"); }, 20},
        {"a character without a glyph measures as ?", none, [](oakFont& f) { return f.GetStringWidth("aZ"); },
         20},
        {"each glyph's own advance", none, [](oakFont& f) { return f.GetStringWidth("a!"); }, 21},
        {"the widest line", none, [](oakFont& f) { return f.GetStringWidth("ab\nabcd\nabc"); }, 40},
        {"line feeds and carriage returns between lines", none,
         [](oakFont& f) { return f.GetStringWidth("ab\n\r\rabc"); }, 30},
        {"the first line only", none, [](oakFont& f) { return f.MeasureW(u"ab\nabcd", false); }, 20},
        {"scale and stretch", [](oakFont& f) {
             // "ab" is 20 wide; scale 2 doubles it to 40 and proportion 1.5 stretches it to 60.
             f.SetScale(2.0f);
             f.SetProportion(1.5f);
         },
         [](oakFont& f) { return f.GetStringWidth("ab"); }, 60},
        {"tracking after every glyph", [](oakFont& f) { f.SetTracking(1.0f); },
         [](oakFont& f) { return f.GetStringWidth("ab"); }, 22},
        {"a justified text is as wide as the justify width", [](oakFont& f) { f.SetJustifyWidth(100.0f); },
         [](oakFont& f) { return f.GetStringWidthW(u"ab\ncd", false); }, 100},
        {"its last line is not justified", [](oakFont& f) { f.SetJustifyWidth(100.0f); },
         [](oakFont& f) { return f.GetStringWidthW(u"ab", false); }, 20},
        {"the widest line of justified text", [](oakFont& f) { f.SetJustifyWidth(100.0f); },
         [](oakFont& f) { return f.GetStringWidthW(u"ab", true); }, 100},
        {"the string width ignores justification", [](oakFont& f) { f.SetJustifyWidth(100.0f); },
         [](oakFont& f) { return f.GetStringWidth("ab\ncd"); }, 20},
        {"bytes that are not UTF-8 measure as replacement characters", none,
         [](oakFont& f) { return f.GetStringWidth("a\xFF\xFE" "b"); }, 40},
    };
    // Font() is built lazily, so clearing it makes each case load the file again and no scale,
    // tracking or justify width carries over from the case before.
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.what);
        font.reset();
        c.setup(Font());
        EXPECT_FLOAT_EQ(c.measure(Font()), c.expected);
    }
}

// Only the top row and the run starts are compared; DrawnLine's colours are left unchecked here.
struct ExpectedLine {
    int top;
    std::vector<int> starts;
};

struct LayoutCase {
    const char* what;
    std::function<void(oakFont&)> draw;
    std::vector<ExpectedLine> expected;
};

// Render's y is the line's top, and the glyphs start kGlyphDown below it. For the centred
// "aaaaaaaaa!", the width is 9*10+11 = 101 and the half width 50.5 is cut to 50, so the pen starts
// at 100 and the "!" at 190 shows at 191. For the box with bottom alignment, the box ends at
// 10+100 = 110 and two lines of 16 put the first top at 78. Middle alignment gives (100-32)/2 = 34
// below 10, which is 44.
TEST_F(FontTest, Layout) {
    const int top = 10 + kGlyphDown;
    const LayoutCase cases[] = {
        {"left", [](oakFont& f) { f.Render(20, 10, OAKTEXT_LEFT, "ab"); }, {{top, Glyphs(20, 2)}}},
        {"right ends at x", [](oakFont& f) { f.Render(150, 10, OAKTEXT_RIGHT, "ab"); }, {{top, Glyphs(130, 2)}}},
        {"centre cuts the half width to a whole number",
         [](oakFont& f) { f.Render(150, 10, OAKTEXT_CENTER, "aaaaaaaaa!"); },
         {{top, Join(Glyphs(100, 9), {191})}}},
        {"each line is aligned for itself", [](oakFont& f) { f.Render(150, 10, OAKTEXT_CENTER, "ab\nabcd"); },
         {{top, Glyphs(140, 2)}, {top + kLineHeight, Glyphs(130, 4)}}},
        {"a missing glyph draws as ?", [](oakFont& f) { f.Render(20, 10, OAKTEXT_LEFT, "aZb"); },
         {{top, Glyphs(20, 3)}}},
        {"tags take no room", [](oakFont& f) { f.Render(20, 10, OAKTEXT_LEFT, "a<color:00FF00>b</color>c"); },
         {{top, Glyphs(20, 3)}}},
        {"an unclosed tag hides the rest", [](oakFont& f) { f.Render(20, 10, OAKTEXT_LEFT, "ab<color:FF00 cd"); },
         {{top, Glyphs(20, 2)}}},
        {"justified: half the extra room before and after each space",
         [](oakFont& f) {
             // "ab cd ef" is 80 wide, so 20 is left over for its two spaces. Each space gets 5
             // before and 5 after it: "cd" moves to pen 60 and "ef" to 100, so the line ends at
             // 120 = 20+100. The last line "ab cd" keeps its natural spacing.
             f.SetJustifyWidth(100);
             f.Render(20, 10, OAKTEXT_LEFT, "ab cd ef\nab cd");
         },
         {{top, {21, 31, 61, 71, 101, 111}}, {top + kLineHeight, {21, 31, 51, 61}}}},
        {"a line without spaces is drawn unjustified",
         [](oakFont& f) {
             // "abcd" has no space to widen, and "ab" is the last line, so neither is justified.
             f.SetJustifyWidth(100);
             f.Render(20, 10, OAKTEXT_LEFT, "abcd\nab");
         },
         {{top, Glyphs(20, 4)}, {top + kLineHeight, Glyphs(20, 2)}}},
        {"a justified line aligns by the justify width",
         [](oakFont& f) {
             // The first line spans the full justify width, 100 to 200. The unjustified last line
             // is 20 wide and ends at 200, so it starts at 180.
             f.SetJustifyWidth(100);
             f.Render(200, 10, OAKTEXT_RIGHT, "ab cd ef\nab");
         },
         {{top, {101, 111, 141, 151, 181, 191}}, {top + kLineHeight, Glyphs(180, 2)}}},
        {"a stretched font draws as wide as it measures",
         [](oakFont& f) {
             // With proportion 2, "ab" is 40 wide and ends at 150, so the pen starts at 110. The
             // doubled xoffset 2 puts "a" at 112, and the doubled advance 20 puts "b" at 132.
             f.SetProportion(2);
             f.Render(150, 10, OAKTEXT_RIGHT, "ab");
         },
         {{top, {112, 132}}}},
        {"the line step follows spacing and scale",
         [](oakFont& f) {
             // The line step is lineHeight 16 times spacing 1.5, which is 24.
             f.SetSpacing(1.5f);
             f.Render(20, 10, OAKTEXT_LEFT, "a\nb");
         },
         {{top, Glyphs(20, 1)}, {top + 24, Glyphs(20, 1)}}},
        {"box: the space before the word that does not fit becomes the break",
         [](oakFont& f) { f.PrintfBox(20, 10, 50, 100, OAKTEXT_LEFT, "%s", "aa bb cc"); },
         {{top, Glyphs(20, 2)}, {top + kLineHeight, {21, 31, 51, 61}}}},
        {"box: a word wider than the box stands on a line of its own",
         [](oakFont& f) { f.PrintfBox(20, 10, 50, 100, OAKTEXT_LEFT, "%s", "a bbbbbbbb c"); },
         {{top, Glyphs(20, 1)}, {top + kLineHeight, Glyphs(20, 8)}, {top + 2 * kLineHeight, Glyphs(20, 1)}}},
        {"box: line feeds of the text stay",
         [](oakFont& f) { f.PrintfBox(20, 10, 200, 100, OAKTEXT_LEFT, "%s\n%s", "aa", "bb"); },
         {{top, Glyphs(20, 2)}, {top + kLineHeight, Glyphs(20, 2)}}},
        {"box: ideographs break anywhere",
         [](oakFont& f) { f.PrintfBox(20, 10, 25, 100, OAKTEXT_LEFT, "%s", "一二三四"); },
         {{top, Glyphs(20, 2)}, {top + kLineHeight, Glyphs(20, 2)}}},
        {"box: never before closing punctuation",
         [](oakFont& f) { f.PrintfBox(20, 10, 25, 100, OAKTEXT_LEFT, "%s", "一二。三"); },
         {{top, Glyphs(20, 1)}, {top + kLineHeight, Glyphs(20, 2)}, {top + 2 * kLineHeight, Glyphs(20, 1)}}},
        {"box: never after opening punctuation",
         [](oakFont& f) { f.PrintfBox(20, 10, 25, 100, OAKTEXT_LEFT, "%s", "一「二"); },
         {{top, Glyphs(20, 1)}, {top + kLineHeight, Glyphs(20, 2)}}},
        {"box: bottom alignment",
         [](oakFont& f) { f.PrintfBox(20, 10, 100, 100, OAKTEXT_BOTTOM, "%s", "aa\nbb"); },
         {{78 + kGlyphDown, Glyphs(20, 2)}, {94 + kGlyphDown, Glyphs(20, 2)}}},
        {"box: middle alignment",
         [](oakFont& f) { f.PrintfBox(20, 10, 100, 100, OAKTEXT_MIDDLE, "%s", "aa\nbb"); },
         {{44 + kGlyphDown, Glyphs(20, 2)}, {60 + kGlyphDown, Glyphs(20, 2)}}},
        {"box: centred in the box", [](oakFont& f) { f.PrintfBox(20, 10, 100, 100, OAKTEXT_CENTER, "%s", "ab"); },
         {{top, Glyphs(60, 2)}}},
        {"box: right in the box", [](oakFont& f) { f.PrintfBox(20, 10, 100, 100, OAKTEXT_RIGHT, "%s", "ab"); },
         {{top, Glyphs(100, 2)}}},
    };
    // Each case draws one frame with a new font and reads the lit lines back from the screen.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        font.reset();
        Frame([&] { c.draw(Font()); });
        std::vector<DrawnLine> lines = Lines();
        // A wrong line count ends the whole test here, so later cases do not run.
        ASSERT_EQ(lines.size(), c.expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].top, c.expected[i].top) << "line " << i;
            EXPECT_EQ(lines[i].starts, c.expected[i].starts) << "line " << i;
        }
    }
}

// The box print and the line count wrap by the same rules.
TEST_F(FontTest, WrappedLineCountMatchesTheBoxPrint) {
    struct Case {
        const char* text;
        float w;
        int lines;
    } cases[] = {
        {"aa bb cc", 50, 2},     {"a bbbbbbbb c", 50, 3}, {"bbbbbbbb", 50, 1}, {"aa\nbb", 200, 2},
        {"aa bb cc", 100, 1},    {"一二三四", 25, 2},     {"一二。三", 25, 3}, {"一「二", 25, 2},
        {"aaaa aaaa aaaa", 45, 3},
    };
    // The font is not reset between cases; no case changes its settings. "aaaa aaaa aaaa" needs 3
    // lines at width 45, since one word is 40 and two words are 90.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The counted lines must match the lines lit by a box print of the same text and width.
        EXPECT_EQ(Font().GetWrappedLineCount(c.w, "%s", c.text), c.lines);
        Frame([&] { Font().PrintfBox(20, 10, c.w, 100, OAKTEXT_LEFT, "%s", c.text); });
        EXPECT_EQ(static_cast<int>(Lines().size()), c.lines);
    }
}

// A text that ends in a line feed has an empty last line: it is counted, and the box
// print makes room for it.
TEST_F(FontTest, ATextEndingInALineFeedCountsItsEmptyLastLine) {
    struct Case {
        const char* text;
        float w;
        int lines;
    } cases[] = {
        {"aa\n", 200, 2}, {"aa\nbb\n", 200, 3}, {"\n", 200, 2}, {"aa bb cc\n", 50, 3}, {"aa\n\n", 200, 3},
    };
    // "\n" alone counts as two empty lines, and "aa bb cc\n" at width 50 counts as two wrapped
    // lines plus the empty one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Font().GetWrappedLineCount(c.w, "%s", c.text), c.lines);
    }
    // Bottom alignment: two line steps above the box's bottom, as for "aa\nbb".
    Frame([&] { Font().PrintfBox(20, 10, 100, 100, OAKTEXT_BOTTOM, "%s", "aa\n"); });
    std::vector<DrawnLine> lines = Lines();
    // Only "aa" lights pixels, but it sits where the first of two lines would: 110 - 2*16 = 78.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].top, 78 + kGlyphDown);
}

// The box print keeps 2047 characters of formatted text, however many UTF-8 bytes
// they take: a line beyond the cut is not counted.
TEST_F(FontTest, TheBoxTextIsCutAt2047Characters) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // 2045 "a", a line feed and "b" make exactly 2047 characters. Adding "\nc" makes 2049, so "c"
    // is cut off. The 1500 two-byte characters take 3000 bytes but only 1502 characters with
    // "\nb", so they are kept whole.
    struct Case {
        const char* what;
        std::string text;
        int lines;
    } cases[] = {
        {"ASCII that just fits", repeat("a", 2045) + "\nb", 2},
        {"ASCII cut after the second line", repeat("a", 2045) + "\nb\nc", 2},
        {"two-byte characters", repeat("\xC3\xA9", 1500) + "\nb", 2},
        {"three-byte characters", repeat("\xE4\xB8\x80", 2000) + "\nb", 2},
        {"two-byte characters cut after the second line", repeat("\xC3\xA9", 2045) + "\nb\nc", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A width of 1e6 keeps any line from wrapping, so only line feeds and the cut decide the
        // count.
        EXPECT_EQ(Font().GetWrappedLineCount(1e6f, "%s", c.text.c_str()), c.lines);
    }
}

TEST_F(FontTest, ColourTagsKeepTheBaseAlpha) {
    Font().SetColor(0x80FFFFFF);
    // The last tag never closes, so "d" keeps its colour. The tag's own alpha 0x12 gives way to
    // the base alpha 0x80: 0x3C halves to 0x1E and 0xFF to 0x80, which gives 0x001E80.
    Frame([&] { Font().Render(20, 10, OAKTEXT_LEFT, "a<color:FF0000>b</color>c<color:12003CFF>d"); });
    std::vector<DrawnLine> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].starts, Glyphs(20, 4));
    // Alpha 0x80 over black: half of each channel.
    const std::vector<std::uint32_t> expected = {0x808080, 0x800000, 0x808080, 0x001E80};
    EXPECT_EQ(lines[0].colors, expected);
    // The tag's colour stays for the next drawing, until the base colour is set again.
    EXPECT_EQ(Font().GetColor(), 0x80003CFFu);
    EXPECT_EQ(Font().GetBaseColor(), 0x80FFFFFFu);
}

TEST_F(FontTest, RenderedGlyphPixels) {
    Font().SetColor(0xFF00FF00);
    // "%s%d" formats to "a7".
    Frame([&] { Font().Printf(20, 10, OAKTEXT_LEFT, "%s%d", "a", 7); });
    // "a" then "7", which has no glyph and draws as "?": two 8x12 blocks. Rows 10 to
    // 25 around them, columns 20 to 39.
    std::vector<std::string> picture = Picture(gfxtest::kGreen, 20, 10, 20, 16);
    std::vector<std::string> want;
    // The lit rows are 10 plus yoffset 2 for 12 rows, which is 12 to 23. Each block starts one
    // column right of its pen, at 20 and 30.
    for (int y = 10; y < 26; ++y) {
        bool row = y >= 12 && y < 24;
        want.push_back(row ? ".########..########." : "....................");
    }
    EXPECT_EQ(picture, want);
}

TEST_F(FontTest, GlyphsAboveTheBasicPlaneLiveInTheFarMap) {
    // 0x1F600 lies above 0xFFFF; the test expects GetChar to return the pointer it was given,
    // while 0xFFFF itself has no glyph.
    boost::shared_ptr<oakFont::CharData> far(new oakFont::CharData());
    far->xadvance = 7;
    Font().AddChar(0x1F600, far);
    EXPECT_EQ(Font().GetChar(0x1F600), far.get());
    EXPECT_EQ(Font().GetChar(0xFFFF), nullptr);
    EXPECT_NE(Font().GetChar('a'), nullptr);
    // The fixture font holds only the space, "!", "?" and lowercase letters, so "Z" has none.
    EXPECT_EQ(Font().GetChar('Z'), nullptr);
    // UTF-16 text reaches such a code only as two surrogates, each measured on its own as "?".
    EXPECT_FLOAT_EQ(Font().GetStringWidth("\xF0\x9F\x98\x80"), 20);
}

TEST_F(FontTest, ZAndBlendReachEveryGlyph) {
    Font().SetZ(0.25f);
    Font().SetBlendMode(BLEND_COLORADD);
    for (unsigned c : {unsigned('a'), unsigned('?'), unsigned('z')}) {
        EXPECT_FLOAT_EQ(Font().GetChar(c)->sprite->GetZ(), 0.25f);
        EXPECT_EQ(Font().GetChar(c)->sprite->GetBlendMode(), BLEND_COLORADD);
    }
}

}  // namespace
}  // namespace fonttest
