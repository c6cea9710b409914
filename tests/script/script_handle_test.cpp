// Scripts that keep native objects past their end: every use is a script error with a
// traceback, never a reach into freed memory.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <algorithm>
#include <boost/ref.hpp>
#include <functional>
#include <string>
#include <vector>

#include "Tarrock/Console/Console.h"
#include "Tarrock/Saving/Player.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/Entity.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

using PlinthFramework::CEntity;
using Tarrock::CConsole;
using Tarrock::CScriptManager;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// An entity that writes down, in its own destructor, what a script holding it would meet
// there, and tells the script "Farewell" with itself when the script has such a function.
std::vector<std::string> gProbeSeen;

class LifetimeProbe : public CEntity {
public:
    ~LifetimeProbe() override {
        gProbeSeen.push_back(GetLifeToken()->alive ? "alive" : "dead");
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, "Farewell");
        const bool farewell = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (farewell)
            CScriptManager::Instance()->RunGuarded(
                [&] { luabind::call_function<void>(L, "Farewell", static_cast<LifetimeProbe*>(this)); });
    }
};

class ScriptHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        // Made before the entity manager, the console stays out of the lists these tests count.
        CConsole::Instance()->Clear();
        engine.mEntityManager = new EntityManager();
        sm = CScriptManager::Instance();
        L = sm->GetState();
        luabind::module(L)[luabind::class_<LifetimeProbe, CEntity, Tarrock::ScriptHandle<LifetimeProbe> >(
                               "LifetimeProbe")
                               .def(luabind::constructor<>())];
        gProbeSeen.clear();
    }
    void TearDown() override {
        sm->RunString("Farewell = nil kept = nil again = nil other = nil");
        lua_settop(L, 0);
    }

    std::string Log() const {
        std::string text = ReadFile(dir.file("Log.html"));
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    std::string LastConsoleLine() const {
        const auto& lines = CConsole::Instance()->GetLines();
        return lines.empty() ? std::string() : lines.back();
    }
    std::string Global(const char* name) {
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }
    // Two frames: the first takes the pending entities in, the second reaps the destroyed.
    void Reap() {
        engine.mEntityManager->Update(0);
        engine.mEntityManager->Update(0);
    }
    // Runs a chunk that must fail on a dead object; the report names the class and where.
    void ExpectDeadUse(const std::string& chunk, const std::string& className) {
        SCOPED_TRACE(chunk);
        size_t before = CConsole::Instance()->GetLines().size();
        sm->RunString(chunk);
        ASSERT_EQ(CConsole::Instance()->GetLines().size(), before + 1) << "one report";
        EXPECT_NE(LastConsoleLine().find("attempt to use a destroyed " + className), std::string::npos)
            << LastConsoleLine();
        std::string log = Log();
        size_t at = log.rfind("attempt to use a destroyed " + className);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find("<strong>stack traceback:</strong>", at), std::string::npos) << log;
        EXPECT_EQ(sm->GetStackSize(), 0);
    }

    TempDir dir;
    testing_support::ScopedScripts scripts;
    PlinthFramework::CEngine engine;
    CScriptManager* sm = nullptr;
    lua_State* L = nullptr;
};

TEST_F(ScriptHandleTest, AKeptEntityFailsEveryUseOnceTheManagerHasReapedIt) {
    sm->RunString("kept = CreateAutoRegisterEntity()\n"
                  "kept:SetX(3)\n"
                  "other = CreateAutoRegisterEntity()\n"
                  "function Pass(x) return x end\n"
                  "kept:Destroy()");
    EXPECT_EQ(Global("kept"), "<userdata>");
    // Destroyed but not reaped yet: still there to be asked.
    sm->RunString("beforeReap = kept:GetX()");
    EXPECT_EQ(Global("beforeReap"), "3");
    Reap();
    EXPECT_EQ(engine.mEntityManager->GetUpdateList().size(), 1u) << "only the other entity is left";

    struct Case {
        const char* chunk;
    } cases[] = {
        {"kept:SetX(12)"},                // a method call
        {"local x = kept:GetX()"},        // a method with a result
        {"other:AttachTo(kept)"},         // a dead object as an argument
        {"Pass(kept):SetY(1)"},           // handed back from a script function
        {"local again = Pass(kept)\nagain:Show()"},
    };
    for (const Case& c : cases) ExpectDeadUse(c.chunk, "CEntity");
    EXPECT_NE(LastConsoleLine().find("CAutoRegisterEntity"), std::string::npos) << "the class it was made as";

    // Printing and comparing never reach the object.
    sm->RunString("text = tostring(kept)\nsame = tostring(kept == other)\nself = tostring(kept == kept)");
    EXPECT_EQ(Global("text"), "destroyed CAutoRegisterEntity object");
    EXPECT_EQ(Global("same"), "false");
    EXPECT_EQ(Global("self"), "true");
    // The live one is untouched.
    sm->RunString("other:SetX(7)\notherX = other:GetX()\notherText = tostring(other)");
    EXPECT_EQ(Global("otherX"), "7");
    EXPECT_EQ(Global("otherText").find("CAutoRegisterEntity object: 0x"), 0u) << Global("otherText");
}

