#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <algorithm>
#include <filesystem>
#include <string>

#include "Tarrock/Console/Console.h"
#include "framework/Entity/EntityManager.h"
#include "framework/Engine/Engine.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/log/GameLog.h"
#include "support/temp_dir.h"

using Tarrock::CConsole;
using Tarrock::CScriptManager;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { CGameLog::Instance()->SetFile(dir.file("Log.html")); }
    // The log is written with CR LF line ends; the assertions read it with plain LF.
    std::string Log() const {
        std::string text = ReadFile(dir.file("Log.html"));
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    std::string Global(const char* name) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }
    TempDir dir;
};

TEST_F(ScriptTest, EveryRegistrationRunsBeforeTheFirstScriptLine) {
    EXPECT_GT(CScriptBindingQueue::Instance()->PendingCount(), 0u) << "queued during static initialisation";
    CScriptManager::Instance()->RunString("firstLine = type(CEntity)");
    EXPECT_EQ(Global("firstLine"), "userdata");
    const auto& ran = CScriptBindingQueue::Instance()->RanNames();
    // Every bound source file of the layers; a missing one means the linker dropped its object file.
    for (const char* name : {"RegisterEntityBinding", "RegisterMouseHolderBinding", "RegisterGameStateScriptApi",
                             "RegisterPlayerScriptApi", "RegisterParticleSystemEntityBinding",
                             "RegisterSystemBinding"})
        EXPECT_NE(std::find(ran.begin(), ran.end(), name), ran.end()) << name;
    EXPECT_EQ(CScriptBindingQueue::Instance()->PendingCount(), 0u);
}

int gRuns = 0;
int gNestedRuns = 0;
bool CountingRegistration() {
    ++gRuns;
    CScriptManager::Instance()->GetState();  // re-entry finds the queue empty
    return true;
}
bool NestedRegistration() {
    ++gNestedRuns;
    return true;
}
bool AddingRegistration() {
    CScriptBindingQueue::Instance()->Add(MakeBindingFunction(&NestedRegistration), "nested");
    return true;
}

TEST_F(ScriptTest, QueueRunsEachFunctionOnceAndDefersWhatIsAddedMeanwhile) {
    CScriptManager::Instance()->GetState();
    gRuns = gNestedRuns = 0;
    CScriptBindingQueue::Instance()->Add(MakeBindingFunction(&CountingRegistration), "counting");
    CScriptBindingQueue::Instance()->Add(MakeBindingFunction(&AddingRegistration), "adding");
    CScriptBindingQueue::Instance()->Add(MakeBindingFunction(nullptr), "empty");
    CScriptManager::Instance()->GetState();
    EXPECT_EQ(gRuns, 1);
    EXPECT_EQ(gNestedRuns, 0) << "added during the pass: waits for the next entry point";
    CScriptManager::Instance()->CallFunction("tostring");
    CScriptManager::Instance()->GetState();
    EXPECT_EQ(gRuns, 1);
    EXPECT_EQ(gNestedRuns, 1);
}

TEST_F(ScriptTest, RunsStringsFilesAndFunctionsByName) {
    CScriptManager* sm = CScriptManager::Instance();
    testing_support::WriteFile(dir.file("init.lua"), "fromFile = 'yes'\nfunction Bump() counter = (counter or 0) + 1 end\n");
    sm->RunFile(dir.file("init.lua"));
    EXPECT_EQ(Global("fromFile"), "yes");
    sm->CallFunction("Bump");
    sm->CallFunction("Bump");
    EXPECT_EQ(Global("counter"), "2");
    // Script files are named as the data names them: either separator, any case.
    std::filesystem::create_directories(dir.file("Scripts"));
    testing_support::WriteFile(dir.file("Scripts/Level.lua"), "fromLevel = 'found'\n");
    sm->RunFile(dir.file("scripts\\LEVEL.lua"));
    EXPECT_EQ(Global("fromLevel"), "found");
    ASSERT_TRUE(sm->LoadFile(dir.file("SCRIPTS\\level.LUA")));
    lua_pop(sm->GetState(), 1);
    sm->RunString("viaString = io ~= nil and os ~= nil and debug ~= nil and 'libs'");
    EXPECT_EQ(Global("viaString"), "libs");
    EXPECT_EQ(sm->GetStackSize(), 0) << "entry points leave the stack as they found it";
    EXPECT_EQ(Log().find("Error:"), std::string::npos);
}

TEST_F(ScriptTest, ErrorsGoToTheConsoleAndTheLogAndTheCallerGoesOn) {
    CScriptManager* sm = CScriptManager::Instance();
    CConsole::Instance()->SetVisible(false);
    CConsole::Instance()->Stop();
    sm->RunString("error('plain <b> & message')");
    ASSERT_EQ(CConsole::Instance()->GetLines().size(), 1u);
    EXPECT_NE(CConsole::Instance()->GetLines()[0].find("plain <b> & message"), std::string::npos);
    EXPECT_TRUE(CConsole::Instance()->GetVisibleFlag());
    EXPECT_FALSE(CConsole::Instance()->GetPausedFlag());
    std::string log = Log();
    EXPECT_NE(log.find("<strong>Lua error:</strong> "), std::string::npos) << log;
    EXPECT_NE(log.find("plain &lt;b&gt; &amp; message"), std::string::npos) << "script text is escaped";
    EXPECT_EQ(sm->GetStackSize(), 0);

    sm->RunString("after = 'still running'");
    EXPECT_EQ(Global("after"), "still running");
}

