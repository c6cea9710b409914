// Animations: frame layout in rows of one image, and stepping in every mode.
#include <string>

#include "gfx_fixture.h"
#include "platform/helpers/oakAnimation.h"

namespace gfxtest {
namespace {

using AnimationTest = GfxTest;

// The texture-pixel rectangle the current frame shows (top-left corner).
struct Shown {
    float x, y;
};
Shown FrameOrigin(const oakAnimation& a, float texW, float texH) {
    struct Peek : oakAnimation {
        explicit Peek(const oakAnimation& a) : oakAnimation(a) {}
        float U() const { return quad.v[0].tx; }
        float V() const { return quad.v[0].ty; }
    };
    Peek p(a);
    return Shown{p.U() * texW, p.V() * texH};
}

struct LayoutCase {
    const char* name;
    int imageW, imageH;  // the texture's image; its device size is the next powers of two
    float x, y, w, h;    // first frame
    int frame;
    float expectX, expectY;
};

const LayoutCase kLayouts[] = {
    {"first row", 256, 256, 0, 0, 64, 64, 2, 128, 0},
    {"next row", 256, 256, 0, 0, 64, 64, 5, 64, 64},
    {"third row", 256, 256, 0, 0, 64, 64, 9, 64, 128},
    // Rows wrap at the image's width, not at the wider device size.
    {"device wider than the image", 300, 200, 0, 0, 64, 64, 5, 64, 64},
    {"rows start at the rectangle's x", 256, 256, 32, 16, 64, 32, 4, 32, 48},
    {"frame wider than the image: one per row", 40, 256, 0, 0, 64, 20, 3, 0, 60},
    {"negative frame counts from the end", 256, 256, 0, 0, 64, 64, -1, 192, 192},
    {"past the end wraps", 256, 256, 0, 0, 64, 64, 16, 0, 0},
};

TEST_F(AnimationTest, FramesAreLaidOutInRowsOfTheImage) {
    for (const LayoutCase& c : kLayouts) {
        HTEXTURE t = oak->Texture_Create(c.imageW, c.imageH);
        float tw = static_cast<float>(oak->Texture_GetWidth(t)), th = static_cast<float>(oak->Texture_GetHeight(t));
        oakAnimation a(t, 16, 10, c.x, c.y, c.w, c.h);
        a.SetFrame(c.frame);
        Shown s = FrameOrigin(a, tw, th);
        EXPECT_FLOAT_EQ(s.x, c.expectX) << c.name;
        EXPECT_FLOAT_EQ(s.y, c.expectY) << c.name;
        EXPECT_EQ(a.GetFrame(), ((c.frame % 16) + 16) % 16) << c.name;
        oak->Texture_Free(t);
    }
}

struct StepCase {
    const char* name;
    int mode;
    int frames;
    int updates;            // updates of one frame time each, after Play and a first update
    const char* sequence;   // frame after Play, after the first update, then after each update
    bool playingAtEnd;
};

const StepCase kSteps[] = {
    {"forward once", OAKANIM_FWD | OAKANIM_NOLOOP, 4, 5, "0012333", false},
    {"forward loop", OAKANIM_FWD | OAKANIM_LOOP, 4, 6, "00123012", true},
    {"backward once", OAKANIM_REV | OAKANIM_NOLOOP, 4, 5, "3321000", false},
    {"backward loop", OAKANIM_REV | OAKANIM_LOOP, 4, 6, "33210321", true},
    {"ping-pong loop", OAKANIM_PINGPONG | OAKANIM_LOOP, 3, 7, "001210121", true},
    {"backward ping-pong loop", OAKANIM_REV | OAKANIM_PINGPONG | OAKANIM_LOOP, 3, 7, "221012101", true},
    // Ping-pong without loop turns at one end and stops at the other.
    {"ping-pong once", OAKANIM_PINGPONG, 3, 6, "00121000", false},
    {"backward ping-pong once", OAKANIM_REV | OAKANIM_PINGPONG, 3, 6, "22101222", false},
};

TEST_F(AnimationTest, SteppingModes) {
    HTEXTURE t = oak->Texture_Create(64, 16);
    for (const StepCase& c : kSteps) {
        oakAnimation a(t, c.frames, 10, 0, 0, 16, 16);
        a.SetMode(c.mode);
        a.Play();
        std::string seq = std::to_string(a.GetFrame());
        a.Update(0.05f);  // only starts the clock
        seq += std::to_string(a.GetFrame());
        for (int i = 0; i < c.updates; ++i) {
            a.Update(0.1001f);
            seq += std::to_string(a.GetFrame());
        }
        EXPECT_EQ(seq, c.sequence) << c.name;
        EXPECT_EQ(a.IsPlaying(), c.playingAtEnd) << c.name;
    }
}

TEST_F(AnimationTest, OnceForwardStopsOnTheLastFrame) {
    oakAnimation a(oak->Texture_Create(64, 16), 4, 10, 0, 0, 16, 16);
    a.SetMode(OAKANIM_FWD | OAKANIM_NOLOOP);
    a.Play();
    a.Update(0.0f);
    a.Update(0.35f);
    EXPECT_EQ(a.GetFrame(), 3);
    EXPECT_TRUE(a.IsPlaying());
    a.Update(0.1f);
    EXPECT_EQ(a.GetFrame(), 3);
    EXPECT_FALSE(a.IsPlaying());
}

TEST_F(AnimationTest, PlaySetModeAndRewind) {
    oakAnimation a(oak->Texture_Create(64, 16), 4, 10, 0, 0, 16, 16);
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_EQ(a.GetMode(), OAKANIM_LOOP);
    a.SetMode(OAKANIM_REV | OAKANIM_LOOP);
    EXPECT_EQ(a.GetFrame(), 3);
    EXPECT_FALSE(a.IsPlaying());
    a.Rewind(false);
    EXPECT_EQ(a.GetFrame(), 0);
    a.Rewind(true);
    EXPECT_EQ(a.GetFrame(), 3);
    a.SetSpeed(20);
    EXPECT_FLOAT_EQ(a.GetSpeed(), 20);
    // Stopped animations do not step.
    a.Update(1.0f);
    EXPECT_EQ(a.GetFrame(), 3);
}

// Degenerate set-ups neither divide by zero nor loop forever.
TEST_F(AnimationTest, DegenerateFramesRatesAndSizes) {
    HTEXTURE t = oak->Texture_Create(64, 16);
    oakAnimation none(t, 0, 10, 0, 0, 16, 16);  // no frames: one
    none.Play();
    none.Update(0);
    none.Update(1.0f);
    EXPECT_EQ(none.GetFrame(), 0);

    for (float fps : {0.0f, -5.0f}) {
        oakAnimation still(t, 4, fps, 0, 0, 16, 16);
        still.Play();
        still.Update(0);
        still.Update(10.0f);
        EXPECT_EQ(still.GetFrame(), 0) << fps;
    }

    oakAnimation thin(t, 4, 10, 0, 0, 0.5f, 16);  // narrower than a pixel: no stepping
    thin.SetFrame(2);
    EXPECT_EQ(thin.GetFrame(), 0);

    oakAnimation fast(t, 4, 1e9f, 0, 0, 16, 16);  // a frame time below the clock's precision
    fast.Play();
    fast.Update(0);
    fast.Update(0.2f);
    SUCCEED();
}

TEST_F(AnimationTest, TextureRectAndTextureKeepTheFrame) {
    HTEXTURE t = oak->Texture_Create(128, 64), u = oak->Texture_Create(64, 64);
    oakAnimation a(t, 8, 10, 0, 0, 32, 32);
    a.SetFrame(5);  // 4 columns: (32, 32)
    a.SetTextureRect(0, 0, 16, 16);
    Shown s = FrameOrigin(a, 128, 64);
    EXPECT_FLOAT_EQ(s.x, 80);  // 8 columns of 16
    EXPECT_FLOAT_EQ(s.y, 0);
    // A narrower image: frames now wrap after 4 columns.
    a.SetTexture(u);
    a.SetFrame(5);
    s = FrameOrigin(a, 64, 64);
    EXPECT_FLOAT_EQ(s.x, 16);
    EXPECT_FLOAT_EQ(s.y, 16);
}

TEST_F(AnimationTest, FlippedFramesStayFlipped) {
    oakAnimation a(oak->Texture_Create(64, 16), 4, 10, 0, 0, 16, 16);
    a.SetHotSpot(2, 0);
    a.SetFlip(true, false, true);
    a.SetFrame(1);
    a.SetFrame(2);
    struct Peek : oakAnimation {
        explicit Peek(const oakAnimation& a) : oakAnimation(a) {}
        float Left() const { return quad.v[0].tx; }
        float Right() const { return quad.v[1].tx; }
    } p(a);
    EXPECT_FLOAT_EQ(p.Left(), 0.75f);
    EXPECT_FLOAT_EQ(p.Right(), 0.5f);
    float hx, hy;
    a.GetHotSpot(&hx, &hy);
    EXPECT_FLOAT_EQ(hx, 14);
}

// Frames on screen: an image of four coloured 8 x 8 frames in a row.
TEST_F(AnimationTest, FramesOnScreen) {
    const std::uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
    HTEXTURE t = MakeTexture(32, 8, [&](int x, int) { return colours[x / 8]; });
    oakAnimation a(t, 4, 10, 0, 0, 8, 8);
    for (int f = 0; f < 4; ++f) {
        a.SetFrame(f);
        Frame([&] { a.Render(4, 4); });
        EXPECT_TRUE(CoversExactly(colours[f], 4, 4, 12, 12)) << f;
    }
}

}  // namespace
}  // namespace gfxtest
