// The text entity: where its lines land, how it fits and pages texts, and that it leaves
// the shared font as it found it. The font is generated: every glyph is an 8x12 block
// advancing 10 pixels, lines 16 high, so every glyph shows as its own run of pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/Scripting/ScriptHelpers.h"
#include "gui_fixture.h"
#include "platform/fonts/oakFont.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/Singleton.h"

using namespace guitest;
using Tarrock::CTextEntity;

namespace {

// One group of consecutive lit rows as Lines() finds it; with 16-pixel lines and 12-pixel glyphs,
// neighbouring text lines are parted by 4 unlit rows and so come out as separate groups.
struct DrawnLine {
    int top = 0;
    std::vector<int> starts;
};

// Each test draws with the fixture's font sFont and checks the result by reading the screen back
// through Lines().
class TextEntityTest : public GuiTest {
protected:
    // A text with the test font that the test owns.
    std::unique_ptr<CTextEntity> Text(const std::string& text, float x, float y) {
        // Built directly and owned by the returned unique_ptr, so it is deleted when the test's
        // variable goes out of scope; the factory tests below see texts land in the entity
        // manager's pending list instead.
        std::unique_ptr<CTextEntity> t(new CTextEntity("text"));
        t->SetFont(sFont);
        t->SetText(text);
        t->SetXY(x, y);
        return t;
    }
    // The cached oakFont behind sFont, the shared object the tests compare before and after
    // Render.
    oakFont* Font() { return cache->GetFont(sFont).GetValue(); }

    // Groups of rows with lit pixels; each with its first row and where each run of lit
    // pixels starts on its middle row.
    std::vector<DrawnLine> Lines() {
        // The whole screen, row-major: pixel (x, y) sits at index y * kScreenW + x.
        std::vector<std::uint32_t> px = Read(0, 0, kScreenW, kScreenH);
        // Only the low 24 bits are tested, so the top byte plays no part in whether a pixel counts
        // as lit.
        auto lit = [&](int x, int y) { return (px[static_cast<size_t>(y) * kScreenW + x] & 0xFFFFFFu) != 0; };
        auto rowLit = [&](int y) {
            for (int x = 0; x < kScreenW; ++x)
                if (lit(x, y)) return true;
            return false;
        };
        std::vector<DrawnLine> lines;
        // Each maximal run of lit rows becomes one DrawnLine, and the scan resumes on the first
        // row below it.
        for (int y = 0; y < kScreenH;) {
            if (!rowLit(y)) {
                ++y;
                continue;
            }
            int bottom = y;
            while (bottom + 1 < kScreenH && rowLit(bottom + 1)) ++bottom;
            DrawnLine line;
            line.top = y;
            // The middle row crosses every 8x12 block at full width; for a glyph lit on rows 44 to
            // 55 it is row 49.
            const int middle = (y + bottom) / 2;
            for (int x = 0; x < kScreenW; ++x)
                if (lit(x, middle) && (x == 0 || !lit(x - 1, middle))) line.starts.push_back(x);
            lines.push_back(line);
            y = bottom + 1;
        }
        return lines;
    }
};

TEST_F(TextEntityTest, LinesLandWhereTheAlignmentAndBoxPutThem) {
    struct Case {
        const char* what;
        const char* text;
        int alignment;
        // A box size of -1 in both directions gives the unboxed cases.
        float boxW, boxH;
        float x, y;
        std::vector<int> tops;    // the first lit row of each line
        std::vector<int> starts;  // glyph starts on the first line
    } cases[] = {
        // Unboxed: the first line is centred vertically on y (its top at y - 8).
        {"left", "ab", 0, -1, -1, 100, 50, {44}, {101, 111}},
        {"centre", "ab", 2, -1, -1, 100, 50, {44}, {91, 101}},
        {"right", "ab", 1, -1, -1, 100, 50, {44}, {81, 91}},
        {"bottom is not honoured without a box", "ab", 4, -1, -1, 100, 50, {44}, {101, 111}},
        {"middle centres the block of lines", "a\nb\nc", 10, -1, -1, 100, 50, {28, 44, 60}, {96}},
        {"a box of width only draws unboxed", "ab", 0, 200, -1, 100, 50, {44}, {101, 111}},
        // Boxed: word-wrapped into the box, whose top is y - 8.
        {"wrapped into a box", "aaa bbb ccc", 0, 65, 100, 100, 20, {14, 30, 46}, {101, 111, 121}},
        {"a centred box around x", "ab", 2, 100, 100, 150, 20, {14}, {141, 151}},
        {"bottom of the box", "ab", 4, 100, 64, 100, 20, {62}, {101, 111}},
        {"a box of height 0 still draws", "ab", 0, 200, 0, 100, 50, {44}, {101, 111}},
    };
    // Lit rows begin 2 below a line's top, so an unboxed line at y 50 is lit from row 44. "ab" is
    // 20 wide: left-aligned it lights from 101, centred on x 100 it starts at 90 and lights from
    // 91, right-aligned from 81. Middle alignment keeps the middle of three lines where a single
    // line would be (44), with 28 and 60 around it, and centres the lone "a" on x: 100 - 5 + 1 =
    // 96.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = Text(c.text, c.x, c.y);
        text->SetTextAlignment(c.alignment);
        text->SetBorderSize(c.boxW, c.boxH);
        // Worked: "aaa bbb" needs 70 pixels, more than the 65 box, so each word takes a line, lit
        // from 14, 30 and 46. The box for "bottom" has its top at 12 and height 64, so its bottom
        // is 76, the last line's top 60 and its first lit row 62.
        Draw([&] { text->Render(); });
        std::vector<DrawnLine> lines = Lines();
        std::vector<int> tops;
        for (const DrawnLine& l : lines) tops.push_back(l.top);
        EXPECT_EQ(tops, c.tops);
        // A case expecting no lines would otherwise index an empty vector.
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].starts, c.starts);
        }
    }
}

