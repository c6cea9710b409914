// The device has more than one road for the same frame: vertices go to GL with or
// without their depth and mask coordinates, and the back buffer is the window's own
// framebuffer or one the device keeps. Every road gives the same pixels, and the device
// takes the full one where the short one would change what is drawn.
#include "gfx_fixture.h"

#include <SDL.h>

#include <cmath>

namespace gfxtest {
namespace {

class DrawPathTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        if (HasFatalFailure()) return;
        picture = MakeTexture(16, 16, [](int x, int y) {
            return Argb(0x40 + 12 * static_cast<std::uint32_t>(x), 0xF0 - 9 * static_cast<std::uint32_t>(y),
                        static_cast<std::uint32_t>(x * y), 0x80);
        });
        mask = MakeTexture(16, 16, [](int x, int y) { return Argb(x < 8 ? 0xFF : 0x60, 0xFF, 0xFF, 0xFF - 8 * y); });
        target = oak->Target_Create(16, 16, true);
        ASSERT_NE(target, 0u);
    }

    // A quad at corners that are neither whole nor square to the axes.
    oakQuad Tilted(int i, HTEXTURE tex, int blend) {
        const float cx = 4.0f + static_cast<float>((i * 37) % 560) / 10.0f;
        const float cy = 3.0f + static_cast<float>((i * 53) % 420) / 10.0f;
        const float a = 0.1f * static_cast<float>(i), r = 2.0f + static_cast<float>(i % 7);
        oakQuad q = Quad(0, 0, 0, 0, Argb(0x30 + (i * 29) % 0xD0, (i * 71) % 256, (i * 113) % 256, (i * 151) % 256),
                         tex, blend);
        for (int k = 0; k < 4; ++k) {
            const float t = a + 1.5707964f * static_cast<float>(k);
            q.v[k].x = cx + r * std::cos(t);
            q.v[k].y = cy + r * std::sin(t);
            q.v[k].z = static_cast<float>(k) / 3.0f;  // 0 and 1 are kept as well
        }
        return q;
    }
    oakQuad Masked(int i) {
        oakQuad q = Tilted(i, picture, BLEND_DEFAULT);
        q.maskTex = mask;
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            q.v[k].tx2 = us[k];
            q.v[k].ty2 = vs[k];
        }
        return q;
    }

    // Frames that take most roads: a render target drawn into, then on the screen
    // plain, textured and masked quads in several blend modes with more than one
    // buffer of them, a view transform, a clip rectangle, lines, triangles and the target.
    std::vector<std::uint32_t> Scene() {
        EXPECT_TRUE(oak->Gfx_BeginScene(target));
        oak->Gfx_Clear(0xFF102030);
        for (int i = 0; i < 12; ++i) Draw(Tilted(i, picture, BLEND_DEFAULT));
        oak->Gfx_EndScene();

        Frame(
            [&] {
                const int blends[] = {BLEND_DEFAULT, BLEND_COLORADD | BLEND_ALPHABLEND, 0,
                                      BLEND_CUSTOM | 0x40 | 0x20000};
                for (int i = 0; i < 2600; ++i) {
                    if (i % 400 == 7) {
                        Draw(Masked(i));
                        continue;
                    }
                    Draw(Tilted(i, i % 3 ? picture : 0, blends[(i / 500) % 4]));
                }
                oak->Gfx_SetTransform(30, 20, 2.5f, -1.5f, 0.4f, 1.25f, 0.75f);
                for (int i = 0; i < 40; ++i) Draw(Tilted(i, picture, BLEND_DEFAULT));
                oak->Gfx_SetTransform();
                oak->Gfx_SetClipping(9, 5, 30, 21);
                for (int i = 0; i < 40; ++i) Draw(Tilted(i + 40, 0, BLEND_DEFAULT));
                oak->Gfx_SetClipping();
                for (int i = 0; i < 10; ++i)
                    oak->Gfx_RenderLine(1.5f + 3 * i, 2.0f, 40.25f - 2 * i, 45.5f, 0xFFFF8000u - 0x1100 * i, 0.5f);
                oakTriple tri{};
                tri.blend = BLEND_DEFAULT;
                tri.tex = picture;
                const float pts[3][2] = {{50.5f, 2.25f}, {62.0f, 20.0f}, {41.0f, 30.75f}};
                for (int k = 0; k < 3; ++k)
                    tri.v[k] = oakVertex{pts[k][0], pts[k][1], 0.25f, 0xC0FFFFFFu, 0.1f * k, 0.5f, 0, 0};
                oak->Gfx_RenderTriple(&tri);
                Draw(Quad(44.5f, 28.25f, 60.5f, 44.25f, kWhite, oak->Target_GetTexture(target)));
            },
            0xFF404040u);
        return Screen();
    }

    static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }

    HTEXTURE picture = 0, mask = 0;
    HTARGET target = 0;
};