TEST_F(ScriptTest, AFailedCallReportsOnceWithTheTracebackOfWhereItHappened) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("function Inner() local x = nil; return x.field end\nfunction Outer() Inner() end");
    sm->CallFunction("Outer");
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 1u);
    std::string log = Log();
    EXPECT_NE(log.find("<strong>stack traceback:</strong><br />\n"), std::string::npos) << log;
    EXPECT_NE(log.find("in function 'Inner'<br />\n"), std::string::npos) << log;
    EXPECT_NE(log.find(":2: in function"), std::string::npos) << "the caller's level too\n" << log;
    EXPECT_EQ(sm->GetStackSize(), 0);

    sm->CallFunction("NoSuchFunction");
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 2u);
    sm->RunFile(dir.file("missing.lua"));
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 3u);
    EXPECT_NE(CConsole::Instance()->GetLines()[2].find("missing.lua"), std::string::npos);
    sm->RunString("this is not lua");
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 4u);
}

TEST_F(ScriptTest, AnErrorAfterTheEngineIsGoneStillShowsTheConsole) {
    {
        PlinthFramework::CEngine engine;
        engine.mEntityManager = new EntityManager();
        CConsole::Instance();  // made under this engine
        CScriptManager::Instance()->RunString("error('while the engine runs')");
        EXPECT_TRUE(CConsole::Instance()->mInRenderList);
        EXPECT_EQ(engine.mEntityManager->GetRenderList().size(), 1u);
        CConsole::Instance()->SetVisible(false);
    }
    CScriptManager::Instance()->RunString("error('after the engine')");
    EXPECT_TRUE(CConsole::Instance()->GetVisibleFlag());
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 2u);
}

TEST_F(ScriptTest, ErrorValuesThatAreNotTextsStillGetAReport) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("error({code = 1})");
    sm->RunString("error(nil)");
    sm->RunString("error(42, 0)");
    const auto& lines = CConsole::Instance()->GetLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "(error object is a table value)");
    EXPECT_EQ(lines[1], "(error object is a nil value)");
    EXPECT_EQ(lines[2], "42");
}

TEST_F(ScriptTest, LongFormWhenTheTracebackDoesNotRepeatTheMessage) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("debug.traceback = function(m, level) return 'somewhere else' end");
    sm->RunString("error('bad STACK: here', 0)");
    std::string first = Log();
    EXPECT_NE(first.find("<strong>Lua error:</strong> bad <strong>stack:</strong> here<br />\n"
                       "<strong>stack:</strong><br />\nsomewhere else"),
              std::string::npos)
        << first;

    // Without a usable traceback the row holds the message alone.
    sm->RunString("debug = nil");
    sm->RunString("error('lonely', 0)");
    std::string log = Log();
    size_t at = log.find("<strong>Lua error:</strong> lonely");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("stack", at), std::string::npos) << "no traceback part";
}

TEST_F(ScriptTest, GlobalsMethodsAndObjects) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->SetGlobal("Answer", 42);
    sm->RunString("Box = {} Box.__index = Box\n"
                  "function MakeBox(owner) return setmetatable({owner = owner}, Box) end\n"
                  "function Box:Set(v) self.value = v; Seen = self.owner .. ':' .. v end\n"
                  "function Box:Fail() error('method failed') end");
    luabind::object box = sm->CreateObject("MakeBox", std::string("native"));
    ASSERT_TRUE(box.is_valid());
    sm->CallMethod(box, "Set", 7);
    EXPECT_EQ(Global("Seen"), "native:7");
    EXPECT_EQ(Global("Answer"), "42");
    sm->CallMethod(box, "Fail");
    sm->CallMethod(box, "Missing");
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 2u);
    sm->CallMethod(luabind::object(), "Set", 1);  // an empty object: no call
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 2u);

    EXPECT_EQ(sm->GetStackSize(), 0) << "failed method calls leave the stack as they found it";

    // A method a script replaces is the one the next call runs, on the object's class
    // and on the object itself.
    sm->RunString("function Box:Set(v) Seen = 'replaced:' .. v end");
    sm->CallMethod(box, "Set", 8);
    EXPECT_EQ(Global("Seen"), "replaced:8");
    sm->SetGlobal("TheBox", box);
    sm->RunString("function TheBox:Set(v) Seen = 'own:' .. v end");
    sm->CallMethod(box, "Set", std::string("nine"));
    EXPECT_EQ(Global("Seen"), "own:nine");
    EXPECT_EQ(sm->GetStackSize(), 0);

    Tarrock::ScriptCallFunction later = Tarrock::BindScriptCall(&CScriptManager::RunString, sm, "Later = 'ran'");
    EXPECT_EQ(Global("Later"), "<nil>");
    later();
    EXPECT_EQ(Global("Later"), "ran");
}

}  // namespace
