// Self-registering entities and the mouse holder, natively and from scripts.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <luabind/detail/class_registry.hpp>
#include <luabind/luabind.hpp>
#include <memory>

#include "Tarrock/Entity/AutoRegisterEntity.h"
#include "Tarrock/Entity/MouseHolder.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "support/core_fixture.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

using PlinthFramework::CEntity;
using Tarrock::CAutoRegisterEntity;
using Tarrock::CMouseHolder;

namespace {

// True only when e appears exactly once, so a duplicate entry fails as a missing one does; e is
// cast to CEntity* to compare with the list's pointers.
template <class T>
bool Contains(const std::vector<CEntity*>& list, T* e) {
    return std::count(list.begin(), list.end(), static_cast<CEntity*>(e)) == 1;
}

// Each test gets its own windowed 320x240 engine with sound off, its log in a temporary directory,
// and a fresh EntityManager installed on the engine by hand after System_Initiate.
class EntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.reset(new PlinthFramework::CEngine());
        oak = static_cast<OAK_Impl*>(engine->mOak);
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 320);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 240);
        // The ASSERT ends SetUp before any manager is made if the system fails to start.
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
        engine->mEntityManager = new EntityManager();
        manager = engine->mEntityManager;
    }
    void TearDown() override { engine.reset(); }

    // Moves the real system cursor; SystemCursor reads it back through SDL_GetMouseState, so tests
    // can tell the holder's position apart from the cursor's.
    void SystemCursorAt(int x, int y) { SDL_WarpMouseInWindow(oak->window->Handle(), x, y); }
    std::pair<int, int> SystemCursor() {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        return {x, y};
    }

    testing_support::TempDir dir;
    std::unique_ptr<PlinthFramework::CEngine> engine;
    OAK_Impl* oak = nullptr;
    EntityManager* manager = nullptr;
};

// Counts the OnRegistered and Update calls made on it.
struct Probe : CAutoRegisterEntity {
    int registered = 0;
    int updates = 0;
    void OnRegistered() override { ++registered; }
    void Update(float) override { ++updates; }
};

TEST_F(EntityTest, AnAutoRegisteringEntityIsPendingAsSoonAsItExists) {
    // The test never hands it to the manager; its constructor alone puts it on the pending list.
    Probe* probe = new Probe();
    EXPECT_TRUE(Contains(manager->GetPendingList(), probe));
    EXPECT_EQ(probe->registered, 0) << "registered while still the base class";
    EXPECT_EQ(probe->GetTarget(), nullptr);
    CAutoRegisterEntity* plain = Tarrock::CreateAutoRegisterEntity();
    EXPECT_TRUE(Contains(manager->GetPendingList(), plain));
    // Pending entities move to the update list at the end of this pass, so the Probe is not
    // updated in it; the next pass updates it once.
    manager->Update(0.0f);
    EXPECT_EQ(probe->updates, 0) << "admitted at the end of the pass";
    EXPECT_TRUE(Contains(manager->GetUpdateList(), probe));
    EXPECT_TRUE(Contains(manager->GetUpdateList(), plain));
    manager->Update(0.0f);
    EXPECT_EQ(probe->updates, 1);
}

TEST_F(EntityTest, AnEntityBuiltDuringAnUpdateWaitsForTheNextFrame) {
    // Trace: pass 1 admits the spawner; pass 2 runs its Update, which builds the Probe, admitted
    // at that pass's end without an update; pass 3 updates it once.
    struct Spawner : CEntity {
        Probe* made = nullptr;
        void Update(float) override {
            // At most one Probe, built on the spawner's first Update.
            if (!made) made = new Probe();
        }
    };
    Spawner* spawner = new Spawner();
    manager->AddEntity(spawner);
    manager->Update(0.0f);
    manager->Update(0.0f);
    ASSERT_NE(spawner->made, nullptr);
    EXPECT_EQ(spawner->made->updates, 0);
    manager->Update(0.0f);
    EXPECT_EQ(spawner->made->updates, 1);
}

TEST_F(EntityTest, TheMouseHolderFollowsTheCursorWithoutMovingIt) {
    // Each call returns the same holder, and the first one leaves it on the pending list.
    CMouseHolder* holder = CMouseHolder::Instance();
    EXPECT_EQ(CMouseHolder::Instance(), holder);
    EXPECT_TRUE(Contains(manager->GetPendingList(), holder));
    CAutoRegisterEntity* dragged = new CAutoRegisterEntity();
    dragged->AttachTo(holder);

    // With the app active, a MouseMove to (100, 50) goes straight into the window procedure while
    // the system cursor is warped to (5, 5), so the two positions differ.
    oak->bActive = true;
    oak->_WndProc(testing_support::MouseMsg(backend::os::MsgType::MouseMove, 100, 50));
    SystemCursorAt(5, 5);
    // Two frames: the first admits the pending holder and child, the second updates them.
    engine->FrameFunc();
    engine->FrameFunc();
    EXPECT_EQ(holder->GetX(), 100.0f);
    EXPECT_EQ(holder->GetY(), 50.0f);
    EXPECT_EQ(dragged->GetScrX(), 100.0f) << "children follow the holder";
    EXPECT_EQ(dragged->GetScrY(), 50.0f);
    EXPECT_EQ(SystemCursor(), std::make_pair(5, 5)) << "following the cursor does not move it";
    EXPECT_TRUE(holder->GetCursorSync());

    const std::vector<CEntity*>& drawn = manager->GetRenderList();
    EXPECT_FALSE(Contains(drawn, holder)) << "the holder itself is never drawn";
    EXPECT_TRUE(Contains(drawn, dragged));
}