// Depth tested against a buffer cleared to 1 and never written changes no pixel, but
// it keeps the depth in the vertices: the same frames without the depth test go the
// short way, with the masked quads among them taking the full one in the same frame.
TEST_F(DrawPathTest, VerticesWithAndWithoutDepthAndMaskCoordinatesDrawTheSame) {
    Dev().ResetStats();
    const std::vector<std::uint32_t> full = Scene();
    EXPECT_GT(Dev().Stats().vertexUploads, 0u);
    EXPECT_EQ(Dev().Stats().compactUploads, 0u);

    oak->System_SetStateBool(OAK_ZBUFFER, false);
    Dev().ResetStats();
    const std::vector<std::uint32_t> compact = Scene();
    EXPECT_GT(Dev().Stats().compactUploads, 0u);
    EXPECT_LT(Dev().Stats().compactUploads, Dev().Stats().vertexUploads);  // the masked ones
    EXPECT_EQ(Differing(full, compact), 0);
}

// A depth outside 0..1 is clipped away whether depth is tested or not; such vertices
// keep their depth, where the short layout's own depth would show them.
TEST_F(DrawPathTest, DepthOutsideTheClipRangeIsClippedWithoutTheDepthTest) {
    oak->System_SetStateBool(OAK_ZBUFFER, false);
    const struct {
        float z;
        bool drawn;
    } cases[] = {{0.0f, true}, {1.0f, true}, {-0.25f, false}, {1.5f, false}, {NAN, false}};
    for (const auto& c : cases) {
        Frame([&] {
            Draw(Quad(2, 2, 6, 6, kGreen));
            oakQuad q = Quad(10, 2, 14, 6, kRed);
            for (oakVertex& v : q.v) v.z = c.z;
            Draw(q);
        });
        EXPECT_EQ(Pixel(3, 3), kGreen) << c.z;
        EXPECT_EQ(Pixel(11, 3) == kRed, c.drawn) << c.z;
    }
}

// The window's framebuffer as the back buffer, and the device's own as a
// double-buffered window needs it, give the same frames and the same read-back.
TEST_F(DrawPathTest, WindowAndOwnBackBufferDrawTheSame) {
    if (!Dev().BackBufferIsWindow()) GTEST_SKIP() << "this window's framebuffer cannot be the back buffer";
    const std::vector<std::uint32_t> onWindow = Scene();
    std::vector<std::uint32_t> snapWindow, snapOwn;
    int w = 0, h = 0;
    ASSERT_TRUE(Dev().ReadBackBuffer(&snapWindow, &w, &h));

    Dev().SimulateWindowWithoutPromise(true);
    Dev().SimulateLoss();
    Dev().SimulateRegain();
    ASSERT_FALSE(oak->Gfx_CheckDeviceLost());
    ASSERT_FALSE(Dev().BackBufferIsWindow());
    const std::vector<std::uint32_t> own = Scene();
    ASSERT_TRUE(Dev().ReadBackBuffer(&snapOwn, &w, &h));
    EXPECT_EQ(Differing(onWindow, own), 0);
    EXPECT_EQ(Differing(snapWindow, snapOwn), 0);
    EXPECT_EQ(Differing(onWindow, snapOwn), 0);
}

class NoDepthDrawPathTest : public GfxTest {
protected:
    NoDepthDrawPathTest() { zbuffer = false; }
};

