// The particle-system entity: arming, following its node's angle, opacity and
// visibility, and its script class.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Tarrock/Engine/ParticleSystem/ParticleSystemEntity.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "gfx/gfx_fixture.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/helpers/oakSprite.h"
#include "platform/resource/oakResourceManager.h"
#include "rescript_fixture.h"

using Tarrock::CParticleSystemEntity;

namespace {

// Angles are in radians; kPi / 4 is a quarter of a half turn.
const float kPi = 3.14159265f;

// A frame callback that does no work and returns true; SetUp installs it before System_Initiate.
bool NoFrame() { return true; }

// An engine with a window, its entity manager and a resource script whose sprite
// "dot" is a white 8 x 8 square centred on its hot spot.
class ParticleEntity : public ::testing::Test {
protected:
    // The engine's core is cast to OAK_Impl to reach szAppPath and the device. The app path is set
    // to the test folder, where main.res and the .psi files are written under the bare names the
    // tests pass.
    void SetUp() override {
        engine = std::make_unique<PlinthFramework::CEngine>();
        oak = static_cast<OAK_Impl*>(engine->mOak);
        oak->szAppPath = dir.path();
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 64);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 48);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
        engine->mEntityManager = new EntityManager();

        testing_support::WriteFile(dir.file("dot.png"), rescript_tests::SolidPng(8, 8, 0xFFFFFFFFu));
        // The hot spot 4,4 centres the 8 x 8 white square on each particle, so the pixel at a
        // particle's floored location is lit.
        testing_support::WriteFile(dir.file("main.res"), "Sprite dot { texture = dot.png rect = 0,0,8,8 hotspot = 4,4 }");
        engine->mResourceManager = new oakResourceManager("main.res");

        // Straight up, a particle every 0.1 s, living 10 s, always the same.
        oakParticleSystemInfo info{};
        // Ten particles a second at 0.1 s per update gives one particle per emitting update.
        info.nEmission = 10;
        info.fLifetime = -1;
        info.fParticleLifeMin = info.fParticleLifeMax = 10;
        // With fDirection left at 0, a speed of 100 gives the velocity (0, -100), straight up on
        // screen.
        info.fSpeedMin = info.fSpeedMax = 100;
        info.fSizeStart = info.fSizeEnd = 1;
        info.colColorStart = info.colColorEnd = oakColorRGB(1, 1, 1, 1);
        std::uint8_t bytes[PARTICLE_INFO_FILE_SIZE];
        oakWriteParticleInfo(info, bytes);
        testing_support::WriteFile(dir.file("up.psi"), std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
        // fast.psi differs only in its emission rate: 20 a second, so two particles per 0.1 s
        // update.
        info.nEmission = 20;
        oakWriteParticleInfo(info, bytes);
        testing_support::WriteFile(dir.file("fast.psi"), std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    }
    void TearDown() override { engine.reset(); }

    // Made through Tarrock::CreateParticleSystemEntity, which the first test shows puts the entity
    // on the entity manager's pending list.
    CParticleSystemEntity* Make(const char* file = "up.psi", const char* sprite = "dot") {
        return Tarrock::CreateParticleSystemEntity(file, sprite);
    }
    // Each frame clears to black before drawing, so an unlit pixel reads as kBlack.
    void Frame(const std::function<void()>& draw) {
        ASSERT_TRUE(oak->Gfx_BeginScene());
        oak->Gfx_Clear(gfxtest::kBlack);
        draw();
        oak->Gfx_EndScene();
    }
    // Reads one pixel of the device back; if the read fails, the EXPECT records it and 0 is
    // returned.
    std::uint32_t Pixel(int x, int y) {
        std::uint32_t px = 0;
        EXPECT_TRUE(oak->pD3DDevice->ReadPixels(x, y, 1, 1, &px));
        return px;
    }

    testing_support::TempDir dir;
    std::unique_ptr<PlinthFramework::CEngine> engine;
    OAK_Impl* oak = nullptr;
};

TEST_F(ParticleEntity, EntersThePendingListWithTheScriptsSprite) {
    CParticleSystemEntity* e = Make();
    const auto& pending = engine->mEntityManager->GetPendingList();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], e);
    ASSERT_NE(e->GetParticleSystem(), nullptr);
    EXPECT_EQ(e->GetParticleSystem()->info.sprite, engine->mResourceManager->GetSprite("dot"));
    EXPECT_EQ(e->GetParticleSystem()->info.nEmission, 10);
    // The age is -2 before any update; one update moves it to -1 without emitting, and the second
    // update emits.
    EXPECT_EQ(e->GetParticleSystem()->GetAge(), -2.0f) << "not fired before its first update";

    // An unknown sprite name still yields a system, just without a sprite.
    CParticleSystemEntity* none = Make("up.psi", "nosuch");
    EXPECT_EQ(none->GetParticleSystem()->info.sprite, nullptr);
}