TEST_F(TextEntityTest, DrawingLeavesTheSharedFontAsItWas) {
    // The text carries its own tracking, spacing, alignment, box, colour and blend mode; the
    // checks after Render expect none of these to remain on the font.
    auto text = Text("100% a", 100, 50);
    text->SetTracking(3);
    text->SetSpacing(2);
    text->SetTextAlignment(0x82);
    text->SetBorderSize(300, 40);
    text->SetColor("80FF0000");
    oakFont* font = Font();
    // The font is the cache's, shared with the tests after this one: its colour goes back.
    struct ColourBack {
        oakFont* font;
        std::uint32_t color, base;
        ~ColourBack() {
            font->SetColor(color);
            font->SetBaseColor(base);
        }
    } colourBack{font, font->GetColor(), font->GetBaseColor()};
    // A known colour set on the font just before drawing; after Render both colour and base colour
    // are expected to read it, so a text colour left behind would show.
    font->SetColor(0xFF00FF00u);
    // Snapshot taken after the text is fully configured, so the checks compare the font with its
    // own state just before Render.
    const float scale = font->GetScale(), tracking = font->GetTracking(), spacing = font->GetSpacing();
    const float justify = font->GetJustifyWidth();
    const int blend = font->GetBlendMode();
    // XOR flips the alpha-blend flag of BLEND_DEFAULT, giving the text a blend mode that differs
    // from the default in that flag.
    text->SetBlendMode(BLEND_DEFAULT ^ BLEND_ALPHABLEND);
    Draw([&] { text->Render(); });
    EXPECT_EQ(font->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(font->GetBaseColor(), 0xFF00FF00u);
    EXPECT_EQ(font->GetScale(), scale);
    EXPECT_EQ(font->GetTracking(), tracking);
    EXPECT_EQ(font->GetSpacing(), spacing);
    EXPECT_EQ(font->GetJustifyWidth(), justify);
    EXPECT_EQ(font->GetBlendMode(), blend);
    EXPECT_FALSE(Lines().empty()) << "the percent sign is text, not a format";
}

TEST_F(TextEntityTest, OpacityScalesTheAlphaAndNothingIsDrawnAtZero) {
    auto text = Text("a", 100, 50);
    text->SetColor("80FFFFFF");
    text->SetOpacity(0.5f);
    // Alpha 0x80 at opacity 0.5 draws with alpha 0x40 over black.
    Draw([&] { text->Render(); });
    // Pixel (101, 44) is the first lit pixel of "a" placed at (100, 50), as in the left-aligned
    // layout case.
    EXPECT_EQ(Pixel(101, 44) & 0xFFu, 0x40u);
    text->SetOpacity(0.0f);
    Draw([&] { text->Render(); });
    // At opacity 0 the screen stays unlit.
    EXPECT_TRUE(Lines().empty());
    text->SetOpacity(1.0f);
    // Opacity goes back to 1 so the empty text is the only reason nothing is drawn.
    text->SetText("");
    Draw([&] { text->Render(); });
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TextEntityTest, AutoScaleOnlyShrinksToFitTheBox) {
    struct Case {
        const char* what;
        float boxW, boxH;
        const char* text;
        float scale;
    } cases[] = {
        {"one line twice as wide as the box", 100, 0, "abcdefghijklmnopqrst", 0.5f},
        {"a text that fits keeps its scale", 100, 0, "abc", 1.0f},
        // With a height: sqrt(h / (line height x (lines + 1))).
        {"a box a quarter of two lines", 100, 8, "abcd", 0.5f},
        {"a roomy box", 100, 64, "abcd", 1.0f},
    };
    // Worked: 20 glyphs are 200 pixels against a box of 100, so 100 / 200 = 0.5, while "abc" at 30
    // fits and stays 1. With height 8 and one line, sqrt(8 / (16 x 2)) = sqrt(0.25) = 0.5; with 64
    // the formula gives sqrt(2), which is not applied because the scale only shrinks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = Text(c.text, 100, 50);
        text->SetBorderSize(c.boxW, c.boxH);
        // GetScale is read right after auto scale is turned on, with no drawing in between.
        text->SetAutoScale(true);
        EXPECT_FLOAT_EQ(text->GetScale(), c.scale);
    }
    auto text = Text("abcdefghijklmnopqrst", 100, 50);
    text->SetBorderSize(100, 0);
    text->SetAutoScale(true);
    // Already shrunk to 0.5 by the 200-pixel text; "ab" alone would fit at 1.
    text->SetText("ab");
    EXPECT_FLOAT_EQ(text->GetScale(), 0.5f) << "a shorter text does not raise it again";
    // Same box and text, but SetAutoScale is never called.
    auto off = Text("abcdefghijklmnopqrst", 100, 50);
    off->SetBorderSize(100, 0);
    EXPECT_FLOAT_EQ(off->GetScale(), 1.0f) << "without auto scale";
}

