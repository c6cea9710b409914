// The sprite and animation entities, natively, on screen and from scripts.
#include <gtest/gtest.h>

#include <memory>

#include "Tarrock/Entity/MediaEntities.h"
#include "backend/gfx/device.h"
#include "effectors/effectors_fixture.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/oak/oak_impl.h"
#include "platform/resource/oakResourceManager.h"
#include "support/image_files.h"

using PlinthFramework::CEntity;
using namespace Tarrock;

namespace {

// The screen is kept small so that pixels read back from the 64 by 48 surface can be tested one at
// a time.
class MediaEntityTest : public effectors_test::EngineTest {
protected:
    static constexpr int kW = 64, kH = 48;
    void SetUp() override {
        EngineTest::SetUp();
        // The concrete implementation is needed to set system state and to reach the graphics
        // device for reading pixels back.
        oak = static_cast<OAK_Impl*>(engine->mOak);
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, kW);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, kH);
        // The system error message is printed if the windowed start fails.
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
        engine->mResourceManager = new oakResourceManager();
    }
    // Each frame is cleared to opaque black, so any pixel no entity drew reads back as 0xFF000000.
    void Frame() {
        ASSERT_TRUE(oak->Gfx_BeginScene());
        oak->Gfx_Clear(0xFF000000u);
        manager->Render();
        oak->Gfx_EndScene();
    }
    std::uint32_t Pixel(int x, int y) {
        std::uint32_t p = 0;
        // If the read fails, the failure is recorded and 0 is returned.
        EXPECT_TRUE(oak->pD3DDevice->ReadPixels(x, y, 1, 1, &p));
        return p;
    }
    std::string WhitePicture(const std::string& name, int w, int h) {
        testing_support::WriteImage(dir.file(name), testing_support::FileKind::Png, w, h,
                                    [](int, int) { return 0xFFFFFFFFu; });
        return dir.file(name);
    }
    // This takes bits 16 to 23 of a pixel.
    static int Red(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

    OAK_Impl* oak = nullptr;
};

TEST_F(MediaEntityTest, ASpriteDrawsItsColourScaledByTheOpacityAndPutsItBack) {
    CSpriteExEntity* fresh = CreateSpriteEntity();
    manager->Update(0.0f);
    Frame();  // without a sprite: nothing, and no failure
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
    fresh->Destroy();

    struct Case {
        std::uint32_t color;
        float opacity, parentOpacity;
        int red;
    };
    // Over black, red is about 255 times the colour's alpha times the sprite's opacity times the
    // parent's opacity. For the second case that is 255 × 1 × 0.5 × 0.5 ≈ 64; in the first case a
    // half alpha stands in for the half parent opacity.
    const Case cases[] = {
        {0x80FF0000u, 0.5f, 1.0f, 64},
        {0xFFFF0000u, 0.5f, 0.5f, 64},
        {0xFFFF0000u, 1.0f, 1.0f, 255},
    };
    const std::string picture = WhitePicture("white.png", 16, 16);
    for (const Case& c : cases) {
        CEntity* parent = new CEntity();
        manager->AddEntity(parent);
        parent->SetOpacity(c.parentOpacity);
        CSpriteExEntity* sprite = CreateSpriteEntity();
        sprite->AttachTo(parent);
        sprite->SetSprite(picture);
        // The 16 by 16 picture is drawn around its central hot spot, so it covers about 12 to 28
        // on each axis, and (2, 2) stays black.
        sprite->SetXY(20.0f, 20.0f);
        sprite->SetColor(c.color);
        sprite->SetOpacity(c.opacity);
        manager->Update(0.0f);
        Frame();
        EXPECT_NEAR(Red(Pixel(20, 20)), c.red, 2) << std::hex << c.color;
        EXPECT_EQ(Pixel(2, 2), 0xFF000000u) << "only over the sprite";
        // The tint and opacity apply only to the draw; afterwards the sprite's first vertex colour
        // is white again.
        EXPECT_EQ(sprite->GetSprite()->GetColor(0), 0xFFFFFFFFu) << "vertex colours read back unchanged";
        parent->Destroy();
        manager->Update(0.0f);
    }
}