// What a frame drew stays after it is presented, on the window's framebuffer where it
// is the back buffer (a surface that is never swapped, as here) and on the device's own.
TEST_F(NoDepthDrawPathTest, FramesOutlastTheirPresentOnEitherBackBuffer) {
    {
        SCOPED_TRACE(Dev().BackBufferIsWindow() ? "the window's framebuffer" : "the device's own");
        FramesOutlastTheirPresent();
    }
    Dev().SimulateWindowWithoutPromise(true);
    Dev().SimulateLoss();
    Dev().SimulateRegain();
    ASSERT_FALSE(oak->Gfx_CheckDeviceLost());
    ASSERT_FALSE(Dev().BackBufferIsWindow());
    SCOPED_TRACE("the device's own");
    FramesOutlastTheirPresent();
}

// Stencil modes and depth writes on the window's own depth and stencil buffers.
TEST_F(DrawPathTest, DepthAndStencilOnTheWindow) {
    oak->System_SetStateBool(OAK_STENCIL, true);
    Frame([&] {
        oakQuad writer = Quad(0, 0, 8, 8, 0x01000000, 0, BLEND_ALPHABLEND);
        writer.stencilMode = 2;  // write 0
        Draw(writer);
        oakQuad painter = Quad(0, 0, 16, 8, kWhite);
        painter.stencilMode = 0;  // only where the stencil is 1
        Draw(painter);
        oakQuad nearQuad = Quad(20, 0, 28, 8, kRed, 0, BLEND_ALPHABLEND | BLEND_ZWRITE);
        for (oakVertex& v : nearQuad.v) v.z = 0.2f;
        nearQuad.stencilMode = 1;
        Draw(nearQuad);
        oakQuad farQuad = Quad(20, 0, 28, 8, kGreen);
        for (oakVertex& v : farQuad.v) v.z = 0.8f;
        Draw(farQuad);
    });
    EXPECT_EQ(Pixel(2, 2), kBlack);
    EXPECT_EQ(Pixel(12, 2), kWhite);
    EXPECT_EQ(Pixel(22, 2), kRed);
}

// A window whose size no longer matches the back buffer stops being it: the frame
// drawn on it stays the back buffer's, and drawing goes on, into a target first.
TEST_F(DrawPathTest, AWindowThatChangesSizeHandsOverItsFrame) {
    if (!Dev().BackBufferIsWindow()) GTEST_SKIP() << "this window's framebuffer is not the back buffer";
    const std::vector<std::uint32_t> before = Scene();
    SDL_SetWindowSize(static_cast<SDL_Window*>(oak->System_GetStateHwnd(OAK_HWND)), kW + 16, kH + 8);
    ASSERT_TRUE(oak->Gfx_BeginScene(target));
    EXPECT_FALSE(Dev().BackBufferIsWindow());
    oak->Gfx_Clear(kBlue);
    oak->Gfx_EndScene();
    ASSERT_TRUE(oak->Gfx_BeginScene());
    EXPECT_EQ(Differing(Screen(), before), 0);
    Draw(Quad(1, 1, 5, 5, kWhite, oak->Target_GetTexture(target)));
    oak->Gfx_EndScene();
    EXPECT_EQ(Pixel(2, 2), kBlue);
    EXPECT_EQ(Differing(Scene(), before), 0);
}


// On a screen made without depth and stencil, the window's own buffers take no part.
TEST_F(NoDepthDrawPathTest, WindowDepthAndStencilAreNotTheScreens) {
    oak->System_SetStateBool(OAK_STENCIL, true);
    oak->System_SetStateBool(OAK_ZBUFFER, true);
    Frame([&] {
        oakQuad farQuad = Quad(0, 0, 8, 8, kGreen);
        for (oakVertex& v : farQuad.v) v.z = 1.0f;
        farQuad.stencilMode = 0;  // equal to 1: passes only where there is a stencil of 1
        Draw(farQuad);
    });
    EXPECT_EQ(Pixel(2, 2), kGreen);
}

}  // namespace
}  // namespace gfxtest