TEST_F(ParticleEntity, TheFirstUpdateFiresAndTheSecondEmits) {
    CParticleSystemEntity* e = Make();
    Frame([&] { e->Render(); });
    // Before any update nothing is drawn.
    EXPECT_EQ(Pixel(0, 0), gfxtest::kBlack);
    e->Update(0.1f);
    EXPECT_EQ(e->GetParticleSystem()->GetAge(), -1.0f);
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 0);
    e->Update(0.1f);
    // 10 a second x 0.1 s = 1 particle.
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 1);

    // Stopped right after it was made, the system stays silent.
    CParticleSystemEntity* quiet = Make();
    // Switched off before its first update, the system emits nothing over five updates. Switched
    // back on, it emits on the very next update, with no second arming step.
    quiet->SetGeneration(false);
    for (int i = 0; i < 5; ++i) quiet->Update(0.1f);
    EXPECT_EQ(quiet->GetParticleSystem()->GetParticlesAlive(), 0);
    quiet->SetGeneration(true);
    quiet->Update(0.1f);
    EXPECT_EQ(quiet->GetParticleSystem()->GetParticlesAlive(), 1);
}

TEST_F(ParticleEntity, TheEmitterFollowsTheNodeOnScreen) {
    CParticleSystemEntity* parent = Make();
    CParticleSystemEntity* e = Make();
    // Positions are relative to the parent: (30, 20) + (5, -2) = (35, 18). Render is what moves
    // the emitter there.
    e->AttachTo(parent);
    parent->SetXY(30, 20);
    e->SetXY(5, -2);
    e->Render();
    float x, y;
    e->GetParticleSystem()->GetPosition(&x, &y);
    EXPECT_FLOAT_EQ(x, 35);
    EXPECT_FLOAT_EQ(y, 18);

    e->Update(0.1f);
    e->Update(0.1f);
    ASSERT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 1);
    const oakVector at = e->GetParticleSystem()->GetParticle(0)->vecLocation;
    // The new particle lies within 2 pixels of the emitter.
    EXPECT_NEAR(at.x, 35, 2.0);
    EXPECT_NEAR(at.y, 18, 2.0);
    Frame([&] { e->Render(); });
    EXPECT_EQ(Pixel(static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y))), gfxtest::kWhite);
}

TEST_F(ParticleEntity, TheNodesAngleTurnsTheDirectionOnlyWhileUpdating) {
    CParticleSystemEntity* parent = Make();
    CParticleSystemEntity* e = Make();
    e->AttachTo(parent);
    // Parent and child each turn by kPi / 4. Once the entity angle is applied, the direction is
    // turned by their sum, kPi / 2, so "up" (0, -100) becomes (100, 0).
    parent->SetAngle(kPi / 4);
    e->SetAngle(kPi / 4);
    e->Update(0.1f);
    e->Update(0.1f);
    // Not affected: straight up.
    EXPECT_NEAR(e->GetParticleSystem()->GetParticle(0)->vecVelocity.x, 0.0f, 1e-3);
    EXPECT_NEAR(e->GetParticleSystem()->GetParticle(0)->vecVelocity.y, -100.0f, 1e-3);

    e->AffectedByEntityAngle(true);
    e->Update(0.1f);
    // Particle 1 is the one emitted after the switch; particle 0 keeps its upward velocity.
    ASSERT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 2);
    // Turned by a quarter: to the right.
    const oakParticle* p = e->GetParticleSystem()->GetParticle(1);
    EXPECT_NEAR(p->vecVelocity.x, 100.0f, 1e-3);
    EXPECT_NEAR(p->vecVelocity.y, 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(e->GetParticleSystem()->info.fDirection, 0.0f) << "the stored direction stays";
}

TEST_F(ParticleEntity, AHiddenNodesParticlesFreeze) {
    CParticleSystemEntity* parent = Make();
    CParticleSystemEntity* e = Make();
    e->AttachTo(parent);
    e->Update(0.1f);
    e->Update(0.1f);
    ASSERT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 1);
    const oakParticle before = *e->GetParticleSystem()->GetParticle(0);
    // While the parent is hidden, updates neither age nor move the live particle, and none are
    // emitted.
    parent->Hide();
    for (int i = 0; i < 5; ++i) e->Update(0.1f);
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 1);
    EXPECT_EQ(e->GetParticleSystem()->GetParticle(0)->fAge, before.fAge);
    EXPECT_EQ(e->GetParticleSystem()->GetParticle(0)->vecLocation.y, before.vecLocation.y);
    parent->Show();
    e->Update(0.1f);
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 2);
    // Shown again, one update ages the old particle by 0.1 and emits one new one.
    EXPECT_FLOAT_EQ(e->GetParticleSystem()->GetParticle(0)->fAge, before.fAge + 0.1f);

    // Hiding the entity itself through SetVisible also stops emission: the count stays at 2.
    e->SetVisible(false);
    e->Update(0.1f);
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 2);
}

