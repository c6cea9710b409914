// The game screen's registry of game objects: objects made through the application's
// factory and found by name, one registry per object, and no entry left behind by an
// object that has gone.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <memory>
#include <string>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Application/Application.h"
#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "Tarrock/Screens/GameScreen.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

using Tarrock::CAnimation;
using Tarrock::CGameObjectBase;
using Tarrock::CGameScreen;
using Tarrock::CScriptManager;

namespace {

// Counts Object destructor runs, so tests can tell when the entity manager has actually freed an
// object; SetUp resets it.
int gObjectsDeleted = 0;

class Object : public CGameObjectBase {
public:
    using CGameObjectBase::CGameObjectBase;
    ~Object() override { ++gObjectsDeleted; }
};

// Counts every call. For "unknown" it deletes the animation itself before returning nullptr,
// because a factory that is called has been handed the animation. When no factory is called, the
// caller keeps it.
class TestFactory : public Tarrock::CFactoryBase {
public:
    CGameObjectBase* CreateObject(const std::string& name, CAnimation* animation, float x, float y, float z, float angle,
                                  float scaleX, float scaleY) override {
        ++calls;
        if (name == "unknown") {
            delete animation;
            return nullptr;
        }
        return new Object(name, animation, x, y, z, angle, scaleX, scaleY);
    }
    int calls = 0;
};

// Makes a fresh heap animation on each call, because each object made takes over the one it is
// given.
CAnimation* NewAnimation() { return new CAnimation(CAnimation::TextureHandle(), 1, 0.0f, 0.0f, 0.0f, 8.0f, 8.0f); }

class GameScreenTest : public ::testing::Test {
protected:
    // The log goes to a temporary file that Log() rereads. The application and its entity manager
    // must exist before the factory is installed on them.
    void SetUp() override {
        gObjectsDeleted = 0;
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        app.reset(new Tarrock::CApplication());
        app->mEntityManager = new EntityManager();
        factory = new TestFactory();
        app->SetFactory(factory);
    }
    // Clears the Lua globals that hold screens and objects and forces a full collection before the
    // application goes, so no script handle outlives it.
    void TearDown() override {
        CScriptManager::Instance()->RunString("screen = nil anim = nil made = nil seen = nil");
        lua_gc(CScriptManager::Instance()->GetState(), LUA_GCCOLLECT, 0);
        app.reset();
    }
    // One zero-time pass of the entity manager. New objects are admitted on one pass, and
    // destroyed ones are freed on a later one.
    void Frame() { app->mEntityManager->Update(0.0f); }
    CGameObjectBase* Make(CGameScreen* screen, const std::string& name) {
        return screen->CreateObject(name, NewAnimation(), 0, 0, 0, 0, 1, 1);
    }
    std::string Global(const char* name) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, name);
        // Non-string values come back as "<typename>", so a missing global reads "<nil>" rather
        // than an empty string.
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }
    std::string Log() { return testing_support::ReadFile(dir.file("Log.html")); }

    testing_support::TempDir dir;
    testing_support::ScopedScripts scripts;
    std::unique_ptr<Tarrock::CApplication> app;
    TestFactory* factory = nullptr;
};

// The angle is given in degrees and stored in radians: 90 × π / 180 = 1.5707964. The object's
// parent and owner are both the screen, and lookup uses only the local name.
TEST_F(GameScreenTest, CreateObjectTakesDegreesAndRegistersTheObject) {
    CGameScreen* screen = new CGameScreen("level");
    CGameObjectBase* o = screen->CreateObject("key", NewAnimation(), 10, 20, 3, 90, 2, 0.5f);
    ASSERT_NE(o, nullptr);
    EXPECT_FLOAT_EQ(o->GetAngle(), 1.5707964f);
    EXPECT_EQ(o->GetX(), 10.0f);
    EXPECT_EQ(o->GetY(), 20.0f);
    EXPECT_EQ(o->GetZ(), 3.0f);
    EXPECT_EQ(o->GetScaleX(), 2.0f);
    EXPECT_EQ(o->GetScaleY(), 0.5f);
    EXPECT_EQ(o->GetParent(), screen);
    EXPECT_EQ(o->GetOwnerScreen(), screen);
    EXPECT_EQ(screen->GetObject("key"), o);
    EXPECT_TRUE(screen->HasObject("key"));
    EXPECT_FALSE(screen->HasObject("level.key")) << "the local name only";
}

