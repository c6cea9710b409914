// A core with a window big enough for lines of text, and a small BMFont text font
// written for the test: every glyph is the same solid 8x12 block drawn one pixel
// right of and two below its pen position, and advances 10 pixels ("!" 11), so
// each glyph shows as its own run of lit pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx_fixture.h"
#include "platform/log/GameLog.h"
#include "platform/fonts/oakFont.h"
#include "platform/helpers/oakSprite.h"
#include "support/image_files.h"
#include "support/scoped_game_log.h"
#include "support/scoped_scripts.h"

namespace fonttest {

constexpr int kLineHeight = 16;
constexpr int kGlyphDown = 2;  // yoffset: a line's glyphs start this far below its top

// One line of drawn text: the first lit row and where each run of lit pixels starts.
struct DrawnLine {
    int top = 0;
    std::vector<int> starts;
    std::vector<std::uint32_t> colors;  // each run's first pixel, red, green and blue only
};

// The font description and its page beside it; returns the font's path.
inline std::string WriteTestFont(const std::string& folder, const std::string& name = "test.fnt") {
    testing_support::WriteImage(folder + "page.png", testing_support::FileKind::Png, 16, 16,
                                [](int x, int y) { return x < 8 && y < 12 ? 0xFFFFFFFFu : 0u; });
    std::string text =
        "info face=\"Blocks\" size=12 outline=0\n"
        "common lineHeight=16 base=12 scaleW=16 scaleH=16 pages=1 packed=0\n"
        "page id=0 file=\"page.png\"\n";
    auto glyph = [](int id, int w, int h, int advance) {
        return "char id=" + std::to_string(id) + " x=0 y=0 width=" + std::to_string(w) +
               " height=" + std::to_string(h) + " xoffset=1 yoffset=2 xadvance=" + std::to_string(advance) +
               " page=0 chnl=15\n";
    };
    text += glyph(' ', 0, 0, 10);
    text += glyph('!', 8, 12, 11);
    text += glyph('?', 8, 12, 10);
    for (int c = 'a'; c <= 'z'; ++c) text += glyph(c, 8, 12, 10);
    testing_support::WriteFile(folder + name, text);
    return folder + name;
}

// A core whose log rows go to the test's folder.
class LoggedCoreTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        gfxtest::GfxTest::SetUp();
        if (HasFatalFailure()) return;
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CGameLog::Instance()->Open();
    }

    testing_support::ScopedGameLog logBack;
    testing_support::ConsoleBack consoleBack;
};

class FontTest : public LoggedCoreTest {
protected:
    static constexpr int kScreenW = 320;
    static constexpr int kScreenH = 128;

    void SetUp() override {
        screenW = kScreenW;
        screenH = kScreenH;
        LoggedCoreTest::SetUp();
        if (HasFatalFailure()) return;
        // Glyph edges land on whole pixels; no filtering blurs them.
        oak->System_SetStateBool(OAK_TEXTUREFILTER, false);
        fontPath = WriteTestFont(dir.path());
    }
    void TearDown() override {
        font.reset();
        gfxtest::GfxTest::TearDown();
    }

    oakFont& Font() {
        if (!font) font = std::make_unique<oakFont>(fontPath.c_str());
        return *font;
    }

    // The lines on the screen: groups of rows with lit pixels, read at their middle row.
    std::vector<DrawnLine> Lines() {
        std::vector<std::uint32_t> px = Read(0, 0, kScreenW, kScreenH);
        auto lit = [&](int x, int y) { return (px[static_cast<size_t>(y) * kScreenW + x] & 0xFFFFFFu) != 0; };
        std::vector<DrawnLine> lines;
        int y = 0;
        while (y < kScreenH) {
            bool any = false;
            for (int x = 0; x < kScreenW && !any; ++x) any = lit(x, y);
            if (!any) {
                ++y;
                continue;
            }
            int bottom = y;
            for (;;) {
                bool next = false;
                for (int x = 0; bottom + 1 < kScreenH && x < kScreenW && !next; ++x) next = lit(x, bottom + 1);
                if (!next) break;
                ++bottom;
            }
            DrawnLine line;
            line.top = y;
            const int middle = (y + bottom) / 2;
            for (int x = 0; x < kScreenW; ++x) {
                if (lit(x, middle) && (x == 0 || !lit(x - 1, middle))) {
                    line.starts.push_back(x);
                    line.colors.push_back(px[static_cast<size_t>(middle) * kScreenW + x] & 0xFFFFFFu);
                }
            }
            lines.push_back(line);
            y = bottom + 1;
        }
        return lines;
    }

    std::string fontPath;
    std::unique_ptr<oakFont> font;
};

// Pixel starts of glyphs drawn from pen position x on, one per advance of 10.
inline std::vector<int> Glyphs(int x, int count, int advance = 10) {
    std::vector<int> starts;
    for (int i = 0; i < count; ++i) starts.push_back(x + 1 + i * advance);
    return starts;
}

inline std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace fonttest
