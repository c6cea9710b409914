// The sample game's generated assets: the committed fonts load through the font loader
// and draw where they measure; the study's pictures have the sizes its layout gives; the
// sounds, music and intro clip that the build synthesises decode through the engine's own
// sound decoder and video kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "backend/audio/frame_source.h"
#include "backend/video/video.h"
#include "fonts/font_fixture.h"

namespace {

const std::string kFonts = std::string(OAK_SOURCE_DIR) + "/data/Font/";
const std::string kMedia = std::string(OAK_GAME_DATA_DIR) + "/";

// ------------------------------------------------------------------ fonts

struct FontCase {
    const char* name;
    int pixelSize;  // the size the face was drawn at
};

class GameFontTest : public fonttest::LoggedCoreTest, public ::testing::WithParamInterface<FontCase> {
protected:
    static constexpr int kScreenW = 400;
    static constexpr int kScreenH = 100;
    void SetUp() override {
        screenW = kScreenW;
        screenH = kScreenH;
        LoggedCoreTest::SetUp();
    }

    // The box around the lit pixels of the screen; false when nothing is lit.
    struct Box {
        int left = kScreenW, top = kScreenH, right = -1, bottom = -1;
        int Width() const { return right - left + 1; }
    };
    Box Ink() {
        std::vector<std::uint32_t> px = Read(0, 0, kScreenW, kScreenH);
        Box b;
        for (int y = 0; y < kScreenH; ++y)
            for (int x = 0; x < kScreenW; ++x)
                if ((px[static_cast<size_t>(y) * kScreenW + x] & 0xFFu) > 96) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
};

TEST_P(GameFontTest, LoadsEveryCodeAndDrawsWhereItMeasures) {
    const FontCase& c = GetParam();
    oak->System_SetStateBool(OAK_TEXTUREFILTER, false);
    oakFont font((kFonts + c.name + ".fnt").c_str());
    ASSERT_NE(font.GetPageTexture(0), 0u) << "the glyph picture did not load";
    for (unsigned code = 0x20; code <= 0xFF; ++code) ASSERT_NE(font.GetChar(code), nullptr) << std::hex << code;
    EXPECT_GT(font.GetHeight(), c.pixelSize);
    EXPECT_LT(font.GetHeight(), c.pixelSize * 1.5f);

    // Advances follow the face: a wide letter is wider than a narrow one, and a space
    // takes room.
    EXPECT_GT(font.GetStringWidth("W"), 2 * font.GetStringWidth("l"));
    EXPECT_GT(font.GetStringWidth("a b"), font.GetStringWidth("ab"));

    // The word's ink spans about its measured width, from the pen position on, within
    // the line; a full stop sits low on the line and an apostrophe high.
    const char* word = "Wexmoor";
    Frame([&] { font.Render(20, 10, OAKTEXT_LEFT, word); });
    Box ink = Ink();
    ASSERT_GE(ink.right, 0) << "nothing was drawn";
    EXPECT_NEAR(ink.left, 20, 4);
    EXPECT_NEAR(ink.Width(), font.GetStringWidth(word), 6);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 10 + font.GetHeight());
    EXPECT_GT(ink.bottom - ink.top, c.pixelSize / 2);