TEST_F(TextEntityTest, WidthsFollowTheScreenScale) {
    PlinthFramework::CEntity parent;
    // A parent scale of 2 doubles measurements: three 10-pixel glyphs give 60, and one 16-pixel
    // line gives a height of 32.
    parent.SetScale(2.0f);
    auto text = Text("abc", 0, 0);
    text->AttachTo(&parent);
    EXPECT_FLOAT_EQ(text->GetWidth(), 60.0f);
    // The same three glyphs passed as a string measure 120, twice the no-argument width.
    EXPECT_FLOAT_EQ(text->GetWidth("abc"), 120.0f);
    EXPECT_FLOAT_EQ(text->GetHeight(), 32.0f);
    text->Detach();
    // Detached and boxed, GetWidth reports the box's 70 rather than the text's 30.
    text->SetBorderSize(70, 40);
    EXPECT_FLOAT_EQ(text->GetWidth(), 70.0f);
    EXPECT_FLOAT_EQ(text->GetTextHeight(), 16.0f);
    // "aaa bbb" is exactly 70 wide and fits the 70 box, leaving "ccc" for a second line: 2 x 16 =
    // 32.
    text->SetText("aaa bbb ccc");
    EXPECT_FLOAT_EQ(text->GetTextHeight(), 32.0f);

    CTextEntity fontless("none");
    // The font file does not exist, so the text has no font: measurements are 0, spacing falls
    // back to 1 and paging yields no pages.
    fontless.SetFont(dir.file("missing.fnt"));
    fontless.SetText("abc");
    EXPECT_EQ(fontless.GetWidth(), 0.0f);
    EXPECT_EQ(fontless.GetHeight(), 0.0f);
    EXPECT_EQ(fontless.GetSpacing(), 1.0f);
    EXPECT_TRUE(fontless.ExplodeText("a. b.", 100, 100).empty());
}

TEST_F(TextEntityTest, SentencesKeepTheirDelimitersAndTheSpaceBefore) {
    typedef std::vector<std::string> Pieces;
    // "..." is a delimiter of its own, so "Wait..." stays one piece instead of ending at its first
    // dot.
    const Pieces delimiters = {".", "!", "?", "..."};
    struct Case {
        const char* text;
        Pieces pieces;
    } cases[] = {
        {"  One. Two! Three?  ", {"One.", " Two!", " Three?"}},
        {"Wait... what?", {"Wait...", " what?"}},
        {"No end", {"No end"}},
        {"Tail. rest", {"Tail.", " rest"}},
        {"", {}},
    };
    // Spaces at either end of the whole text are dropped, each later piece keeps the one space
    // before it, and an empty text gives no pieces.
    for (const Case& c : cases) EXPECT_EQ(Tarrock::SplitKeepingSeparators(c.text, delimiters), c.pieces) << c.text;
}