TEST_F(ScriptHandleTest, EveryWayOfHandingAnObjectToLuaMakesAHandle) {
    // Pointer, reference and const pointer pushes from native code; each object then dies
    // natively while the script still holds it.
    auto* byPointer = new CEntity();
    auto* byReference = new CEntity();
    auto* byConstPointer = new CEntity();
    luabind::globals(L)["byPointer"] = byPointer;
    luabind::globals(L)["byReference"] = boost::ref(*byReference);
    luabind::globals(L)["byConstPointer"] = static_cast<const CEntity*>(byConstPointer);
    luabind::object viaObject(L, byPointer);
    sm->RunString("ok = byPointer:GetX() + byReference:GetX() + byConstPointer:GetScrX()");
    EXPECT_EQ(Global("ok"), "0");
    sm->RunString("Catcher = {} function Catcher:Take(e) caught = e end");
    luabind::object catcher = luabind::globals(L)["Catcher"];
    sm->CallMethod(catcher, "Take", byPointer);
    delete byPointer;
    delete byReference;
    delete byConstPointer;
    ExpectDeadUse("byPointer:SetX(1)", "CEntity");
    ExpectDeadUse("byReference:SetX(1)", "CEntity");
    ExpectDeadUse("local x = byConstPointer:GetScrX()", "CEntity");
    ExpectDeadUse("caught:Hide()", "CEntity");
    EXPECT_THROW(luabind::object_cast<CEntity*>(viaObject), std::runtime_error);
}

TEST_F(ScriptHandleTest, PropertiesAndPartsDieWithTheirObject) {
    auto* player = new Tarrock::SPlayer("Ann", dir.file("state.xml"));
    luabind::globals(L)["player"] = player;
    sm->RunString("playerName = player.name\nstate = player.gameState\nstate:SetState('door', 'open')");
    EXPECT_EQ(Global("playerName"), "Ann");
    EXPECT_TRUE(player->gameState.HasState("door"));
    delete player;
    ExpectDeadUse("local n = player.name", "SPlayer");           // a property read
    ExpectDeadUse("player.name = 'Bob'", "SPlayer");             // a property write
    ExpectDeadUse("state:SetState('door', 'shut')", "CGameState");  // a member of the dead player
}

TEST_F(ScriptHandleTest, ObjectsMadeByAScriptConstructorBelongToTheScript) {
    int before = PlinthFramework::CCountBase::GetCount();
    sm->RunString("own = CParticleSystemEntity()\n"
                  "gs = CGameState('" + dir.file("own.xml") + "')\n"
                  "collectgarbage('collect')\n"
                  "own:SetX(5)\n"
                  "gs:SetState('a', 'b')\n"
                  "ownX = own:GetX()\n"
                  "hasA = tostring(gs:HasState('a'))");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Global("ownX"), "5");
    EXPECT_EQ(Global("hasA"), "true");
    EXPECT_EQ(PlinthFramework::CCountBase::GetCount(), before + 1) << "held by the script: not collected";
    EXPECT_TRUE(engine.mEntityManager->GetPendingList().empty()) << "not the entity manager's";
    sm->RunString("own:SetY(2)\nownY = own:GetY()\nown:Show()");
    EXPECT_EQ(Global("ownY"), "2");
    EXPECT_EQ(engine.mEntityManager->GetRenderList().size(), 1u) << "drawn while the script holds it";

    // Once the script lets go, its collector deletes them.
    sm->RunString("own = nil\ngs = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(PlinthFramework::CCountBase::GetCount(), before);
    EXPECT_TRUE(engine.mEntityManager->GetRenderList().empty()) << "a collected entity is drawn no more";
    engine.mEntityManager->Render();
}

TEST_F(ScriptHandleTest, AnObjectIsOutOfScriptsReachBeforeItsFirstDestructorRuns) {
    struct Case {
        const char* owner;
        std::function<void()> deleteIt;
    } cases[] = {
        {"the entity manager, reaping",
         [&] {
             auto* probe = new LifetimeProbe();
             engine.mEntityManager->AddEntity(probe);
             probe->Destroy();
             Reap();
         }},
        {"the entity manager, going",
         [&] {
             engine.mEntityManager->AddEntity(new LifetimeProbe());
             delete engine.mEntityManager;
             engine.mEntityManager = new EntityManager();
         }},
        {"the script's collector",
         [&] {
             sm->RunString("LifetimeProbe()");
             lua_gc(L, LUA_GCCOLLECT, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        gProbeSeen.clear();
        c.deleteIt();
        EXPECT_EQ(gProbeSeen, std::vector<std::string>{"dead"});
    }
}

TEST_F(ScriptHandleTest, ADyingObjectHandedToAScriptIsTheOneItKeepsButCannotBeUsed) {
    auto* probe = new LifetimeProbe();
    auto* other = new LifetimeProbe();
    engine.mEntityManager->AddEntity(probe);
    engine.mEntityManager->AddEntity(other);
    // Two pushes of one object are two values in Lua; "again" is not a copy of "kept".
    sm->SetGlobal("kept", static_cast<CEntity*>(probe));
    sm->SetGlobal("again", probe);
    sm->SetGlobal("other", other);
    sm->RunString("function Farewell(s)\n"
                  "  Farewell = nil\n"
                  "  same = tostring(s == kept) .. ' ' .. tostring(s == other)\n"
                  "  said = tostring(s)\n"
                  "  s:SetX(1)\n"
                  "end");
    probe->Destroy();
    Reap();
    EXPECT_EQ(Global("same"), "true false");
    EXPECT_EQ(Global("said"), "destroyed LifetimeProbe object");
    ExpectDeadUse("kept:SetX(2)", "CEntity");
    EXPECT_NE(Log().find("attempt to use a destroyed CEntity (LifetimeProbe)"), std::string::npos)
        << "the farewell's own use of it";
    // Identity outlives the object: two handles of it still compare equal, and never equal
    // another object, dead or alive.
    sm->RunString("sameAfter = tostring(kept == again) .. ' ' .. tostring(kept == other)");
    EXPECT_EQ(Global("sameAfter"), "true false");
    other->Destroy();
    Reap();
    sm->RunString("sameAfter = tostring(kept == again) .. ' ' .. tostring(kept == other)");
    EXPECT_EQ(Global("sameAfter"), "true false");
}

}  // namespace