    Frame([&] { font.Render(20, 10, OAKTEXT_LEFT, "."); });
    Box stop = Ink();
    Frame([&] { font.Render(20, 10, OAKTEXT_LEFT, "'"); });
    Box apostrophe = Ink();
    ASSERT_GE(stop.right, 0);
    ASSERT_GE(apostrophe.right, 0);
    EXPECT_NEAR(stop.bottom, ink.bottom, 3);
    EXPECT_LT(apostrophe.bottom, stop.top);
}

INSTANTIATE_TEST_SUITE_P(Fonts, GameFontTest,
                         ::testing::Values(FontCase{"main", 30}, FontCase{"menu_font", 34},
                                           FontCase{"comics_font", 24}),
                         [](const ::testing::TestParamInfo<FontCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------------ the study's pictures

// A PNG's width and height from its header; (0, 0) when the file is no PNG.
std::pair<int, int> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[1] != 'P' || head[2] != 'N' || head[3] != 'G')
        return {0, 0};
    auto be32 = [&](int at) {
        return static_cast<int>(static_cast<std::uint32_t>(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 |
                                head[at + 3]);
    };
    return {be32(16), be32(20)};
}

// The layout is edited by hand and the pictures are drawn from it: a size changed in one
// and not the other would place the object off its picture.
TEST(StudyLayout, EveryPictureHasTheSizeTheLayoutGivesIt) {
    const std::string data = std::string(OAK_SOURCE_DIR) + "/data/";
    std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), &lua_close);
    luaL_openlibs(L.get());
    ASSERT_EQ(luaL_dofile(L.get(), (data + "Scripts/Levels/StudyLayout.lua").c_str()), 0) << lua_tostring(L.get(), -1);
    ASSERT_EQ(luaL_dostring(L.get(),
                            "local places = {}\n"
                            "for _, find in ipairs(StudyLayout.finds) do\n"
                            "    table.insert(places, { find.name .. '.png', find.w, find.h })\n"
                            "end\n"
                            "local key, chest = StudyLayout.key, StudyLayout.chest\n"
                            "table.insert(places, { 'key.png', key.w, key.h })\n"
                            "table.insert(places, { 'chest_closed.png', chest.w, chest.h })\n"
                            "table.insert(places, { 'chest_open.png', chest.w, chest.h })\n"
                            "local out = {}\n"
                            "for _, p in ipairs(places) do table.insert(out, p[1] .. ' ' .. p[2] .. ' ' .. p[3]) end\n"
                            "return table.concat(out, '\\n')"),
              0)
        << lua_tostring(L.get(), -1);
    std::istringstream places(lua_tostring(L.get(), -1));
    int checked = 0;
    for (std::string file; places >> file;) {
        int w = 0, h = 0;
        places >> w >> h;
        const std::pair<int, int> size = PngSize(data + "Texture/Level/Study/" + file);
        EXPECT_EQ(size, std::make_pair(w, h)) << file << ": run tools/assets/draw_pictures.py after changing the layout";
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

// ------------------------------------------------------------------ sounds

struct SoundCase {
    const char* file;
    backend::audio::Container container;
    int channels;
    double seconds;
    bool loops = false;  // played over and over: the end runs on into the start
};

TEST(GameSounds, DecodeThroughTheEnginesDecoder) {
    using backend::audio::Container;
    const SoundCase cases[] = {
        {"Sound/click.wav", Container::Wav, 1, 0.08},    {"Sound/find.wav", Container::Wav, 1, 0.6},
        {"Sound/miss.wav", Container::Wav, 1, 0.25},     {"Sound/pickup.wav", Container::Wav, 1, 0.3},
        {"Sound/unlock.wav", Container::Wav, 1, 0.6},    {"Sound/complete.ogg", Container::Ogg, 2, 3.0},
        {"Music/menu.ogg", Container::Ogg, 2, 32.0, true},
        {"Music/level.ogg", Container::Ogg, 2, 32.0, true},
        {"Ambient/room.ogg", Container::Ogg, 2, 8.0, true},
        {"Video/intro.ogg", Container::Ogg, 2, 4.0},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.file);
        backend::audio::FilePtr file = backend::audio::OpenDiskFile(kMedia + c.file);
        ASSERT_TRUE(file);
        Container container = Container::Other;
        std::unique_ptr<backend::audio::FrameSource> source = backend::audio::OpenDecoder(file, &container);
        ASSERT_TRUE(source);
        EXPECT_EQ(container, c.container);
        EXPECT_EQ(source->Channels(), c.channels);
        EXPECT_EQ(source->Rate(), 44100);
        std::unique_ptr<backend::audio::MemoryFrames> all = backend::audio::DecodeAll(*source);
        ASSERT_TRUE(all);
        const double seconds = static_cast<double>(all->Length()) / all->Rate();
        EXPECT_NEAR(seconds, c.seconds, c.seconds * 0.05 + 0.01);
        // Audible, not clipped, and every sample a number.
        double peak = 0.0, sum = 0.0;
        bool finite = true;
        for (float v : *all->Data()) {
            finite = finite && std::isfinite(v);
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
            sum += static_cast<double>(v) * v;
        }
        EXPECT_TRUE(finite);
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(peak, 0.99);
        EXPECT_GT(std::sqrt(sum / all->Data()->size()), 0.005);
        if (c.loops) {
            // No click where the loop joins: the step from the last frame to the first is
            // of the size of the steps within the sound.
            const std::vector<float>& d = *all->Data();
            const std::size_t frames = d.size() / c.channels;
            for (int ch = 0; ch < c.channels; ++ch) {
                double typical = 0.0;
                for (std::size_t i = 1; i < frames; ++i)
                    typical += std::fabs(d[i * c.channels + ch] - d[(i - 1) * c.channels + ch]);
                typical /= frames - 1;
                EXPECT_LT(std::fabs(d[ch] - d[(frames - 1) * c.channels + ch]), 8 * typical) << "channel " << ch;
            }
        }
    }
}

// ------------------------------------------------------------------ the intro clip

double Luma(std::uint32_t word) { return static_cast<double>(word >> 16); }

TEST(GameIntroClip, DecodesThroughTheVideoKit) {
    using namespace backend::video;
    const std::string path = kMedia + "Video/intro.ogv";
    TheoraStream stream(std::make_unique<MemoryDataSource>(path));
    EXPECT_EQ(stream.GetWidth(), 640);
    EXPECT_EQ(stream.GetHeight(), 360);
    EXPECT_EQ(stream.GetFpsNumerator(), 25);
    EXPECT_EQ(stream.GetFpsDenominator(), 1);
    EXPECT_EQ(stream.CountFrames(), 100);

    // By frame 75 the title has faded in over the sky: bright gold in the upper middle
    // where it lies, the sky darker above it, the moor darkest at the bottom.
    std::vector<std::uint32_t> words;
    for (int i = 0; i < 75; ++i) ASSERT_TRUE(stream.DecodeNext()) << "frame " << i;
    stream.Picture(words);
    ASSERT_EQ(words.size(), 640u * 360u);
    double titleMax = 0.0, skyTop = 0.0, bottom = 0.0;
    for (int x = 0; x < 640; ++x) {
        for (int y = 60; y < 160; ++y) titleMax = std::max(titleMax, Luma(words[static_cast<size_t>(y) * 640 + x]));
        skyTop += Luma(words[static_cast<size_t>(2) * 640 + x]) / 640;
        bottom += Luma(words[static_cast<size_t>(355) * 640 + x]) / 640;
    }
    EXPECT_GT(titleMax, 170.0);
    EXPECT_LT(skyTop, 80.0);
    EXPECT_LT(bottom, 60.0);
    while (stream.DecodeNext()) {
    }
    EXPECT_EQ(stream.DecodedFrames(), 100);

    // The clip the video entity plays: its first frame arrives with the clip's size and
    // shows the dusk sky, not black.
    VideoManager manager(2);
    VideoClip* clip = manager.CreateClip(std::make_unique<MemoryDataSource>(path));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetWidth(), 640);
    EXPECT_EQ(clip->GetHeight(), 360);
    clip->Play();
    ASSERT_TRUE(clip->WaitForFrame(10000));
    const Frame* frame = clip->NextFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->pixels.size(), 640u * 360u * 4u);
    int lit = 0;
    for (std::size_t i = 0; i < frame->pixels.size(); i += 4) {
        const int b = frame->pixels[i], g = frame->pixels[i + 1], r = frame->pixels[i + 2];
        if (r + g + b > 60) ++lit;
        EXPECT_EQ(frame->pixels[i + 3], 255) << "pixel " << i / 4;
        if (frame->pixels[i + 3] != 255) break;
    }
    EXPECT_GT(lit, 640 * 360 / 4);
    manager.DestroyClip(clip);
}

}  // namespace
