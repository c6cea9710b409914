/*
 * Checks the resource-script tokenizer from outside: how text splits into coded tokens, which line
 * each token is counted on, how far PutBack steps back, how token text converts to numbers,
 * booleans and colours, and what Report writes to the log. ReadAll drains a tokenizer into (code,
 * text) pairs for the table-driven cases. The other tests call Next first and then read Text, Line
 * or a converter, since each of these works on the token that Next last returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/resource/ResScript.h"
#include "rescript_fixture.h"

namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// Gives every (code, text) pair in reading order; a script of only comments and white space gives
// an empty list.
Tokens ReadAll(const std::string& text) {
    oakScriptTokenizer tz("t.res", text);
    Tokens out;
    while (tz.Next() != TTEND) {
        out.emplace_back(tz.Code(), tz.Text());
        // Stops after 101 tokens, so a tokenizer that never reaches TTEND fails the comparison
        // instead of hanging the test.
        if (out.size() > 100) break;
    }
    return out;
}

// Each case holds a whole script and the complete list it must give, so an extra or missing token
// fails as surely as a wrong one. The cases also show that "1e5 0xFF" yields four tokens: neither
// an exponent nor a 0x prefix joins a number.
TEST(ResScriptTokenizer, SplitsScriptsIntoTokens) {
    struct Case {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"Texture tex1 { filename = a.png }",
         {{TTRES_TEXTURE, "Texture"},
          {TTSTRING, "tex1"},
          {TTOPENBLOCK, "{"},
          {TTPAR_FILENAME, "filename"},
          {TTEQUALS, "="},
          {TTSTRING, "a.png"},
          {TTCLOSEBLOCK, "}"}}},
        // Keywords match as prefixes.
        {"Textured", {{TTRES_TEXTURE, "Texture"}, {TTSTRING, "d"}}},
        {"textures/a.png", {{TTPAR_TEXTURE, "texture"}, {TTSTRING, "s/a.png"}}},
        {"ALPHABLEND ALPHAADD ALPHA ALPHAX",
         {{TTCON_ALPHABLND, "ALPHABLEND"},
          {TTCON_ALPHAADD, "ALPHAADD"},
          {TTCON_ALPHA, "ALPHA"},
          {TTCON_ALPHA, "ALPHA"},
          {TTSTRING, "X"}}},
        // Case counts.
        {"texture Texture TEXTURE",
         {{TTPAR_TEXTURE, "texture"}, {TTRES_TEXTURE, "Texture"}, {TTSTRING, "TEXTURE"}}},
        {"true false True", {{TTBOOL, "true"}, {TTBOOL, "false"}, {TTSTRING, "True"}}},
        // Numbers, and hexadecimal values that begin with digits.
        {"12 -3.5 .25 1-2", {{TTNUMBER, "12"}, {TTNUMBER, "-3.5"}, {TTNUMBER, ".25"}, {TTNUMBER, "1-2"}}},
        {"FFFF0000", {{TTSTRING, "FFFF0000"}}},
        {"80FF0000", {{TTSTRING, "80FF"}, {TTNUMBER, "0000"}}},
        {"1e5 0xFF", {{TTSTRING, "1e"}, {TTNUMBER, "5"}, {TTNUMBER, "0"}, {TTSTRING, "xFF"}}},
        // Names end at white space and the punctuation keywords only.
        {"a,b:c=d{e}f",
         {{TTSTRING, "a"},
          {TTCOMMA, ","},
          {TTSTRING, "b"},
          {TTSEPARATOR, ":"},
          {TTSTRING, "c"},
          {TTEQUALS, "="},
          {TTSTRING, "d"},
          {TTOPENBLOCK, "{"},
          {TTSTRING, "e"},
          {TTCLOSEBLOCK, "}"},
          {TTSTRING, "f"}}},
        {"abc;def x\"y", {{TTSTRING, "abc;def"}, {TTSTRING, "x\"y"}}},
        // Strings end at a quote, a line end or the end of the text.
        {"\"a b\" \"c\nd \"open", {{TTSTRING, "a b"}, {TTSTRING, "c"}, {TTSTRING, "d"}, {TTSTRING, "open"}}},
        {"\"\"", {{TTSTRING, ""}}},
        // Comments run to the line end; one at the very end needs no line feed.
        {"; all comment", {}},
        {"a ; comment", {{TTSTRING, "a"}}},
        {"a;b ;c\r\nd", {{TTSTRING, "a;b"}, {TTSTRING, "d"}}},
        {"\t\r\n  ", {}},
        // The text ends at its first zero byte.
        {"a\0b", {{TTSTRING, "a"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.text), c.expected) << c.text;
}

// Runs all 58 keywords through the tokenizer, alone and with a name character glued on. Only true
// and false share a code; every other keyword has its own.
TEST(ResScriptTokenizer, EveryKeywordHasItsCode) {
    const std::vector<std::pair<const char*, int>> table = {
        {"=", 5}, {":", 6}, {",", 7}, {"{", 8}, {"}", 9}, {"true", 4}, {"false", 4}, {"Include", 11},
        {"Resource", 12}, {"Texture", 13}, {"Sound", 14}, {"Music", 15}, {"Stream", 16}, {"Target", 17},
        {"Sprite", 18}, {"Animation", 19}, {"Font", 20}, {"Particle", 21}, {"Distortion", 22},
        {"StringTable", 23}, {"filename", 26}, {"resgroup", 27}, {"mipmap", 28}, {"amplify", 29}, {"size", 30},
        {"zbuffer", 31}, {"texture", 32}, {"rect", 33}, {"hotspot", 34}, {"blendmode", 35}, {"color", 36},
        {"zorder", 37}, {"flip", 38}, {"scale", 39}, {"proportion", 40}, {"rotation", 41}, {"frames", 42},
        {"fps", 43}, {"mode", 44}, {"tracking", 45}, {"spacing", 46}, {"sprite", 47}, {"mesh", 48},
        {"COLORMUL", 51}, {"COLORADD", 52}, {"ALPHABLEND", 53}, {"ALPHAADD", 54}, {"ZWRITE", 55},
        {"NOZWRITE", 56}, {"FORWARD", 57}, {"REVERSE", 58}, {"PINGPONG", 59}, {"NOPINGPONG", 60}, {"LOOP", 61},
        {"NOLOOP", 62}, {"CIRCLE", 63}, {"RECT", 64}, {"ALPHA", 65},
    };
    // A row dropped or added to the table fails here, before the loop can pass with fewer
    // keywords.
    ASSERT_EQ(table.size(), 58u);
    for (const auto& kw : table) {
        EXPECT_EQ(ReadAll(kw.first), (Tokens{{kw.second, kw.first}})) << kw.first;
        // Followed directly by a name character, the keyword still matches.
        Tokens glued = ReadAll(std::string(kw.first) + "q");
        // Ends this keyword's checks before glued[0] is read from an empty list.
        ASSERT_FALSE(glued.empty());
        EXPECT_EQ(glued[0], std::make_pair(kw.second, std::string(kw.first)));
    }
}

TEST(ResScriptTokenizer, CountsLinesOutsideStrings) {
    oakScriptTokenizer tz("t.res", "a\r\nb ; note\n\"s\nc\n\n\"d");
    tz.Next();
    EXPECT_EQ(tz.Line(), 1);
    tz.Next();
    EXPECT_EQ(tz.Line(), 2);
    tz.Next();  // "s, whose line feed is taken with the string
    EXPECT_EQ(tz.Text(), "s");
    EXPECT_EQ(tz.Line(), 3);
    tz.Next();
    EXPECT_EQ(tz.Text(), "c");
    EXPECT_EQ(tz.Line(), 3);
    tz.Next();
    EXPECT_EQ(tz.Text(), "d");
    EXPECT_EQ(tz.Line(), 5);
    // Once the text is used up, Next keeps giving TTEND with empty text.
    EXPECT_EQ(tz.Next(), TTEND);
    EXPECT_EQ(tz.Text(), "");
}

// PutBack moves back by the length of the last token's text, not of the source it came from.
TEST(ResScriptTokenizer, PutBackStepsOverTheTextOnly) {
    oakScriptTokenizer tz("t.res", "Sprite 80FF0000 \"abc\" x");
    tz.Next();
    tz.PutBack();
    EXPECT_EQ(tz.Next(), TTRES_SPRITE);
    tz.Next();
    tz.PutBack();
    EXPECT_EQ(tz.Next(), TTSTRING);
    EXPECT_EQ(tz.Text(), "80FF");
    tz.Next();
    EXPECT_EQ(tz.Text(), "0000");
    // The quotes are not stepped over: the string is read again from its second character.
    tz.Next();
    EXPECT_EQ(tz.Text(), "abc");
    // The quoted "abc" spans five source characters but its text only three, so the step lands on
    // "b". The next read is then a name, "bc\"", ending at the space.
    tz.PutBack();
    tz.Next();
    EXPECT_EQ(tz.Text(), "bc\"");
    EXPECT_EQ(tz.Next(), TTSTRING);
    EXPECT_EQ(tz.Text(), "x");
    // At the end there is nothing to step over.
    EXPECT_EQ(tz.Next(), TTEND);
    // TTEND has empty text, so the step is zero and the end is read again.
    tz.PutBack();
    EXPECT_EQ(tz.Next(), TTEND);
}

// Each text is wrapped in quotes so that it reaches the converters as one string token, exactly as
// written, even "true" and the empty text.
TEST(ResScriptTokenizer, ConvertsValues) {
    struct Case {
        const char* text;
        int i;
        float f;
        bool b;
    } cases[] = {
        {"12", 12, 12.0f, false},
        {"-3.75", -3, -3.75f, false},
        {"true", 0, 0.0f, true},
        {"Tx", 0, 0.0f, true},
        {"80FF", 80, 80.0f, false},
        {"99999999999", 2147483647, 99999999999.0f, false},
        {"-99999999999", -2147483647 - 1, -99999999999.0f, false},
        {"", 0, 0.0f, false},
    };
    // As the cases show, ToInt drops the fraction ("-3.75" gives -3), stops at the first letter
    // ("80FF" gives 80) and clamps eleven-digit values at the int limits, while ToFloat keeps the
    // whole value.
    for (const Case& c : cases) {
        oakScriptTokenizer tz("t.res", std::string("\"") + c.text + "\"");
        tz.Next();
        EXPECT_EQ(tz.ToInt(), c.i) << c.text;
        EXPECT_FLOAT_EQ(tz.ToFloat(), c.f) << c.text;
        EXPECT_EQ(tz.ToBool(), c.b) << c.text;
    }

    // Worked cases: "zG" reads as two digits of 15, giving 0xFF. "123456789" pushes its first
    // digit out of 32 bits, leaving 0x23456789. Upper and lower case give the same digits.
    struct HexCase {
        const char* text;
        std::uint32_t value;
    } hex[] = {
        {"FFFF0000", 0xFFFF0000u},
        {"80ff00aA", 0x80FF00AAu},
        {"12", 0x12u},
        // Characters beyond "f" count as 15; more than eight digits keep the last eight.
        {"zG", 0xFFu},
        {"123456789", 0x23456789u},
        {"", 0u},
    };
    for (const HexCase& c : hex) {
        oakScriptTokenizer tz("t.res", std::string("\"") + c.text + "\"");
        tz.Next();
        EXPECT_EQ(tz.ToHex(), c.value) << c.text;
    }
}

class ResScriptReport : public rescript_tests::CoreFixture {};

// Report puts the script name and the line counted so far first, then the current token in quotes
// between its two texts. Past the end, the token reads as <EOF> and the line is still 3.
TEST_F(ResScriptReport, NamesTheScriptLineAndToken) {
    oakScriptTokenizer tz("data\\main.res", "\n\nbogus");
    tz.Next();
    tz.Report("Unrecognized resource specificator ", ".");
    tz.Next();
    tz.Report("'}' missed, ", " encountered.");
    // A token is never taken as a format.
    oakScriptTokenizer pct("p.res", "%s%n%d");
    pct.Next();
    pct.Report("Unsupported value ", ".");
    EXPECT_EQ(NewLogLines(), (std::vector<std::string>{
                                 "data\\main.res, line 3: Unrecognized resource specificator 'bogus'.",
                                 "data\\main.res, line 3: '}' missed, '<EOF>' encountered.",
                                 "p.res, line 1: Unsupported value '%s%n%d'.",
                             }));
}

}  // namespace
