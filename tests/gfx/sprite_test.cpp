// Sprites: texture coordinates, hot spots, flips, rotation and scaling, stretching,
// the mask, and their pixels on screen.
#include <cmath>

#include "gfx_fixture.h"
#include "platform/helpers/oakSprite.h"

namespace gfxtest {
namespace {

using SpriteTest = GfxTest;

struct UV {
    float u, v;
};
UV Corner(const oakSprite& s, int i) {
    // The quad is not public: read the coordinates back through a copy drawn nowhere.
    struct Peek : oakSprite {
        explicit Peek(const oakSprite& s) : oakSprite(s) {}
        UV At(int i) const { return UV{quad.v[i].tx, quad.v[i].ty}; }
    };
    return Peek(s).At(i);
}

TEST_F(SpriteTest, TextureCoordinatesAreOverTheDeviceSize) {
    HTEXTURE t = oak->Texture_Create(256, 128);
    oakSprite s(t, 64, 0, 64, 64);
    EXPECT_FLOAT_EQ(Corner(s, 0).u, 0.25f);
    EXPECT_FLOAT_EQ(Corner(s, 1).u, 0.5f);
    EXPECT_FLOAT_EQ(Corner(s, 2).v, 0.5f);
    EXPECT_FLOAT_EQ(Corner(s, 3).u, 0.25f);
    EXPECT_EQ(s.GetColor(2), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(s.GetZ(), 0.5f);
    EXPECT_EQ(s.GetBlendMode(), BLEND_DEFAULT);
}

TEST_F(SpriteTest, AnUnknownOrFreedTextureCountsAsNone) {
    HTEXTURE freed = oak->Texture_Create(64, 64);
    oak->Texture_Free(freed);
    for (HTEXTURE t : {freed, static_cast<HTEXTURE>(0x7777)}) {
        oakSprite s(t, 16, 8, 16, 16);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::isfinite(Corner(s, i).u)) << i;
            EXPECT_TRUE(std::isfinite(Corner(s, i).v)) << i;
        }
        EXPECT_FLOAT_EQ(Corner(s, 2).u, 32.0f) << "pixel coordinates over a 1 x 1 texture";
        oakSprite t2(oak->Texture_Create(64, 64), 16, 8, 16, 16);
        t2.SetTexture(t);
        EXPECT_TRUE(std::isfinite(Corner(t2, 0).u));
    }
}

TEST_F(SpriteTest, SetTextureOfTheSameSizeKeepsTheCoordinates) {
    HTEXTURE a = oak->Texture_Create(64, 64), b = oak->Texture_Create(64, 64), c = oak->Texture_Create(128, 32);
    oakSprite s(a, 16, 8, 16, 16);
    s.SetTexture(b);
    EXPECT_FLOAT_EQ(Corner(s, 0).u, 0.25f);
    EXPECT_FLOAT_EQ(Corner(s, 2).v, 0.375f);
    // Another size: the same pixels, in the new texture's coordinates.
    s.SetTexture(c);
    EXPECT_FLOAT_EQ(Corner(s, 0).u, 0.125f);
    EXPECT_FLOAT_EQ(Corner(s, 1).u, 0.25f);
    EXPECT_FLOAT_EQ(Corner(s, 1).v, 0.25f);
    EXPECT_FLOAT_EQ(Corner(s, 3).v, 0.75f);
    EXPECT_EQ(s.GetTexture(), c);
}

TEST_F(SpriteTest, FlipWithHotSpotMovesTheHotSpot) {
    oakSprite s(oak->Texture_Create(32, 32), 0, 0, 32, 16);
    s.SetHotSpot(4, 3);
    s.SetFlip(true, false, true);
    float hx, hy;
    s.GetHotSpot(&hx, &hy);
    EXPECT_FLOAT_EQ(hx, 28);
    EXPECT_FLOAT_EQ(hy, 3);
    EXPECT_FLOAT_EQ(Corner(s, 0).u, 1.0f);
    EXPECT_FLOAT_EQ(Corner(s, 1).u, 0.0f);
    // Flipping again with the same flags changes nothing; unflipping restores.
    s.SetFlip(true, false, true);
    s.GetHotSpot(&hx, &hy);
    EXPECT_FLOAT_EQ(hx, 28);
    s.SetFlip(false, true, true);
    s.GetHotSpot(&hx, &hy);
    EXPECT_FLOAT_EQ(hx, 4);
    EXPECT_FLOAT_EQ(hy, 13);
    // A new texture rectangle keeps the flips and the hot spot.
    s.SetTextureRect(0, 0, 32, 16);
    s.GetHotSpot(&hx, &hy);
    EXPECT_FLOAT_EQ(hy, 13);
    EXPECT_FLOAT_EQ(Corner(s, 0).v, 0.5f);
    bool fx, fy;
    s.GetFlip(&fx, &fy);
    EXPECT_FALSE(fx);
    EXPECT_TRUE(fy);
}

TEST_F(SpriteTest, WithoutTextureItDrawsInItsColour) {
    oakSprite s(0, 0, 0, 6, 4);
    EXPECT_FLOAT_EQ(Corner(s, 2).u, 6.0f);  // over a 1 x 1 "texture"
    s.SetColor(kGreen);
    Frame([&] { s.Render(10, 10); });
    EXPECT_TRUE(CoversExactly(kGreen, 10, 10, 16, 14));
    s.SetColor(kRed, 2);
    EXPECT_EQ(s.GetColor(2), kRed);
    EXPECT_EQ(s.GetColor(1), kGreen);
}

// A texture with a red left column and a green bottom row, elsewhere blue.
HTEXTURE Marked(OAK* oak) {
    HTEXTURE tex = oak->Texture_Create(8, 8);
    std::uint32_t* p = oak->Texture_Lock(tex, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p[y * 8 + x] = x == 0 ? kRed : (y == 7 ? kGreen : kBlue);
    oak->Texture_Unlock(tex);
    return tex;
}

TEST_F(SpriteTest, HotSpotAndFlipsOnScreen) {
    oakSprite s(Marked(oak), 0, 0, 8, 8);
    s.SetHotSpot(4, 4);
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(Pixel(16, 16), kRed);
    EXPECT_EQ(Pixel(23, 16), kBlue);
    EXPECT_EQ(Pixel(20, 23), kGreen);
    EXPECT_EQ(Pixel(15, 16), kBlack);
    EXPECT_EQ(Pixel(24, 16), kBlack);

    s.SetFlip(true, true, false);
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(Pixel(23, 20), kRed);    // left column now on the right
    EXPECT_EQ(Pixel(20, 16), kGreen);  // bottom row now on top
    EXPECT_EQ(Pixel(16, 20), kBlue);

    // With the hot spot flipped too, a hot spot off the centre moves to the mirror side.
    s.SetFlip(false, false, false);
    s.SetHotSpot(0, 0);
    s.SetFlip(true, false, true);
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(Pixel(19, 20), kRed);  // the sprite now lies left of the position
    EXPECT_EQ(Pixel(12, 20), kBlue);
    EXPECT_EQ(Pixel(20, 20), kBlack);
}

TEST_F(SpriteTest, RotationAndScaleAboutTheHotSpot) {
    oakSprite s(Marked(oak), 0, 0, 8, 8);
    s.SetHotSpot(0, 0);
    // A quarter turn clockwise (y points down): the left column becomes the top row.
    Frame([&] { s.RenderEx(30, 10, static_cast<float>(M_PI / 2)); });
    EXPECT_EQ(Pixel(25, 10), kRed);
    EXPECT_EQ(Pixel(28, 10), kRed);
    EXPECT_EQ(Pixel(22, 14), kGreen);  // the bottom row is now the left column
    EXPECT_EQ(Pixel(30, 12), kBlack);

    // Vertical scale 0 means the horizontal one. Point filtering keeps texels whole.
    oak->System_SetStateBool(OAK_TEXTUREFILTER, false);
    Frame([&] { s.RenderEx(10, 10, 0, 2); });
    EXPECT_TRUE(Pixel(10, 10) == kRed && Pixel(11, 25) == kRed);
    EXPECT_EQ(Pixel(12, 10), kBlue);
    EXPECT_EQ(Pixel(25, 25), kGreen);
    EXPECT_EQ(Pixel(26, 26), kBlack);
}

TEST_F(SpriteTest, StretchAndFourCorners) {
    oakSprite s(oak->Texture_Create(8, 8), 0, 0, 8, 8);
    s.SetTexture(0);
    s.SetColor(kWhite);
    Frame([&] { s.RenderStretch(3, 4, 13, 9); });
    EXPECT_TRUE(CoversExactly(kWhite, 3, 4, 13, 9));
    Frame([&] { s.Render4V(5, 5, 9, 5, 9, 7, 5, 7); });
    EXPECT_TRUE(CoversExactly(kWhite, 5, 5, 9, 7));
}

TEST_F(SpriteTest, MaskFollowsTheSprite) {
    HTEXTURE img = SolidTexture(16, 16, kRed);
    HTEXTURE mask = MakeTexture(16, 16, [](int x, int) { return x < 8 ? kWhite : 0x00FFFFFFu; });
    oakSprite s(img, 0, 0, 16, 16);
    s.SetMaskTexture(mask, 0, 0, 16, 16);
    auto row = [&] {
        std::string r;
        for (std::uint32_t p : Read(20, 20, 16, 1)) r += p == kRed ? '#' : '.';
        return r;
    };
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(row(), "########........");
    // The mask moves with the sprite: drawn elsewhere, the same half shows.
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(row(), "########........");
    // A mask hot spot of 4 moves the mask 4 pixels left against the sprite.
    s.SetMaskHotSpot(4, 0);
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(row(), "####............");
    // A mask offset of 4 moves it back.
    s.SetMaskOffset(4, 0);
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(row(), "########........");
    float ox, oy;
    s.GetMaskOffset(&ox, &oy);
    EXPECT_FLOAT_EQ(ox, 4);
    // Without a mask texture the whole sprite shows.
    s.SetMaskTexture(0, 0, 0, 0, 0);
    Frame([&] { s.Render(20, 20); });
    EXPECT_EQ(row(), "################");
}

TEST_F(SpriteTest, BoundingBox) {
    oakSprite s(0, 0, 0, 10, 4);
    s.SetHotSpot(5, 2);
    oakRect r;
    s.GetBoundingBoxEx(100, 50, 0, 2, 1, &r);
    EXPECT_FLOAT_EQ(r.x1, 90);
    EXPECT_FLOAT_EQ(r.x2, 110);
    EXPECT_FLOAT_EQ(r.y1, 48);
    EXPECT_FLOAT_EQ(r.y2, 52);
    s.GetBoundingBoxEx(0, 0, static_cast<float>(M_PI / 2), 1, 1, &r);
    EXPECT_NEAR(r.x1, -2, 1e-5);
    EXPECT_NEAR(r.x2, 2, 1e-5);
    EXPECT_NEAR(r.y1, -5, 1e-5);
    EXPECT_NEAR(r.y2, 5, 1e-5);
    // A vertical scale of 0 stays 0 here.
    s.GetBoundingBoxEx(0, 0, 0, 1, 0, &r);
    EXPECT_FLOAT_EQ(r.y1, 0);
    EXPECT_FLOAT_EQ(r.y2, 0);
}

TEST_F(SpriteTest, CopiesHoldTheirOwnCoreReference) {
    int before = OAK_Impl::RefCount();
    {
        oakSprite a(0, 0, 0, 4, 4);
        oakSprite b(a);
        EXPECT_EQ(OAK_Impl::RefCount(), before + 2);
        a.SetColor(kRed);
        EXPECT_EQ(b.GetColor(), kWhite);
    }
    EXPECT_EQ(OAK_Impl::RefCount(), before);
}

}  // namespace
}  // namespace gfxtest
