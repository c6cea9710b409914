// Points against the opaque texels of sprites drawn by entities, on a small RGBA picture
// with a transparent hole.
#include <gtest/gtest.h>

#include <cmath>

#include "Tarrock/GUI/HitTest.h"
#include "framework/Entity/Entity.h"
#include "gfx/gfx_fixture.h"
#include "platform/helpers/oakAnimation.h"
#include "support/image_files.h"

using namespace Tarrock;
using PlinthFramework::CEntity;

namespace {

// The picture is 6 by 4 texels. Every case below counts texels from its top-left corner, and so
// does the hole that InHole describes.
constexpr int kPicW = 6;
constexpr int kPicH = 4;

// Opaque everywhere but a 2x2 hole at (2, 1)..(3, 2); the hole's colour has no alpha.
bool InHole(int x, int y) { return x >= 2 && x <= 3 && y >= 1 && y <= 2; }

// Builds on the graphics fixture, which supplies oak and dir. SetUp writes the holed picture as a
// PNG and loads it into tex, which each TEST_F here uses.
class HitTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        gfxtest::GfxTest::SetUp();
        // If the base fixture failed, oak cannot be used, so the rest of SetUp is skipped.
        if (HasFatalFailure()) return;
        // The callback gives each texel's colour from its position, so exactly the four texels
        // InHole picks get the colour without alpha.
        testing_support::WriteImage(dir.file("holed.png"), testing_support::FileKind::Png, kPicW, kPicH,
                                    [](int x, int y) { return InHole(x, y) ? 0x00FFFFFFu : 0xFF204080u; });
        tex = oak->Texture_Load(dir.file("holed.png").c_str());
        // A zero handle or a wrong width would make every later expectation meaningless, so these
        // stop the test first.
        ASSERT_NE(tex, 0u);
        ASSERT_EQ(oak->Texture_GetWidth(tex, true), kPicW);
    }
    HTEXTURE tex = 0;
};

TEST_F(HitTest, OpaqueTexelsHitAndTheHoleLetsThrough) {
    oakSprite sprite(tex, 0, 0, kPicW, kPicH);
    // The hot spot is drawn at the entity's position, so the top-left texel lands at (100 - 3, 50
    // - 2).
    sprite.SetHotSpot(3, 2);
    CEntity entity;
    entity.SetXY(100, 50);
    // The picture's top-left texel is drawn at (97, 48).
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x) {
            // Adding 0.5 probes the centre of texel (x, y), so no probe sits on a texel edge.
            oakVector screen(97.0f + x + 0.5f, 48.0f + y + 0.5f);
            EXPECT_EQ(IsPointOnSprite(entity, sprite, screen), !InHole(x, y)) << x << "," << y;
            EXPECT_EQ(IsPointOnSpriteRect(entity, sprite, screen), !InHole(x, y)) << x << "," << y;
            // SpriteHitTest takes coordinates relative to the hot spot. For example, texel (0, 0)
            // is probed at (-2.5, -1.5).
            EXPECT_EQ(SpriteHitTest(sprite, x - 3 + 0.5f, y - 2 + 0.5f), !InHole(x, y)) << x << "," << y;
        }
    // Left and top edges are inside, right and bottom edges outside.
    EXPECT_TRUE(IsPointOnSprite(entity, sprite, oakVector(97, 48)));
    // 97 + 6 = 103 is the first column past the picture, so this probe is outside.
    EXPECT_FALSE(IsPointOnSprite(entity, sprite, oakVector(97 + kPicW, 48)));
    EXPECT_FALSE(IsPointOnSprite(entity, sprite, oakVector(97, 48 + kPicH)));
    // A local x of 3 plus the hot spot's 3 is column 6, the right edge, which is outside. Below,
    // -3.5 gives column -0.5, which is left of the picture.
    EXPECT_FALSE(SpriteHitTest(sprite, 3, 0));
    EXPECT_FALSE(SpriteHitTest(sprite, -3.5f, 0));
}