TEST_F(TextEntityTest, TextsArePagedIntoBoxes) {
    typedef std::vector<std::string> Pages;
    // One text with the test font does all the measuring; its own text stays empty.
    auto text = Text("", 0, 0);
    struct Case {
        const char* what;
        const char* text;
        float w, h;
        Pages split;
    } splits[] = {
        {"two lines on a page", "aaa bbb ccc ddd", 75, 32, {"aaa bbb ccc ddd"}},
        {"runs of spaces make no empty words", " aaa   bbb  ", 75, 32, {"aaa bbb"}},
        {"one line a page", "aaa bbb ccc ddd", 75, 16, {"aaa bbb", "ccc ddd"}},
        {"a word wider than the box gets a line", "a bbbbbbbbbb c", 50, 16, {"a", "bbbbbbbbbb", "c"}},
        {"only words wider than the box", "bbbbbbbbbb cccccccccc", 30, 100, {"bbbbbbbbbb cccccccccc"}},
        {"an empty text", "", 75, 16, {""}},
    };
    // Worked: at width 75, "aaa bbb" is 70 and fits while "aaa bbb ccc" at 110 does not; height 32
    // holds two 16-pixel lines, so both share one page, and at 16 each line is a page. Pages
    // rejoin words with single spaces. Words wider than the box take a line each, and at height
    // 100 both oversized words still fit one page.
    for (const Case& c : splits) EXPECT_EQ(text->SplitToBox(c.text, c.w, c.h), c.split) << c.what;

    struct Explode {
        const char* what;
        const char* text;
        float w, h;
        Pages pages;
    } explodes[] = {
        {"everything fits", "Ab. Cd! Ef?", 300, 100, {"Ab. Cd! Ef?"}},
        // Each sentence waits in the page being gathered; the last one is split once more,
        // which drops its leading space.
        {"a sentence a page", "aa. bb. cc.", 45, 16, {"aa.", " bb.", "cc."}},
        {"a sentence longer than a page", "aaa bbb ccc ddd.", 75, 16, {"aaa bbb", "ccc", "ddd."}},
        {"a word wider than the box", "aaaaaaaaaaaa. b.", 50, 16, {"aaaaaaaaaaaa.", "b."}},
    };
    // "ccc ddd." needs 80 against 75, so it splits into "ccc" and "ddd."; "aaaaaaaaaaaa." is 130
    // wide and still becomes a page of its own.
    for (const Explode& c : explodes) EXPECT_EQ(text->ExplodeText(c.text, c.w, c.h), c.pages) << c.what;
}

TEST_F(TextEntityTest, FactoriesHandTheTextToTheEntityManager) {
    // The shared string table gets the one key CreateTextEntity looks up.
    Tarrock::CSingleton<StringTable>::Instance()->Set("HELLO", "hello");
    CTextEntity* local = Tarrock::CreateTextEntity(sFont, "HELLO");
    CTextEntity* missing = Tarrock::CreateTextEntity(sFont, "NO_SUCH_KEY");
    CTextEntity* plain = Tarrock::CreateTextEntityWOLocalization(sFont, "HELLO");
    EXPECT_EQ(local->GetText(), "hello");
    // A key missing from the table yields this marker followed by the key itself.
    EXPECT_EQ(missing->GetText(), "$ NO STRING $NO_SUCH_KEY");
    EXPECT_EQ(plain->GetText(), "HELLO");
    const std::vector<PlinthFramework::CEntity*>& pending = engine->mEntityManager->GetPendingList();
    // One pending entity for each of the three factory calls.
    EXPECT_EQ(pending.size(), 3u);
    // The factories keep the current colour white, whatever the font's colour.
    EXPECT_EQ(local->GetCurrentColor(), 0xFFFFFFFFu);
}

TEST_F(TextEntityTest, TheHoverSwitchesToTheHighlightColour) {
    CTextEntity* text = Tarrock::CreateTextEntityWOLocalization(sFont, "abc");
    text->SetColor("FF0000FF");
    text->SetHighlightColor("FFFF0000");
    // The text's 40x20 rect placed at (100, 50); the mouse at (100, 50) counts as over it and (10,
    // 10) does not.
    text->SetRect(0, 0, 40, 20);
    text->SetXY(100, 50);
    Frame();  // a new entity is updated from the frame after its registration
    MouseAt(100, 50);
    Frame();
    EXPECT_EQ(text->GetCurrentColor(), 0xFFFF0000u);
    MouseAt(10, 10);
    Frame();
    EXPECT_EQ(text->GetCurrentColor(), 0xFF0000FFu);
}

TEST_F(TextEntityTest, ScriptsBuildAndMeasureTexts) {
    // The script builds its own text, measures it at 30 (three 10-pixel glyphs at scale 1), pages
    // a short text and takes the first page with get(0).
    CScriptManager()->RunString("held = CTextEntity('mine') held:SetFont('" + sFont +
                                "') held:SetText('abc') width = held:GetWidth() name = held:GetText() "
                                "page = held:ExplodeText('Ab. Cd!', 300, 100):get(0)");
    EXPECT_EQ(Global("width"), "30");
    EXPECT_EQ(Global("name"), "abc");
    EXPECT_EQ(Global("page"), "Ab. Cd!");
    EXPECT_TRUE(engine->mEntityManager->GetPendingList().empty()) << "a script's own text stays the script's";
}

}  // namespace