TEST_F(ParticleEntity, WithOpacityTheParticlesAreDrawnAtTheNodesOpacity) {
    CParticleSystemEntity* e = Make();
    e->SetXY(32, 24);
    e->SetOpacity(0.5f);
    // Positioned before the first particle, so that particle starts at (32, 24).
    e->Render();  // the emitter comes to the node
    e->Update(0.1f);
    e->Update(0.1f);
    const oakVector at = e->GetParticleSystem()->GetParticle(0)->vecLocation;
    const int px = static_cast<int>(std::floor(at.x)), py = static_cast<int>(std::floor(at.y));
    Frame([&] { e->Render(); });
    EXPECT_EQ(Pixel(px, py), gfxtest::kWhite) << "opacity is not applied unless asked";
    e->AffectedByOpacity(true);
    Frame([&] { e->Render(); });
    // An opacity of 0.5 gives 0.5 x 255 = 127.5, and each channel is expected at 127 over the
    // black clear.
    const std::uint32_t half = gfxtest::Unorm(127.0 / 255);
    EXPECT_EQ(Pixel(px, py), gfxtest::Argb(255, half, half, half));
    // Hidden, nothing is drawn with opacity.
    e->Hide();
    Frame([&] { e->Render(); });
    EXPECT_EQ(Pixel(px, py), gfxtest::kBlack);
}

TEST_F(ParticleEntity, ANewSystemWaitsToBeFired) {
    CParticleSystemEntity* e = Make();
    e->Update(0.1f);
    e->Update(0.1f);
    oakSprite* dot = engine->mResourceManager->GetSprite("dot");
    // Replacing the system gives one read from fast.psi, which again waits to be fired.
    e->SetParticleSystem("fast.psi", dot);
    EXPECT_EQ(e->GetParticleSystem()->info.nEmission, 20);
    e->Update(0.1f);
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 0);
    e->SetGeneration(true);
    e->Update(0.1f);
    // 20 a second x 0.1 s = 2 particles.
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 2);
}

TEST_F(ParticleEntity, WithoutASystemItDoesNothing) {
    // Default-constructed with no system; each call below must cope with that, and nothing is
    // drawn.
    CParticleSystemEntity bare;
    EXPECT_EQ(bare.GetParticleSystem(), nullptr);
    bare.Update(0.1f);
    bare.SetGeneration(true);
    bare.AffectedByEntityAngle(true);
    bare.Update(0.1f);
    Frame([&] { bare.Render(); });
    EXPECT_EQ(Pixel(32, 24), gfxtest::kBlack);
}

TEST_F(ParticleEntity, ScriptsMakeAndDriveThem) {
    auto* sm = Tarrock::CScriptManager::Instance();
    // The script makes one entity through CreateParticleSystemEntity and another with the bare
    // constructor, then sets a global last.
    sm->RunString(
        "local e = CreateParticleSystemEntity('up.psi', 'dot')\n"
        "e:SetGeneration(false)\n"
        "e:AffectedByEntityAngle(true)\n"
        "e:AffectedByOpacity(true)\n"
        "e:SetXY(3, 4)\n"
        "own = CParticleSystemEntity()\n"
        "own:SetGeneration(true)\n"
        "made = 'yes'\n");
    lua_State* L = sm->GetState();
    // The global "made" is set only if the whole chunk ran to its end.
    lua_getglobal(L, "made");
    EXPECT_STREQ(lua_tostring(L, -1), "yes");
    lua_pop(L, 1);
    const auto& pending = engine->mEntityManager->GetPendingList();
    ASSERT_EQ(pending.size(), 1u) << "the script's own entity is not in the entity manager";
    auto* e = dynamic_cast<CParticleSystemEntity*>(pending[0]);
    ASSERT_NE(e, nullptr);
    // SetXY(3, 4) from the script reached the entity.
    EXPECT_EQ(e->GetX(), 3.0f);
    e->Update(0.1f);
    e->Update(0.1f);
    EXPECT_EQ(e->GetParticleSystem()->GetParticlesAlive(), 0) << "SetGeneration(false) armed it silent";
}

}  // namespace