TEST_F(HitTest, TheTestFollowsRotationScaleAndTheCurrentFrame) {
    const float kPi = 3.14159265f;
    oakSprite sprite(tex, 0, 0, kPicW, kPicH);
    CEntity entity;
    entity.SetXY(100, 50);
    entity.SetAngle(kPi / 2);
    // Rotated a quarter turn about the hot spot (0, 0): texel (x, y) lands at (100 - y, 50 + x).
    EXPECT_TRUE(IsPointOnSprite(entity, sprite, oakVector(99.5f, 50.5f))) << "texel 0,0";
    // The centre of texel (2, 1), (2.5, 1.5), maps to (100 - 1.5, 50 + 2.5).
    EXPECT_FALSE(IsPointOnSprite(entity, sprite, oakVector(98.5f, 52.5f))) << "texel 2,1 is in the hole";
    // Mapped back, this point has local y = 100 - 100.5 = -0.5, which is above the picture.
    EXPECT_FALSE(IsPointOnSprite(entity, sprite, oakVector(100.5f, 50.5f))) << "the unrotated corner";

    entity.SetAngle(0);
    entity.SetScale(2);
    // At scale 2, (104.5, 52.5) maps back to local (2.25, 1.25), inside hole texel (2, 1).
    EXPECT_FALSE(IsPointOnSprite(entity, sprite, oakVector(104.5f, 52.5f))) << "texel 2,1 doubled";
    // (110.5, 56.5) maps back to (5.25, 3.25), which is texel (5, 3), the opaque bottom-right
    // corner.
    EXPECT_TRUE(IsPointOnSprite(entity, sprite, oakVector(110.5f, 56.5f))) << "texel 5,3 doubled";
    // A zero width leaves no area, so neither the per-texel test nor the rectangle test can hit.
    entity.SetScaleX(0);
    EXPECT_FALSE(IsPointOnSprite(entity, sprite, oakVector(100, 50))) << "scaled to nothing";
    EXPECT_FALSE(IsPointOnSpriteRect(entity, sprite, oakVector(100, 50)));

    // Frames of 2x2 in rows of the picture: the second frame is (2, 0)..(3, 1).
    oakAnimation anim(tex, 3, 1.0f, 0, 0, 2, 2);
    anim.SetFrame(1);
    entity.SetScale(1);
    // The point is local (0.5, 0.5) in the current frame, which is picture texel (2, 0), above the
    // hole.
    EXPECT_TRUE(IsPointOnSprite(entity, anim, oakVector(100.5f, 50.5f))) << "frame texel (2, 0)";
    EXPECT_FALSE(IsPointOnSprite(entity, anim, oakVector(100.5f, 51.5f))) << "frame texel (2, 1)";
    // The rectangle tests read the rectangle the animation was built with, (0, 0)..(1, 1), not the
    // current frame. The point therefore reads texel (0, 1), which is opaque.
    EXPECT_TRUE(IsPointOnSpriteRect(entity, anim, oakVector(100.5f, 51.5f))) << "the fixed rectangle: (0, 1)";
    EXPECT_TRUE(SpriteHitTest(anim, 0.5f, 1.5f)) << "the fixed rectangle: (0, 1)";
}

TEST_F(HitTest, NoTextureAndFarAwayPointsReadNothing) {
    CEntity entity;
    // The handle is freed at once, so it is one that no longer names a texture.
    HTEXTURE freed = oak->Texture_Create(8, 8);
    oak->Texture_Free(freed);
    // The three handles are zero, one freed, and one that was never created.
    for (HTEXTURE t : {static_cast<HTEXTURE>(0), freed, static_cast<HTEXTURE>(0x7777)}) {
        oakSprite sprite(t, 0, 0, 8, 8);
        EXPECT_FALSE(IsPointOnSprite(entity, sprite, oakVector(1, 1))) << t;
        EXPECT_FALSE(IsPointOnSpriteRect(entity, sprite, oakVector(1, 1))) << "a size of 0 wraps nothing: " << t;
        EXPECT_FALSE(SpriteHitTest(sprite, 1, 1)) << t;
        EXPECT_FALSE(SpritePixelIsOpaque(sprite, oakVector(1, 1))) << t;
    }
    // A rectangle reaching past the texture: texels outside its storage are never read.
    oakSprite wide(tex, 6, 0, 100, 100);
    // The rectangle starts at column 6, the picture's width, so every texel it names lies outside
    // the texture.
    EXPECT_FALSE(SpriteHitTest(wide, 50, 50));
    EXPECT_FALSE(IsPointOnSpriteRect(entity, wide, oakVector(-10, 0)));
    oakSprite sprite(tex, 0, 0, kPicW, kPicH);
    // 18 is 3 × 6, so the point wraps to column 0, row 0, which is opaque.
    EXPECT_TRUE(SpritePixelIsOpaque(sprite, oakVector(kPicW * 3.0f, 0))) << "wrapped into the picture";
    EXPECT_FALSE(SpritePixelIsOpaque(sprite, oakVector(-1.0f, 0))) << "left of the picture";
    // A huge coordinate and NaN both read nothing rather than wrapping.
    EXPECT_FALSE(SpritePixelIsOpaque(sprite, oakVector(1e30f, 0)));
    EXPECT_FALSE(SpritePixelIsOpaque(sprite, oakVector(std::nanf(""), 0)));
}

TEST(HitTestText, CountLinesCountsLineFeeds) {
    // The count is the number of line feeds plus one, so an empty text is one line.
    EXPECT_EQ(CountLines(""), 1);
    EXPECT_EQ(CountLines("one"), 1);
    // The trailing line feed starts an empty third line.
    EXPECT_EQ(CountLines("one\ntwo\n"), 3);
    // The lone CR is not counted; only the two LFs add lines.
    EXPECT_EQ(CountLines("\r\n\n"), 3);
}

}  // namespace