TEST_F(MediaEntityTest, TheTextureRectangleIsCornerAndSize) {
    CSpriteExEntity sprite;
    sprite.SetSprite(WhitePicture("wide.png", 64, 32));
    oakRect r = sprite.GetTextureRect();
    // The rectangle holds the corner and the size, which equal the far corner only because the
    // corner is at the origin.
    EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), (std::vector<float>{0, 0, 64, 32}));
    sprite.SetTextureRect(r);
    oakRect again = sprite.GetTextureRect();
    EXPECT_EQ((std::vector<float>{again.x1, again.y1, again.x2, again.y2}), (std::vector<float>{0, 0, 64, 32}));
    float hx, hy;
    sprite.GetSprite()->GetHotSpot(&hx, &hy);
    // A new sprite's hot spot is at the centre of its picture, half of 64 by 32.
    EXPECT_EQ(hx, 32.0f);
    EXPECT_EQ(hy, 16.0f);
    // An empty path still leaves a sprite in place, one unit wide.
    sprite.SetSprite(std::string());  // replaces the owned sprite with an untextured one
    EXPECT_EQ(sprite.GetSprite()->GetWidth(), 1.0f);
}

// Counts the scale notifications the entity receives and passes each one on to the entity.
struct ScaleProbe : CEntity {
    void OnScaleChanged() override {
        ++notified;
        CEntity::OnScaleChanged();
    }
    int notified = 0;
};

TEST_F(MediaEntityTest, AnAnimationEntityAdvancesAndSelectsItsFrames) {
    CAnimExEntity* fresh = CreateAnimationEntity();
    manager->Update(0.0f);
    manager->Update(0.1f);  // nothing to advance or draw
    Frame();
    fresh->SetAnimRef("NoSuchAnimation");
    EXPECT_EQ(fresh->GetAnimation(), nullptr);

    CAnimExEntity* e = CreateAnimationEntity();
    e->SetAnimation(oakAnimation(0, 10, 10.0f, 0.0f, 0.0f, 4.0f, 4.0f));
    oakAnimation* anim = e->GetAnimation();
    e->SetMode(OAKANIM_REV);
    // Switching a 10-frame animation to reverse moves it to its last frame, 9; switching back to
    // mode 0 returns it to frame 0.
    EXPECT_EQ(anim->GetFrame(), 9);
    e->SetMode(0);
    EXPECT_EQ(anim->GetFrame(), 0);
    e->SetMode(OAKANIM_LOOP | OAKANIM_REV);
    e->SetFrame(3);
    e->Play();
    // Playing in reverse restarts from the last frame and drops the frame set just before.
    EXPECT_EQ(anim->GetFrame(), 9);
    e->SetMode(OAKANIM_LOOP);
    e->Play();
    EXPECT_TRUE(anim->IsPlaying());
    manager->Update(0.0f);
    manager->Update(0.0f);  // the first update of a play only starts its clock
    manager->Update(0.1f);
    // The 0.1 s step after the clock starts moves one frame.
    EXPECT_EQ(anim->GetFrame(), 1);

    ScaleProbe* child = new ScaleProbe();
    child->AttachTo(e);
    e->SetScaleXY(2.0f, 3.0f);
    // Setting both axes notifies the child once per axis.
    EXPECT_EQ(child->notified, 2);
    delete child;
    manager->SortRenderList();
    e->SetPosZ(5.0f);
    // Sorting clears the render-order flag, and a new Z sets it again.
    EXPECT_TRUE(manager->IsRenderOrderDirty());
}

TEST_F(MediaEntityTest, ScriptsOwnWhatTheyConstructAndTheManagerWhatFactoriesMake) {
    // SetColor takes a hex string as well as a number. A new animation entity has no animation, so
    // the script gets nil.
    EXPECT_EQ(Run("own = Sprite() made = CreateSpriteEntity() anim = AnimEntity() made2 = CreateAnimationEntity()\n"
                  "made:SetColor('0x80FF0000') made:SetColor(4278190335) own:SetHotSpot(1, 2)\n"
                  "anim:SetXY(3, 4) anim:SetZ(1) result = tostring(anim:GetAnimation())"),
              "nil");
    manager->Update(0.0f);
    const auto& list = manager->GetUpdateList();
    EXPECT_EQ(list.size(), 2u) << "only the factories' entities are the manager's";
    Run("own = nil anim = nil made = nil made2 = nil collectgarbage('collect')");
    // Dropping every script handle and collecting garbage leaves the manager's two entities in
    // place.
    EXPECT_EQ(manager->GetUpdateList().size(), 2u);
}

}  // namespace
