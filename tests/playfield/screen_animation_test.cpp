// Animation entities a scripted screen makes: from a texture name, with the animation kept
// and freed by the screen, or as a copy of the resource script's animation.
#include "playfield/playfield_fixture.h"

#include "Tarrock/Entity/MediaEntities.h"
#include "platform/resource/oakResourceManager.h"
#include "support/image_files.h"

namespace playfield_test {
namespace {

class ScreenAnimationTest : public PlayFieldFixture {};

// A 6x4 opaque white PNG is written first; its width of 6 is what later tells the whole texture
// from a single smaller frame.
TEST_F(ScreenAnimationTest, AnimationsFromATextureNameGoWithTheScreen) {
    testing_support::WriteImage(dir.file("pic.png"), testing_support::FileKind::Png, 6, 4,
                                [](int, int) { return 0xFFFFFFFFu; });
    Tarrock::CScreenEx* screen = Tarrock::CreateScreen();
    Tarrock::CAnimExEntity* a = screen->CreateAnimation(dir.file("pic.png"));
    Tarrock::CAnimExEntity* b = screen->CreateAnimation(dir.file("pic.png"));
    ASSERT_NE(a->GetAnimation(), nullptr);
    // Two calls with the same file name give two separate animation objects, and the next check
    // shows that both use one texture handle.
    EXPECT_NE(a->GetAnimation(), b->GetAnimation()) << "two separate animations";
    const HTEXTURE tex = a->GetAnimation()->GetTexture();
    EXPECT_EQ(b->GetAnimation()->GetTexture(), tex);
    EXPECT_EQ(a->GetAnimation()->GetWidth(), 6.0f) << "the whole texture, one frame";
    EXPECT_EQ(a->GetParent(), screen);
    EXPECT_TRUE(app->mEntityManager->Holds(a));
    // Texture_GetWidth with true reads 6 while the texture is held; at the end of the test it
    // reads 0 once both animations have let it go.
    EXPECT_EQ(oak->Texture_GetWidth(tex, true), 6);

    // One of them leaves the screen's tree and outlives it: it is left without a picture.
    b->Detach();
    screen->Destroy();
    Frame();
    Frame();
    EXPECT_EQ(b->GetAnimation(), nullptr);
    EXPECT_EQ(oak->Texture_GetWidth(tex, true), 0) << "both references released: the texture is freed";
    // b is destroyed and one more frame runs, so that it is gone before TearDown.
    b->Destroy();
    Frame();
}

TEST_F(ScreenAnimationTest, AnAnimationByReferenceIsTheEntitysOwnCopy) {
    // The resource script declares one animation named walk: a 4x4 rect with 2 frames at 10 fps.
    testing_support::WriteFile(dir.file("main.res"), "Animation walk { rect = 0,0,4,4 frames = 2 fps = 10 }\n");
    app->mResourceManager = new oakResourceManager(dir.file("main.res").c_str());
    Tarrock::CScreenEx* screen = Tarrock::CreateScreen();
    Tarrock::CAnimExEntity* e = screen->CreateAnimationByRef("walk");
    oakAnimation* resource = reinterpret_cast<oakAnimation*>(
        app->mResourceManager->FindRes(RES_ANIMATION, "walk")->Get(app->mResourceManager));
    ASSERT_NE(e->GetAnimation(), nullptr);
    EXPECT_NE(e->GetAnimation(), resource);
    // The resource's colour is changed after the entity was made; the entity's first frame stays
    // opaque white, which shows it holds its own copy.
    resource->SetColor(0x12345678u, -1);
    EXPECT_EQ(e->GetAnimation()->GetColor(0), 0xFFFFFFFFu) << "later changes of the resource do not reach it";
    EXPECT_EQ(e->GetParent(), screen);
    // An unknown name still gives an entity, but one without an animation.
    EXPECT_EQ(screen->CreateAnimationByRef("NoSuch")->GetAnimation(), nullptr);

    Tarrock::CScriptManager::Instance()->SetGlobal("screen", screen);
    Run("local e = screen:CreateAnimationByRef('walk') seen = tostring(e:GetName() ~= nil) screen = nil");
    EXPECT_EQ(Global("seen"), "true");
}

}  // namespace
}  // namespace playfield_test
