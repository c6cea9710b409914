// The game object base and the game's objects: the picture an object owns, its particle
// systems, the clipping around it, the point conversions, the pixel-exact overlap of two
// objects, and what a game object draws.
#include "playfield/playfield_fixture.h"

#include <cmath>

#include "Tarrock/Engine/ParticleSystem/ParticleSystemEntity.h"
#include "backend/gfx/device.h"

namespace playfield_test {
namespace {

using PlinthFramework::CEntity;
using Tarrock::CGameObjectBase;

// Every object this fixture builds is named "o" and sits at z 0, so only pointers tell two objects
// apart.
class GameObjectTest : public PlayFieldFixture {
protected:
    // The single scale argument is used for both the x and the y scale; the tests change one axis
    // later through SetScaleX or SetScaleY.
    CGameObject* Object(Tarrock::CAnimation* animation, float x, float y, float angle = 0, float scale = 1) {
        return new CGameObject("o", animation, x, y, 0, angle, scale, scale);
    }
};

TEST_F(GameObjectTest, APictureWithoutAlphaStartsTransparent) {
    Tarrock::CAnimation* animation = Opaque();
    // The colour's top byte is 0x00, which is alpha 0 over white RGB, and the object built on this
    // picture is expected to start at that opacity instead of the 1 that an untouched Opaque
    // picture gives.
    animation->SetColor(0x00FFFFFFu, -1);
    CGameObject* object = Object(animation, 10, 10);
    EXPECT_EQ(object->GetOpacity(), 0.0f);
    EXPECT_EQ(Object(Opaque(), 10, 10)->GetOpacity(), 1.0f);
}

TEST_F(GameObjectTest, TheVisibleSizeClipsAroundTheObjectScaledWithIt) {
    CGameObject* object = Object(Opaque(), 400, 300, 0, 2);
    object->SetVisibleRect(50, 20);
    // Only the base class's Render is called here; the clipping rect is read afterwards, once that
    // call has computed it.
    object->CGameObjectBase::Render();
    ASSERT_TRUE(object->IsClippingEnabled());
    const oakRect& r = object->GetClippingRect();
    // The visible size is a half-extent scaled with the object: 50 times 2 gives 100 on each side
    // of x 400, so 300 to 500, and 20 times 2 gives 40 on each side of y 300, so 260 to 340.
    EXPECT_EQ(r.x1, 300.0f);
    EXPECT_EQ(r.y1, 260.0f);
    EXPECT_EQ(r.x2 - r.x1, 200.0f);
    EXPECT_EQ(r.y2 - r.y1, 80.0f);
}

TEST_F(GameObjectTest, ParticleSystemsAreKeptInOrderOfAddition) {
    CGameObject* object = Object(Opaque(), 10, 10);
    EXPECT_FALSE(object->HasParticleSystem());
    Tarrock::CParticleSystemEntity* a = object->AddParticleSystem("none.psi", "none", false);
    Tarrock::CParticleSystemEntity* b = object->AddParticleSystem("none.psi", "none", true);
    object->AddParticleSystem("none.psi", "none", false);
    EXPECT_TRUE(object->HasParticleSystem());
    EXPECT_EQ(a->GetParent(), object);
    // The expected local z of an attached system is 0.001, set relative to the object it hangs
    // from.
    EXPECT_FLOAT_EQ(a->GetZ(), 0.001f);
    object->DeleteParticleSystem(0);
    EXPECT_TRUE(a->IsDestroyed());
    // Deleting index 0 shifts the rest down, so only two systems remain and index 2 is out of
    // range; an out-of-range index logs a message and returns null instead of failing.
    EXPECT_EQ(object->GetParticleSystem(0), b) << "the later ones move down";
    EXPECT_EQ(object->GetParticleSystem(2), nullptr);
    EXPECT_NE(Log().find("GameObjectBase(184) "), std::string::npos);
    EXPECT_NE(Log().find("Attempt to access non-existent ParticleSystem"), std::string::npos);
    object->DeleteParticleSystem(-1);
    EXPECT_NE(Log().find("Attempt to delete non-existent ParticleSystem"), std::string::npos);

    // A generating system is moved to a point of the picture every update.
    for (int i = 0; i < 20; ++i) {
        object->Update(0.0f);
        // The bounds of -2 to 2 follow from a 4x4 picture centred on its hot spot, which keeps
        // every picture point within 2 units of the object's local origin.
        EXPECT_GE(b->GetX(), -2.0f);
        EXPECT_LE(b->GetX(), 2.0f);
        EXPECT_GE(b->GetY(), -2.0f);
        EXPECT_LE(b->GetY(), 2.0f);
    }

    // A system a script destroyed and the entity manager freed is passed over.
    b->Destroy();
    // Destroy only marks b. It takes these two frames before the entity manager frees it, and
    // after that the object's slot has to read as null.
    Frame();
    Frame();
    EXPECT_EQ(object->GetParticleSystem(0), nullptr);
    object->Update(0.0f);
    object->ResetParticleSystem();
    EXPECT_FALSE(object->HasParticleSystem());
    // The object is destroyed and then a frame is run, so it is freed before the fixture tears
    // down.
    object->Destroy();
    Frame();
}

TEST_F(GameObjectTest, SetAnimationDrawsACopy) {
    CGameObject* object = Object(Opaque(), 10, 10);
    Tarrock::CAnimation* own = &object->GetAnimation();
    object->SetAnimation(own);
    EXPECT_EQ(&object->GetAnimation(), own) << "its own animation changes nothing";
    object->SetAnimation(nullptr);
    EXPECT_EQ(&object->GetAnimation(), own);

    Tarrock::CAnimation* given = RightHalf();
    Tarrock::LifeTokenPtr ownLife = own->GetLifeToken();
    object->SetAnimation(given);
    // The life token outlives the animation, so it can report the free without the test touching
    // freed memory.
    EXPECT_FALSE(ownLife->alive) << "the previous animation is freed";
    EXPECT_NE(&object->GetAnimation(), given);
    given->SetColor(0x12345678u, -1);
    EXPECT_EQ(object->GetAnimation().GetColor(0), 0xFFFFFFFFu) << "later changes do not reach the object";
    // The object took a copy and never adopted the given animation, so the caller still owns it
    // and must delete it.
    EXPECT_FALSE(given->IsAdopted());
    Tarrock::DeleteScriptAnimation(given);  // still the caller's
}

TEST_F(GameObjectTest, PointsGoBetweenScreenLocalAndPicture) {
    CEntity parent;
    parent.SetXY(30, 40);
    parent.SetAngle(0.3f);
    parent.SetScale(1.5f);
    CGameObject* object = Object(Opaque(), 100, 50, 0.7f, 2);
    // A negative y scale mirrors the picture; together with the parent's rotation and scale, the
    // round trip checks that the conversions invert even a flipped transform.
    object->SetScaleY(-0.5f);
    object->AttachTo(&parent);
    for (const oakVector& p : {oakVector(0, 0), oakVector(3.5f, -2), oakVector(-7, 11)}) {
        oakVector back = Tarrock::ScreenToLocal(*object, Tarrock::LocalToScreen(*object, p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
        back = Tarrock::ScreenToTexture(*object, Tarrock::TextureToScreen(*object, p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
    // Texture point (2,2) is the centre of the 4x4 picture and maps onto the object's own screen
    // position.
    const oakVector at = Tarrock::TextureToScreen(*object, oakVector(2, 2));  // the hot spot
    EXPECT_NEAR(at.x, object->GetScrX(), 1e-3);
    EXPECT_NEAR(at.y, object->GetScrY(), 1e-3);
    object->Detach();
}

TEST_F(GameObjectTest, ObjectsIntersectWhereBothAreOpaque) {
    // Two right-half pictures side by side: the left one's opaque half ends where the right
    // one's transparent half begins.
    CGameObject* left = Object(RightHalf(), 10, 10);
    // Left covers x 8 to 12 with its opaque half at 10 to 12. Right at 12 covers 10 to 14, but its
    // 10 to 12 half is transparent, so no opaque pixels overlap.
    CGameObject* right = Object(RightHalf(), 12, 10);
    EXPECT_FALSE(Tarrock::IsIntersect(*left, *right, 0)) << "they touch only with transparent pixels";
    // At x 11, right's opaque half spans 11 to 13 and overlaps left's opaque 10 to 12 on the
    // column from 11 to 12.
    right->SetX(11);
    EXPECT_TRUE(Tarrock::IsIntersect(*left, *right, 0)) << "one opaque pixel over another";
    EXPECT_TRUE(Tarrock::IsIntersect(*right, *left, 0));
    EXPECT_FALSE(Tarrock::IsIntersect(*left, *right, 255)) << "nothing is above the threshold";
    right->SetX(40);
    EXPECT_FALSE(Tarrock::IsIntersect(*left, *right, 0)) << "apart";

    // Both on one texture: read through a single lock.
    CGameObject* twin = Object(Tarrock::CloneAnimation(&left->GetAnimation()), 11, 10);
    EXPECT_TRUE(Tarrock::IsIntersect(*left, *twin, 0));
    // A zero x scale leaves the twin with no width, so there are no pixels to compare.
    twin->SetScaleX(0);
    EXPECT_FALSE(Tarrock::IsIntersect(*left, *twin, 0)) << "scaled to nothing";
}

// A frame that reaches past its 4x4 texture: the part outside is read as transparent,
// never from beyond the texture's storage.
TEST_F(GameObjectTest, FramesPastTheTextureReadNothingOutsideIt) {
    Tarrock::CAnimation* wide = Opaque();
    // The frame is 64x64 starting at texel (2,2) of a 4x4 texture, so only texels 2 and 3 exist on
    // each axis. With the hot spot at (0,0), they land on screen 0 to 2.
    wide->SetTextureRect(2, 2, 64, 64);
    wide->SetHotSpot(0, 0);
    CGameObject* big = Object(wide, 0, 0);
    // The texture's storage is 4x4: the frame's opaque part is (0..1, 0..1).
    EXPECT_EQ(oak->Texture_GetWidth(wide->GetTexture()), 4);
    CGameObject* near = Object(Opaque(), 3, 3);  // covers (1..4, 1..4)
    EXPECT_TRUE(Tarrock::IsIntersect(*big, *near, 0));
    // At (30,30), near covers 28 to 32, which lies inside the frame but wholly past the texture's
    // texels.
    near->SetXY(30, 30);
    EXPECT_FALSE(Tarrock::IsIntersect(*big, *near, 0)) << "over the frame's part outside the texture";
    EXPECT_FALSE(Tarrock::IsIntersect(*near, *big, 0));
}

TEST_F(GameObjectTest, AGameObjectDrawsFadedByItsScreenOpacity) {
    auto draw = [&](CGameObject* object) {
        oak->Gfx_BeginScene();
        oak->Gfx_Clear(0xFF000000u);
        object->Render();
        oak->Gfx_EndScene();
        std::uint32_t px = 0;
        // This reads the single pixel under the object's position (20,20) from the device after
        // the scene ends.
        EXPECT_TRUE(oak->pD3DDevice->ReadPixels(20, 20, 1, 1, &px));
        return px;
    };
    Tarrock::CAnimation* white = Picture(std::vector<std::uint32_t>(16, 0xFFFFFFFFu));
    CGameObject* object = Object(white, 20, 20);
    EXPECT_EQ(draw(object) & 0xFFu, 0xFFu);
    object->SetOpacity(0.5f);
    const std::uint32_t half = draw(object) & 0xFFu;
    EXPECT_NEAR(static_cast<int>(half), 127, 1) << "alpha 255 x 0.5, truncated";
    EXPECT_EQ(white->GetColor(0), 0xFFFFFFFFu) << "the sprite's own colours are put back";
    EXPECT_EQ(white->GetColor(3), 0xFFFFFFFFu);

    CEntity parent;
    // The parent's opacity of 0 folds into the object's screen opacity, even though the object's
    // own opacity is 1.
    parent.SetOpacity(0);
    object->SetOpacity(1);
    object->AttachTo(&parent);
    EXPECT_EQ(draw(object) & 0xFFu, 0u) << "a parent of opacity 0 hides it";
    object->Detach();
}

TEST_F(GameObjectTest, TheFactoryMakesANewObjectForEveryCall) {
    Tarrock::CFactory factory;
    CGameObjectBase* a = factory.CreateObject("same", Opaque(), 1, 2, 3, 0.5f, 1, 1);
    CGameObjectBase* b = factory.CreateObject("same", Opaque(), 1, 2, 3, 0.5f, 1, 1);
    EXPECT_NE(a, b);
    EXPECT_NE(dynamic_cast<CGameObject*>(a), nullptr);
    // The angle comes back exactly as passed, with no conversion from degrees.
    EXPECT_EQ(a->GetAngle(), 0.5f) << "radians, as given";
    EXPECT_TRUE(app->mEntityManager->Holds(a));
}

TEST_F(GameObjectTest, ScriptsReachTheObjectAndTheConversions) {
    CGameObject* object = Object(Opaque(), 10, 10);
    Tarrock::CScriptManager::Instance()->SetGlobal("obj", object);
    Tarrock::CAnimation* pic = RightHalf();
    Tarrock::CScriptManager::Instance()->SetGlobal("pic", pic);
    Run(R"(
      obj:SetAnimation(pic)
      local ps = obj:AddParticleSystem('none.psi', 'none', false)
      seen = obj:GetName() .. ' ' .. tostring(obj:HasParticleSystem()) .. ' ' .. tostring(obj:GetParticleSystem(5))
        .. ' ' .. tostring(IsIntersect(obj, obj, 0))
      obj:DeleteParticleSystem(0)
      obj:ResetParticleSystem()
      obj:Update(0)
    )");
    // The expected text comes from the name "o", a particle system present once one was added, nil
    // for the out-of-range index 5, and an object that overlaps itself.
    EXPECT_EQ(Global("seen"), "o true nil true");
    // The script globals are cleared before the C++ side deletes pic, so the script no longer
    // refers to the freed animation.
    Run("obj = nil pic = nil");
    Tarrock::DeleteScriptAnimation(pic);  // the object drew a copy
}

}  // namespace
}  // namespace playfield_test