// Each failure path logs its own message and returns nullptr, leaving the registry empty. Without
// an animation the factory is never called.
TEST_F(GameScreenTest, CreateObjectWithoutFactoryOrAnimationLogsAndGivesNothing) {
    CGameScreen* screen = new CGameScreen("level");
    EXPECT_EQ(screen->CreateObject("bare", nullptr, 0, 0, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(factory->calls, 0);
    EXPECT_NE(Log().find("no animation given for \"bare\""), std::string::npos);

    EXPECT_EQ(Make(screen, "unknown"), nullptr);
    EXPECT_NE(Log().find("the factory made nothing of \"unknown\""), std::string::npos);

    app->SetFactory(nullptr);
    CAnimation* animation = NewAnimation();
    EXPECT_EQ(screen->CreateObject("lost", animation, 0, 0, 0, 0, 1, 1), nullptr);
    delete animation;  // still the caller's
    EXPECT_NE(Log().find("no game-object factory to make \"lost\""), std::string::npos);
    EXPECT_TRUE(screen->GetObjects().empty());

    // Scripts get nil.
    CScriptManager::Instance()->SetGlobal("screen", screen);
    // The same failure reaches a script as nil.
    CScriptManager::Instance()->RunString("seen = tostring(screen:CreateObject('bare', nil, 0, 0, 0, 0, 1, 1))");
    EXPECT_EQ(Global("seen"), "nil");
}

// With duplicate names, GetObject returns the one made first. RemoveObject takes it out of the
// registry and off its parent without destroying it, and DeleteObject destroys whichever object
// the name now finds.
TEST_F(GameScreenTest, TheFirstOfTwoNamesakesIsFoundUntilItIsRemoved) {
    CGameScreen* screen = new CGameScreen("level");
    CGameObjectBase* first = Make(screen, "vase");
    CGameObjectBase* second = Make(screen, "vase");
    EXPECT_EQ(screen->GetObject("vase"), first);
    screen->RemoveObject("vase");
    EXPECT_EQ(screen->GetObject("vase"), second);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(first->GetOwnerScreen(), nullptr);
    EXPECT_FALSE(first->IsDestroyed()) << "removed, still alive";
    screen->DeleteObject("vase");
    EXPECT_TRUE(second->IsDestroyed());
    EXPECT_FALSE(screen->HasObject("vase"));
    screen->DeleteObject("vase");  // no such object: nothing
    Frame();
    Frame();  // admitted, then freed
    EXPECT_EQ(gObjectsDeleted, 1);
    // "first" was only removed, so the test destroys it and runs one more frame to have the entity
    // manager free it.
    first->Destroy();
    Frame();
}

// Registering again on the same screen keeps one entry, and registering on another screen moves
// the object, changing both its owner and its parent. Unregistering from a screen that does not
// hold it changes nothing.
TEST_F(GameScreenTest, AnObjectStandsOnceInOneRegistry) {
    CGameScreen* a = new CGameScreen("a");
    CGameScreen* b = new CGameScreen("b");
    CGameObjectBase* o = Make(a, "key");
    a->RegisterGameObject(o);  // twice
    EXPECT_EQ(a->GetObjects().size(), 1u);
    b->RegisterGameObject(o);  // on another screen: leaves the first
    EXPECT_TRUE(a->GetObjects().empty());
    EXPECT_EQ(b->GetObject("key"), o);
    EXPECT_EQ(o->GetOwnerScreen(), b);
    EXPECT_EQ(o->GetParent(), b);
    a->UnregisterGameObject(o);  // not in a's registry: untouched
    EXPECT_EQ(o->GetOwnerScreen(), b);
    b->UnregisterGameObject(o);
    EXPECT_TRUE(b->GetObjects().empty());
    EXPECT_EQ(o->GetOwnerScreen(), nullptr);
}

// Objects destroyed directly, without DeleteObject, still leave every registry once they are
// freed. "key" had moved to b, while "other" stayed in a.
TEST_F(GameScreenTest, AnObjectThatIsFreedLeavesTheRegistry) {
    CGameScreen* a = new CGameScreen("a");
    CGameScreen* b = new CGameScreen("b");
    CGameObjectBase* o = Make(a, "key");
    b->RegisterGameObject(o);
    CGameObjectBase* other = Make(a, "other");
    // Admits both objects first, so the destruction below goes through the entity manager's normal
    // freeing pass.
    Frame();
    // A script destroys them past the registry.
    CScriptManager::Instance()->SetGlobal("screen", b);
    CScriptManager::Instance()->RunString("screen:GetObject('key'):Destroy()");
    other->Destroy();
    Frame();
    EXPECT_EQ(gObjectsDeleted, 2);
    EXPECT_TRUE(a->GetObjects().empty());
    EXPECT_TRUE(b->GetObjects().empty());
    CScriptManager::Instance()->RunString("seen = tostring(screen:GetObject('key'))");
    EXPECT_EQ(Global("seen"), "nil");
}

// Destroying the screen clears the owner of every registered object, even one detached from its
// tree. That object survives; only the attached child is freed with the tree.
TEST_F(GameScreenTest, DestroyingTheScreenUnregistersEveryObjectFirst) {
    CGameScreen* screen = new CGameScreen("level");
    CGameObjectBase* kept = Make(screen, "kept");
    CGameObjectBase* child = Make(screen, "child");
    kept->Detach();  // registered, but outside the screen's tree
    Frame();
    screen->Destroy();
    Frame();
    EXPECT_EQ(kept->GetOwnerScreen(), nullptr);
    EXPECT_FALSE(kept->IsDestroyed());
    EXPECT_EQ(gObjectsDeleted, 1) << "the child went with the tree";
    (void)child;
    kept->Destroy();
    Frame();
}

// The script traces each step into "seen": 180 degrees prints as 3.1416, a removed object reads
// nil, RegisterGameObject brings it back under its name, and DeleteObject leaves HasObject false.
TEST_F(GameScreenTest, ScriptsCreateFindAndDeleteObjects) {
    CGameScreen* screen = new CGameScreen("level");
    CScriptManager::Instance()->SetGlobal("screen", screen);
    CScriptManager::Instance()->SetGlobal("anim", NewAnimation());  // the new object takes it over
    CScriptManager::Instance()->RunString(R"(
        made = screen:CreateObject('lamp', anim, 1, 2, 3, 180, 1, 1)
        seen = made:GetName() .. ' ' .. string.format('%.4f', made:GetAngle()) .. ' ' .. tostring(screen:HasObject('lamp'))
        screen:RemoveObject('lamp')
        seen = seen .. ' ' .. tostring(screen:GetObject('lamp'))
        screen:RegisterGameObject(made)
        seen = seen .. ' ' .. screen:GetObject('lamp'):GetName()
        screen:DeleteObject('lamp')
        seen = seen .. ' ' .. tostring(screen:HasObject('lamp'))
    )");
    EXPECT_EQ(Global("seen"), "lamp 3.1416 true nil lamp false");
    Frame();
    // The second frame frees what DeleteObject destroyed, so the counter shows exactly one
    // deletion.
    Frame();
    EXPECT_EQ(gObjectsDeleted, 1);
}

}  // namespace