TEST_F(EntityTest, MovingTheMouseHolderMovesTheCursorOnlyWhileActive) {
    CMouseHolder* holder = CMouseHolder::Instance();
    SystemCursorAt(5, 5);
    // Inactive: the holder's move reaches the engine's cached mouse position but not the system
    // cursor.
    oak->bActive = false;
    holder->SetX(33.0f);
    EXPECT_EQ(SystemCursor(), std::make_pair(5, 5));
    EXPECT_EQ(engine->mMouseX, 33.0f) << "the engine's cached position changes all the same";

    oak->bActive = true;
    // Active: SetXY warps the system cursor to the holder's new position.
    holder->SetXY(40.0f, 60.0f);
    EXPECT_EQ(SystemCursor(), std::make_pair(40, 60));
    EXPECT_EQ(engine->mMouseX, 40.0f);
    EXPECT_EQ(engine->mMouseY, 60.0f);

    SystemCursorAt(5, 5);
    holder->SetZ(3.0f);
    holder->SetAngle(1.0f);
    holder->SetScale(2.0f);
    EXPECT_EQ(SystemCursor(), std::make_pair(5, 5)) << "only position changes move the cursor";
}

TEST_F(EntityTest, TheMouseHolderOutlivesAScriptsDestroyAndIsMadeAnewAfterItsManager) {
    CMouseHolder* first = CMouseHolder::Instance();
    manager->Update(0.0f);
    // The same holder handed to the script as a global.
    Tarrock::CScriptManager::Instance()->SetGlobal("MouseHolder", first);
    Tarrock::CScriptManager::Instance()->RunString("MouseHolder:Destroy()");
    // Destroy is also called natively; after the next Update the holder still exists, is not
    // destroyed and is still in the update list.
    first->Destroy();
    manager->Update(0.0f);
    ASSERT_EQ(CMouseHolder::Existing(), first) << "a script's Destroy is ignored";
    EXPECT_FALSE(first->IsDestroyed());
    EXPECT_TRUE(Contains(manager->GetUpdateList(), first));

    // The manager that owned it deletes it: the accessor forgets it and makes a new one.
    delete engine->mEntityManager;
    engine->mEntityManager = manager = new EntityManager();
    EXPECT_EQ(CMouseHolder::Existing(), nullptr);
    // Existing only reports the current holder; Instance makes a new one on the fresh manager.
    CMouseHolder* second = CMouseHolder::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Contains(manager->GetPendingList(), second));
}

TEST_F(EntityTest, ScriptsSeeBothClassesAndGetPositionOnlyOnAutoRegisteringEntities) {
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    lua_State* L = scripts->GetState();
    // The check keeps oakVector from being bound twice on the same state; the binding exposes x
    // and y of GetPosition's result to the script.
    if (!luabind::detail::class_registry::get_registry(L)->find_class(typeid(oakVector))) {
        luabind::module(L)[luabind::class_<oakVector>("TestVector")
                               .def_readonly("x", &oakVector::x)
                               .def_readonly("y", &oakVector::y)];
    }
    scripts->SetGlobal("MouseHolder", CMouseHolder::Instance());
    // Inactive, so the script's SetXY changes only the engine's cached mouse position.
    oak->bActive = false;
    scripts->RunString(
        "e = CreateAutoRegisterEntity()\n"
        "e:SetXY(3, 4)\n"
        "local p = e:GetPosition()\n"
        "px, py = p.x, p.y\n"
        "holderHasIt = pcall(function() return MouseHolder:GetPosition() end)\n"
        "local q = MouseHolder:GetPos()\n"
        "MouseHolder:SetXY(7, 8)\n"
        "done = true\n");
    luabind::object g = luabind::globals(L);
    // done is set on the script's last line, so its being true shows every line before it ran.
    ASSERT_TRUE(luabind::object_cast<bool>(g["done"]));
    EXPECT_EQ(luabind::object_cast<float>(g["px"]), 3.0f);
    EXPECT_EQ(luabind::object_cast<float>(g["py"]), 4.0f);
    // The pcall fails because the holder has no GetPosition, though GetPos works on it.
    EXPECT_FALSE(luabind::object_cast<bool>(g["holderHasIt"]));
    EXPECT_EQ(engine->mMouseX, 7.0f);
    EXPECT_EQ(engine->mMouseY, 8.0f);
    CAutoRegisterEntity* made = luabind::object_cast<CAutoRegisterEntity*>(g["e"]);
    EXPECT_TRUE(Contains(manager->GetPendingList(), made));

    // Each class's base is bound before it.
    const std::vector<std::string>& ran = CScriptBindingQueue::Instance()->RanNames();
    auto entity = std::find(ran.begin(), ran.end(), "RegisterEntityBinding");
    auto holder = std::find(ran.begin(), ran.end(), "RegisterMouseHolderBinding");
    ASSERT_NE(entity, ran.end());
    ASSERT_NE(holder, ran.end());
    EXPECT_LT(entity - ran.begin(), holder - ran.begin());
}

}  // namespace
