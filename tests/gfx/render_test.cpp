// Pixels the device draws for the core's primitives, blend modes, mask stage,
// stencil modes, clipping and view transform, read back from the framebuffer.
#include "gfx_fixture.h"
#include "support/image_files.h"

namespace gfxtest {
namespace {

using RenderTest = GfxTest;

TEST_F(RenderTest, QuadAtIntegerPositionsCoversExactlyItsPixels) {
    Frame([&] { Draw(Quad(10, 5, 20, 17, kWhite)); });
    EXPECT_TRUE(CoversExactly(kWhite, 10, 5, 20, 17));
}

// An edge through pixel centres takes the pixels on its left and top sides only.
TEST_F(RenderTest, EdgesThroughPixelCentresFollowTheTopLeftRule) {
    Frame([&] { Draw(Quad(2.5f, 3.5f, 6.5f, 7.5f, kWhite)); });
    EXPECT_TRUE(CoversExactly(kWhite, 2, 3, 6, 7));
}

// Texels land on pixels one to one, even with linear filtering.
TEST_F(RenderTest, TexelsMapOntoPixelsOneToOne) {
    auto pattern = [](int x, int y) { return Argb(0xFF, x * 16, y * 16, (x + y) * 8); };
    HTEXTURE t = MakeTexture(16, 16, pattern);
    Frame([&] { Draw(Quad(8, 4, 24, 20, kWhite, t)); });
    std::vector<std::uint32_t> px = Read(8, 4, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(px[y * 16 + x], pattern(x, y)) << x << "," << y;
}

// A picture whose sides are not powers of two lies in a texture of its own size, with no
// border beyond it: drawn at its size every texel lands on its pixel, and drawn larger
// with linear filtering its edges keep their own colours, as the border padded beyond an
// image in a larger texture gave them (wrapping would blend in the opposite edge).
TEST_F(RenderTest, PictureOfItsOwnSizeDrawsItsEdgesInTheirOwnColours) {
    auto pattern = [](int x, int y) { return Argb(0xFF, 40 * x, 100 * y, 200 - 30 * x); };
    const std::string png = testing_support::EncodeImage(testing_support::FileKind::Png, 6, 3, pattern);
    HTEXTURE t = oak->Texture_Load(png.data(), static_cast<std::uint32_t>(png.size()));
    ASSERT_NE(t, 0u) << oak->System_GetErrorMessage();
    EXPECT_EQ(oak->Texture_GetWidth(t), 6);
    EXPECT_EQ(oak->Texture_GetHeight(t), 3);

    Frame([&] { Draw(Quad(8, 4, 14, 7, kWhite, t)); });
    std::vector<std::uint32_t> px = Read(8, 4, 6, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(px[y * 6 + x], pattern(x, y)) << x << "," << y;

    // Four times as large, by a quad that clamps and by one that asks to wrap.
    for (bool clamp : {true, false}) {
        oakQuad q = Quad(8, 4, 32, 16, kWhite, t);
        q.clamp = clamp;
        Frame([&] { Draw(q); });
        struct Corner {
            int x, y;            // on the screen
            int texelX, texelY;  // the picture's corner texel
        } corners[] = {{8, 4, 0, 0}, {31, 4, 5, 0}, {8, 15, 0, 2}, {31, 15, 5, 2}};
        for (const Corner& c : corners)
            EXPECT_EQ(Pixel(c.x, c.y), pattern(c.texelX, c.texelY)) << std::hex << c.x << "," << c.y << " " << clamp;
        EXPECT_EQ(Pixel(7, 4), kBlack);
        EXPECT_EQ(Pixel(32, 16), kBlack);
    }
}

TEST_F(RenderTest, UntexturedQuadDrawsInItsVertexColours) {
    oakQuad q = Quad(0, 0, 2, 1, kRed);
    q.v[1].col = q.v[2].col = kBlue;  // right column blue
    Frame([&] { Draw(q); });
    // Colours are interpolated at pixel centres: a quarter and three quarters across.
    EXPECT_EQ(Pixel(0, 0), Argb(0xFF, 0xBF, 0, 0x40));
    EXPECT_EQ(Pixel(1, 0), Argb(0xFF, 0x40, 0, 0xBF));
}

struct BlendCase {
    const char* name;
    int blend;
    std::uint32_t texel;      // 0: untextured
    std::uint32_t vertex;
    std::uint32_t background;
    std::uint32_t expected;
};

// Background blue; source alpha 0x80 where alpha matters.
const BlendCase kBlendCases[] = {
    // Alpha blend: src·a + dst·(1−a).
    {"alpha blend", BLEND_ALPHABLEND, 0, 0x80FF0000, kBlue,
     Argb(0xFF, Unorm(128.0 / 255), 0, Unorm(1 - 128.0 / 255))},
    // Additive: src·a + dst.
    {"additive", 0, 0, 0x80FF0000, kBlue, Argb(0xFF, Unorm(128.0 / 255), 0, 0xFF)},
    // Colour modulate: texel × vertex colour.
    {"colour modulate", BLEND_ALPHABLEND, 0xFF808080, 0xFF80FF40, kBlack,
     Argb(0xFF, Unorm(128.0 / 255 * 128.0 / 255), 0x80, Unorm(128.0 / 255 * 64.0 / 255))},
    // Colour add: texel + vertex colour, saturating.
    {"colour add", BLEND_COLORADD | BLEND_ALPHABLEND, 0xFF808080, 0xFF80FF40, kBlack,
     Argb(0xFF, 0xFF, 0xFF, 0xC0)},
    // Custom: source one, destination zero: a plain copy of the source.
    {"custom copy", BLEND_CUSTOM | 0x20 | 0x4000, 0, 0x80FF0000, kBlue, Argb(0xFF, 0xFF, 0, 0)},
    // Custom: source × destination colour, destination zero.
    {"custom multiply", BLEND_CUSTOM | 0x1000 | 0x4000, 0, 0xFF808080, 0xFF40FF80,
     Argb(0xFF, Unorm(128.0 / 255 * 64.0 / 255), 0x80, Unorm(128.0 / 255 * 128.0 / 255))},
    // Custom with no factor bits: the usual alpha blend.
    {"custom default factors", BLEND_CUSTOM, 0, 0x80FF0000, kBlue,
     Argb(0xFF, Unorm(128.0 / 255), 0, Unorm(1 - 128.0 / 255))},
    // Custom: source inverse alpha (0x200), destination one (0x8000).
    {"custom inverse alpha plus one", BLEND_CUSTOM | 0x200 | 0x8000, 0, 0x40FF0000, 0xFF000040,
     Argb(0xFF, Unorm(1 - 64.0 / 255), 0, 0x40)},
};

TEST_F(RenderTest, BlendModesOnAKnownBackground) {
    for (const BlendCase& c : kBlendCases) {
        HTEXTURE t = c.texel ? SolidTexture(4, 4, c.texel) : 0;
        Frame([&] { Draw(Quad(0, 0, 4, 4, c.vertex, t, c.blend)); }, c.background);
        EXPECT_EQ(Pixel(1, 1), c.expected) << c.name << std::hex << " got " << Pixel(1, 1);
        if (t) oak->Texture_Free(t);
    }
}

// After a custom blend the next plain blend sets its factors again.
TEST_F(RenderTest, PlainBlendAfterCustomBlend) {
    Frame(
        [&] {
            Draw(Quad(0, 0, 4, 4, 0xFFFF0000, 0, BLEND_CUSTOM | 0x20 | 0x4000));
            Draw(Quad(4, 0, 8, 4, 0x80FF0000, 0, BLEND_ALPHABLEND));
        },
        kBlue);
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(5, 1), Argb(0xFF, Unorm(128.0 / 255), 0, Unorm(1 - 128.0 / 255)));
}

// The depth-write bit decides whether a near quad hides a farther one drawn after it.
TEST_F(RenderTest, DepthWritesFollowTheBlendBit) {
    const struct {
        int blend;
        std::uint32_t expected;
    } cases[] = {{BLEND_ALPHABLEND, kGreen}, {BLEND_ALPHABLEND | BLEND_ZWRITE, kRed}};
    for (const auto& c : cases) {
        Frame([&] {
            oakQuad nearQuad = Quad(0, 0, 8, 8, kRed, 0, c.blend);
            for (oakVertex& v : nearQuad.v) v.z = 0.2f;
            Draw(nearQuad);
            oakQuad farQuad = Quad(0, 0, 8, 8, kGreen);
            for (oakVertex& v : farQuad.v) v.z = 0.8f;
            Draw(farQuad);
        });
        EXPECT_EQ(Pixel(2, 2), c.expected) << "blend " << c.blend;
    }
}

// Fully transparent pixels are dropped before blending.
TEST_F(RenderTest, AlphaTestDropsTransparentPixels) {
    HTEXTURE t = MakeTexture(4, 4, [](int x, int) { return x < 2 ? 0x00FF0000u : 0x01FF0000u; });
    Frame([&] { Draw(Quad(0, 0, 4, 4, kWhite, t, BLEND_CUSTOM | 0x20 | 0x4000)); }, kBlue);
    EXPECT_EQ(Pixel(0, 0), kBlue);
    EXPECT_EQ(Pixel(3, 0), kRed);
}

TEST_F(RenderTest, TextureAddressingWrapsOrClampsPerQuad) {
    HTEXTURE t = MakeTexture(4, 4, [](int x, int) { return x < 2 ? kRed : kGreen; });
    for (bool clamp : {false, true}) {
        oakQuad q = Quad(0, 0, 8, 4, kWhite, t);
        q.v[1].tx = q.v[2].tx = 2.0f;  // twice across
        q.clamp = clamp;
        Frame([&] { Draw(q); });
        EXPECT_EQ(Pixel(4, 1), clamp ? kGreen : kRed) << clamp;
        EXPECT_EQ(Pixel(6, 1), kGreen) << clamp;
    }
}

// The mask's alpha multiplies the sprite's; its placement follows the mask
// coordinates, scale and offset.
TEST_F(RenderTest, MaskStageMultipliesByTheMaskTexture) {
    HTEXTURE img = SolidTexture(16, 16, kRed);
    HTEXTURE mask = MakeTexture(16, 16, [](int x, int) { return x < 8 ? kWhite : 0x00FFFFFFu; });
    auto masked = [&](float scale, float offset) {
        oakQuad q = Quad(0, 0, 16, 16, kWhite, img);
        q.maskTex = mask;
        const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            q.v[i].tx2 = us[i];
            q.v[i].ty2 = vs[i];
        }
        q.maskScaleX = q.maskScaleY = scale;
        q.maskOffsetX = offset;
        return q;
    };
    auto redColumns = [&] {
        std::string s;
        std::vector<std::uint32_t> px = Read(0, 4, 16, 1);
        for (std::uint32_t p : px) s += p == kRed ? '#' : (p == kBlack ? '.' : '?');
        return s;
    };
    Frame([&] { Draw(masked(1.0f, 0.0f)); });
    EXPECT_EQ(redColumns(), "########........");
    // The mask scale divides the coordinates' scale: 2 stretches the mask twice as
    // wide, 0.5 squeezes it to half.
    Frame([&] { Draw(masked(2.0f, 0.0f)); });
    EXPECT_EQ(redColumns(), "################");
    Frame([&] { Draw(masked(0.5f, 0.0f)); });
    EXPECT_EQ(redColumns(), "####............");
    // The offset is taken off the coordinates: +0.25 moves the mask 4 pixels right
    // (clamped at its edge), -0.25 moves it 4 pixels left.
    Frame([&] { Draw(masked(1.0f, 0.25f)); });
    EXPECT_EQ(redColumns(), "############....");
    Frame([&] { Draw(masked(1.0f, -0.25f)); });
    EXPECT_EQ(redColumns(), "####............");
}

TEST_F(RenderTest, LineAfterMaskedQuadsLeavesNoTextureBound) {
    HTEXTURE img = SolidTexture(4, 4, kRed), mask = SolidTexture(4, 4, kWhite);
    ASSERT_TRUE(oak->Gfx_BeginScene());
    oakQuad q = Quad(0, 0, 4, 4, kWhite, img);
    q.maskTex = mask;
    Draw(q);
    oak->Gfx_RenderLine(0, 10.5f, 20, 10.5f, kGreen);
    EXPECT_EQ(Dev().GetTexture(0), nullptr);
    EXPECT_EQ(Dev().GetTexture(1), nullptr);
    oak->Gfx_EndScene();
    EXPECT_EQ(Pixel(5, 10), kGreen);
    EXPECT_EQ(Pixel(5, 9), kBlack);
    EXPECT_EQ(Pixel(5, 11), kBlack);
}

// Every stencil mode against a stencil cleared to 1: a quad writes over the left
// half in that mode, then a quad in mode 0 (equal to 1) paints where the stencil is 1.
struct StencilCase {
    int mode;
    bool leftStaysOne;
};
const StencilCase kStencilCases[] = {
    {0, true},   // equal 1, keep
    {1, true},   // write 1
    {2, false},  // write 0
    {3, false},  // 1 + 1 = 2
    {4, false},  // 1 − 1 = 0
};

TEST_F(RenderTest, StencilModes) {
    oak->System_SetStateBool(OAK_STENCIL, true);
    for (const StencilCase& c : kStencilCases) {
        Frame([&] {
            oakQuad writer = Quad(0, 0, 8, 8, 0x00000000, 0, BLEND_ALPHABLEND);
            writer.v[0].col = writer.v[1].col = writer.v[2].col = writer.v[3].col = 0x01000000;  // passes the alpha test, invisible
            writer.stencilMode = c.mode;
            Draw(writer);
            oakQuad painter = Quad(0, 0, 16, 8, kWhite);
            painter.stencilMode = 0;
            Draw(painter);
        });
        EXPECT_EQ(Pixel(2, 2) == kWhite, c.leftStaysOne) << "mode " << c.mode;
        EXPECT_EQ(Pixel(12, 2), kWhite) << "mode " << c.mode;
    }
}

// Where dropping transparent pixels changes nothing visible (blended by their alpha,
// no depth or stencil writes) it may be left out; where they would write the stencil
// they are still dropped.
TEST_F(RenderTest, TransparentPixelsWriteNoStencil) {
    oak->System_SetStateBool(OAK_STENCIL, true);
    for (std::uint32_t alpha : {0x00u, 0x01u}) {
        Frame([&] {
            oakQuad writer = Quad(0, 0, 8, 8, alpha << 24, 0, BLEND_ALPHABLEND);
            writer.stencilMode = 2;  // write 0
            Draw(writer);
            oakQuad painter = Quad(0, 0, 16, 8, kWhite);
            painter.stencilMode = 0;  // only where the stencil is 1
            Draw(painter);
        });
        EXPECT_EQ(Pixel(2, 2) == kWhite, alpha == 0) << "alpha " << alpha;
        EXPECT_EQ(Pixel(12, 2), kWhite);
    }
    oak->System_SetStateBool(OAK_STENCIL, false);
    Frame([&] { Draw(Quad(0, 0, 8, 8, 0x00FF0000u)); }, kBlue);
    EXPECT_EQ(Pixel(2, 2), kBlue);
}

TEST_F(RenderTest, StencilTestIsOffUnlessEnabled) {
    Frame([&] {
        oakQuad writer = Quad(0, 0, 8, 8, 0x01000000);
        writer.stencilMode = 2;
        Draw(writer);
        oakQuad painter = Quad(0, 0, 16, 8, kWhite);
        painter.stencilMode = 0;
        Draw(painter);
    });
    EXPECT_EQ(Pixel(2, 2), kWhite);
}

TEST_F(RenderTest, StencilModeIsSetAgainAfterAReset) {
    oak->System_SetStateInt(OAK_STENCILMODE, 3);
    EXPECT_EQ(oak->System_GetStateInt(OAK_STENCILMODE), 3);
    Dev().SimulateLoss();
    Dev().SimulateRegain();
    EXPECT_FALSE(oak->Gfx_CheckDeviceLost());
    EXPECT_EQ(oak->System_GetStateInt(OAK_STENCILMODE), -1);
}

struct ClipCase {
    int x, y, w, h;
    int x1, y1, x2, y2;  // expected painted rectangle
};
const ClipCase kClipCases[] = {
    {10, 10, 20, 15, 10, 10, 30, 25},
    {-5, -3, 20, 10, 0, 0, 15, 7},        // cut at the top-left
    {50, 40, 30, 30, 50, 40, 64, 48},     // cut at the bottom-right
    {100, 100, 10, 10, 0, 0, 0, 0},       // entirely outside: nothing
    {0, 0, 0, 0, 0, 0, 64, 48},           // the whole screen
};

TEST_F(RenderTest, ClippingCutsDrawingToTheRectangleOnScreen) {
    for (const ClipCase& c : kClipCases) {
        Frame([&] {
            oak->Gfx_SetClipping(c.x, c.y, c.w, c.h);
            Draw(Quad(-10, -10, 100, 100, kWhite));
            oak->Gfx_SetClipping();
        });
        EXPECT_TRUE(CoversExactly(kWhite, c.x1, c.y1, c.x2, c.y2)) << c.x << "," << c.y << "," << c.w << "," << c.h;
    }
}

// Positions stay logical inside a clip rectangle: a quad at (12, 12) is drawn at
// (12, 12) whatever the clip.
TEST_F(RenderTest, ClippingKeepsLogicalPositions) {
    Frame([&] {
        oak->Gfx_SetClipping(10, 10, 20, 20);
        Draw(Quad(12, 12, 14, 14, kWhite));
    });
    EXPECT_TRUE(CoversExactly(kWhite, 12, 12, 14, 14));
}

TEST_F(RenderTest, ClippingEntirelyOutsideGivesAnEmptyViewportAtTheEdge) {
    ASSERT_TRUE(oak->Gfx_BeginScene());
    oak->Gfx_SetClipping(100, 100, 10, 10);
    const backend::gfx::Viewport& vp = Dev().GetViewport();
    EXPECT_EQ(vp.x, kW);
    EXPECT_EQ(vp.y, kH);
    EXPECT_EQ(vp.width, 0);
    EXPECT_EQ(vp.height, 0);
    oak->Gfx_SetClipping(0, 0, 0, 0);
    EXPECT_EQ(Dev().GetViewport().width, kW);
    EXPECT_EQ(Dev().GetViewport().height, kH);
    oak->Gfx_EndScene();
}

TEST_F(RenderTest, ViewTransformMovesScalesAndResets) {
    Frame([&] {
        oak->Gfx_SetTransform(0, 0, 20, 10, 0, 1, 1);
        Draw(Quad(0, 0, 4, 4, kWhite));
    });
    EXPECT_TRUE(CoversExactly(kWhite, 20, 10, 24, 14));
    // Scaling about (10, 10) by 2.
    Frame([&] {
        oak->Gfx_SetTransform(10, 10, 0, 0, 0, 2, 2);
        Draw(Quad(10, 10, 14, 12, kWhite));
    });
    EXPECT_TRUE(CoversExactly(kWhite, 10, 10, 18, 14));
    // A vertical scale of 0 means no transform, whatever else is given.
    Frame([&] {
        oak->Gfx_SetTransform(5, 5, 30, 30, 1.0f, 3, 0);
        Draw(Quad(0, 0, 4, 4, kWhite));
    });
    EXPECT_TRUE(CoversExactly(kWhite, 0, 0, 4, 4));
}

TEST_F(RenderTest, ClearExWithoutDepthSurfaceClearsOnlyColour) {
    HTARGET target = oak->Target_Create(16, 16, false);
    ASSERT_NE(target, 0u);
    ASSERT_TRUE(oak->Gfx_BeginScene(target));
    oak->Gfx_ClearEx(kGreen, 1.0f, 1, 7);
    Draw(Quad(0, 0, 4, 4, kRed));
    oak->Gfx_EndScene();
    EXPECT_EQ(Pixel(8, 8), kGreen);
    EXPECT_EQ(Pixel(1, 1), kRed);
}

TEST_F(RenderTest, DrawingIntoATargetThenDrawingTheTarget) {
    HTARGET target = oak->Target_Create(20, 10, false);
    ASSERT_NE(target, 0u);
    HTEXTURE tt = oak->Target_GetTexture(target);
    ASSERT_NE(tt, 0u);
    EXPECT_EQ(oak->Target_GetTexture(0), 0u);
    // The target is the size asked for, however little of a power of two it is.
    EXPECT_EQ(oak->Texture_GetWidth(tt), 20);
    EXPECT_EQ(oak->Texture_GetHeight(tt), 10);
    EXPECT_EQ(oak->Texture_GetWidth(tt, true), 0);

    ASSERT_TRUE(oak->Gfx_BeginScene(target));
    oak->Gfx_Clear(kBlue);
    Draw(Quad(2, 1, 6, 5, kRed));
    Draw(Quad(19, 9, 20, 10, kGreen));  // its last pixel
    oak->Gfx_EndScene();

    Frame([&] { Draw(Quad(10, 10, 30, 20, kWhite, tt)); });
    EXPECT_EQ(Pixel(10, 10), kBlue);
    EXPECT_EQ(Pixel(12, 11), kRed);
    EXPECT_EQ(Pixel(15, 14), kRed);
    EXPECT_EQ(Pixel(16, 15), kBlue);
    EXPECT_EQ(Pixel(28, 19), kBlue);
    EXPECT_EQ(Pixel(29, 19), kGreen);
    EXPECT_EQ(Pixel(30, 19), kBlack);
    EXPECT_EQ(Pixel(9, 9), kBlack);
}

TEST_F(RenderTest, UnknownTargetIsRefused) {
    EXPECT_FALSE(oak->Gfx_BeginScene(12345));
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Gfx_BeginScene: Can't set render target");
    EXPECT_TRUE(oak->Gfx_BeginScene(0));
    oak->Gfx_EndScene();
}

// A forced loss: no scene while lost; once the device can be reset it is restored,
// managed textures keep their pixels, render targets come back cleared.
TEST_F(RenderTest, ForcedDeviceLossIsRestored) {
    HTEXTURE t = SolidTexture(4, 4, kGreen);
    HTARGET target = oak->Target_Create(8, 8, true);
    ASSERT_TRUE(oak->Gfx_BeginScene(target));
    oak->Gfx_Clear(kRed);
    oak->Gfx_EndScene();

    Dev().SimulateLoss();
    EXPECT_TRUE(oak->Gfx_CheckDeviceLost());
    EXPECT_FALSE(oak->Gfx_BeginScene());
    EXPECT_FALSE(oak->Gfx_BeginScene());
    Dev().SimulateRegain();
    ASSERT_TRUE(oak->Gfx_BeginScene()) << oak->System_GetErrorMessage();
    oak->Gfx_Clear(kBlack);
    Draw(Quad(0, 0, 4, 4, kWhite, t));
    Draw(Quad(8, 0, 16, 8, kWhite, oak->Target_GetTexture(target)));
    oak->Gfx_EndScene();
    EXPECT_EQ(Pixel(1, 1), kGreen);
    EXPECT_EQ(Pixel(10, 2), kBlack);

    // The restored target draws again.
    ASSERT_TRUE(oak->Gfx_BeginScene(target));
    oak->Gfx_Clear(kBlue);
    oak->Gfx_EndScene();
    Frame([&] { Draw(Quad(8, 0, 16, 8, kWhite, oak->Target_GetTexture(target))); });
    EXPECT_EQ(Pixel(10, 2), kBlue);
}

// A device lost while drawing into a target comes back drawing to the screen.
TEST_F(RenderTest, RestoreReturnsToTheScreen) {
    HTARGET target = oak->Target_Create(8, 8, false);
    ASSERT_TRUE(oak->Gfx_BeginScene(target));
    oak->Gfx_EndScene();
    Dev().SimulateLoss();
    Dev().SimulateRegain();
    Frame([&] { Draw(Quad(0, 0, 4, 4, kWhite)); });
    EXPECT_TRUE(CoversExactly(kWhite, 0, 0, 4, 4));
}

TEST_F(RenderTest, FailedResetKeepsTheDeviceUnusable) {
    Dev().SimulateLoss();
    Dev().SimulateRegain();
    Dev().SimulateResetFailure(true);
    EXPECT_TRUE(oak->Gfx_CheckDeviceLost());
    EXPECT_FALSE(oak->Gfx_BeginScene());
    Dev().SimulateResetFailure(false);
    EXPECT_TRUE(oak->Gfx_BeginScene());
    oak->Gfx_EndScene();
}

TEST_F(RenderTest, PrimitivesOutsideASceneDoNothing) {
    Frame([] {});
    oak->Gfx_RenderQuad(nullptr);
    Draw(Quad(0, 0, 4, 4, kWhite));
    oak->Gfx_RenderLine(0, 0, 10, 10);
    int max = -1;
    EXPECT_EQ(oak->Gfx_StartBatch(OAKPRIM_QUADS, 0, 0, BLEND_DEFAULT, &max), nullptr);
    EXPECT_EQ(Pixel(1, 1), kBlack);
}

TEST_F(RenderTest, CallerFilledBatch) {
    ASSERT_TRUE(oak->Gfx_BeginScene());
    oak->Gfx_Clear(kBlack);
    int max = 0;
    oakVertex* v = oak->Gfx_StartBatch(OAKPRIM_QUADS, 0, 0, BLEND_DEFAULT, &max);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(max, 1000);
    oakQuad q = Quad(3, 3, 7, 7, kWhite);
    std::copy(q.v, q.v + 4, v);
    oak->Gfx_FinishBatch(1);
    oak->Gfx_EndScene();
    EXPECT_TRUE(CoversExactly(kWhite, 3, 3, 7, 7));
}

TEST_F(RenderTest, TrianglesAndTriangleLists) {
    oakTriple tri{};
    tri.blend = BLEND_DEFAULT;
    const float pts[3][2] = {{0, 0}, {8, 0}, {0, 8}};
    for (int i = 0; i < 3; ++i) tri.v[i] = oakVertex{pts[i][0], pts[i][1], 0.5f, kRed, 0, 0, 0, 0};
    oakTriangleList list;
    list.vertices = {oakVertex{20, 0, 0.5f, kGreen, 0, 0, 0, 0}, oakVertex{28, 0, 0.5f, kGreen, 0, 0, 0, 0},
                     oakVertex{28, 8, 0.5f, kGreen, 0, 0, 0, 0}, oakVertex{20, 8, 0.5f, kGreen, 0, 0, 0, 0}};
    list.indices = {0, 1, 2, 2, 3, 0};
    Frame([&] {
        oak->Gfx_RenderTriple(&tri);
        oak->Gfx_RenderTriangleList(&list);
    });
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(6, 6), kBlack);
    EXPECT_TRUE(Picture(kGreen, 20, 0, 8, 8) == std::vector<std::string>(8, "########"));
}

}  // namespace
}  // namespace gfxtest
