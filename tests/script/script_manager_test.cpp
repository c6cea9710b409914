#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "Tarrock/Console/Console.h"
#include "framework/Entity/EntityManager.h"
#include "framework/Engine/Engine.h"
#include "Tarrock/Scripting/ScriptBindingOrder.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/log/GameLog.h"
#include "support/fake_clock.h"
#include "support/fresh_process.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

using Tarrock::CConsole;
using Tarrock::CScriptManager;
using testing_support::Count;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        queuedAtStart = CScriptBindingQueue::Instance()->PendingCount();
        // The game's scripts define the console's commands; an empty set will do here.
        CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
    }
    // The log is written with CR LF line ends; the assertions read it with plain LF.
    std::string Log(const std::string& name = "Log.html") const {
        std::string text = ReadFile(dir.file(name));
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
    // Each test starts with no state, no console and the log as the program starts them.
    testing_support::ScopedScripts scripts;
    size_t queuedAtStart = 0;
    // Every report comes long after the one before, so that none is counted as a repeat of
    // the last, unless a test drives a clock of its own.
    struct ApartClock : backend::os::TimeSource {
        ApartClock() { backend::os::SetTimeSource(this); }
        ~ApartClock() override { backend::os::SetTimeSource(nullptr); }
        std::uint32_t NowMs() override { return now += 60000; }
        void SleepMs(std::uint32_t ms) override { now += ms; }
        std::uint32_t now = 0;
    } apart;
};

// What static initialisation queued is there only in a process nothing else ran in.
TEST_F(ScriptTest, EveryRegistrationRunsBeforeTheFirstScriptLine) {
    if (testing_support::RanInAFreshProcess()) return;
    EXPECT_GT(queuedAtStart, 0u) << "queued during static initialisation";
    CScriptManager::Instance()->RunString("firstLine = type(CEntity)");
    EXPECT_EQ(Global("firstLine"), "userdata");
    const auto& ran = CScriptBindingQueue::Instance()->RanNames();
    // Every bound source file of the layers; a missing one means the linker dropped its object file.
    for (const char* name : {"RegisterEntityBinding", "RegisterMouseHolderBinding", "RegisterGameStateScriptApi",
                             "RegisterPlayerScriptApi", "RegisterParticleSystemEntityBinding",
                             "RegisterSystemBinding", "RegisterTimerBinding", "RegisterSpriteAnimationBinding",
                             "RegisterRenderClipperBinding", "RegisterGUIControlBinding",
                             "RegisterEntityMediaBinding", "RegisterCompositionBinding",
                             "RegisterCompositionSequenceBinding", "RegisterEffectorBinding",
                             "RegisterAutoRegisterAnimationEffectorBinding", "RegisterFramesEffectorBinding",
                             "RegisterAnimEntityBinding", "RegisterGameScriptApi"})
        EXPECT_NE(std::find(ran.begin(), ran.end(), name), ran.end()) << name;
    EXPECT_EQ(CScriptBindingQueue::Instance()->PendingCount(), 0u);

    // They ran in the registrations' own order (a base class before those derived from
    // it), whatever order the build linked their files in.
    std::vector<std::string> listed;
    for (const std::string& name : ran)
        if (ScriptBindingRank(name) < ScriptBindingOrder().size()) listed.push_back(name);
    EXPECT_GE(listed.size(), 6u);
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_LT(ScriptBindingRank(listed[i - 1]), ScriptBindingRank(listed[i]))
            << listed[i - 1] << " ran before " << listed[i];
}

TEST_F(ScriptTest, TheOrderListsEveryRegistrationOnceWithEachBaseBeforeItsDerived) {
    const auto& order = ScriptBindingOrder();
    EXPECT_EQ(order.size(), 44u);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size()) << "a name twice";
    // Pairs of (base class registration, derived class registration).
    const std::pair<const char*, const char*> pairs[] = {
        {"RegisterEntityBinding", "RegisterEntityMediaBinding"},
        {"RegisterEntityBinding", "RegisterMouseHolderBinding"},
        {"RegisterEntityBinding", "RegisterParticleSystemEntityBinding"},
        {"RegisterCompositionBinding", "RegisterCompositionSequenceBinding"},
        {"RegisterEffectorBinding", "RegisterAutoRegisterAnimationEffectorBinding"},
        {"RegisterGUIControlBinding", "RegisterButtonEntityBinding"},
        {"RegisterButtonEntityBinding", "RegisterButtonEntityExBinding"},
        {"RegisterScreenEntityBinding", "RegisterScreenExBinding"},
        {"RegisterGameScreenBinding", "RegisterScriptedGameScreenBinding"},
        {"RegisterGameScreenBinding", "RegisterLevelScreenBinding"},
        {"RegisterGameObjectBaseBinding", "RegisterGameObjectBinding"},
        {"RegisterSoundEntityBinding", "RegisterVoiceEntityBinding"},
        {"RegisterMovieEntityBinding", "RegisterVideoEntityBinding"},
        {"RegisterGameScriptApi", "RegisterGameAppBinding"},
    };
    for (const auto& p : pairs) {
        ASSERT_LT(ScriptBindingRank(p.second), order.size()) << p.second;
        EXPECT_LT(ScriptBindingRank(p.first), ScriptBindingRank(p.second)) << p.first << " before " << p.second;
    }
    EXPECT_EQ(ScriptBindingRank("RegisterSomethingNew"), order.size());
}

std::vector<std::string> gOrder;
bool RanButton() { gOrder.push_back("button"); return true; }
bool RanControl() { gOrder.push_back("control"); return true; }
bool RanEntity() { gOrder.push_back("entity"); return true; }
bool RanFirstUnlisted() { gOrder.push_back("first unlisted"); return true; }
bool RanSecondUnlisted() { gOrder.push_back("second unlisted"); return true; }

// The queue keeps every registration for the states to come: the test's own go with the
// process of its own.
TEST_F(ScriptTest, QueueRunsListedRegistrationsInTheirOrderAndTheRestAfterInAdditionOrder) {
    if (testing_support::RanInAFreshProcess()) return;
    CScriptManager::Instance()->GetState();
    gOrder.clear();
    CScriptBindingQueue* q = CScriptBindingQueue::Instance();
    q->Add(MakeBindingFunction(&RanFirstUnlisted), "RegisterLateAddition");
    q->Add(MakeBindingFunction(&RanButton), "RegisterButtonEntityBinding");
    q->Add(MakeBindingFunction(&RanSecondUnlisted));
    q->Add(MakeBindingFunction(&RanControl), "RegisterGUIControlBinding");
    q->Add(MakeBindingFunction(&RanEntity), "RegisterEntityBinding");
    q->RunPending();
    EXPECT_EQ(gOrder, (std::vector<std::string>{"entity", "control", "button", "first unlisted", "second unlisted"}));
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
    if (testing_support::RanInAFreshProcess()) return;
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
        CConsole::Instance();  // made under this engine, owned by its entity manager
        CScriptManager::Instance()->RunString("error('while the engine runs')");
        EXPECT_TRUE(CConsole::Instance()->mInRenderList);
        EXPECT_EQ(engine.mEntityManager->GetRenderList().size(), 1u);
        CConsole::Instance()->SetVisible(false);
    }
    EXPECT_EQ(CConsole::Existing(), nullptr) << "deleted with its entity manager";
    CScriptManager::Instance()->RunString("error('after the engine')");
    ASSERT_NE(CConsole::Existing(), nullptr);
    EXPECT_TRUE(CConsole::Instance()->GetVisibleFlag());
    ASSERT_EQ(CConsole::Instance()->GetLines().size(), 1u);
    EXPECT_NE(CConsole::Instance()->GetLines()[0].find("after the engine"), std::string::npos);
}

TEST_F(ScriptTest, ErrorValuesThatAreNotTextsAreShownAsTostringShowsThemWithTheirTraceback) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("ToStringCalls = 0\n"
                  "function Shown(text) return setmetatable({}, {__tostring = function()\n"
                  "  ToStringCalls = ToStringCalls + 1; return text end}) end\n"
                  "function Raise(value) error(value) end");
    struct Case {
        const char* chunk;
        std::string line;  // the console line; a trailing '*' matches any rest
    };
    // A value that is no text is shown after the place it was raised at, the first script
    // level of its traceback, as Lua puts the place before a text: here Raise's line.
    const std::string at = "[string \"ToStringCalls = 0...\"]:4: ";
    const Case cases[] = {
        {"Raise(Shown('code 7'))", at + "code 7"},
        {"Raise(nil)", at + "nil"},
        {"Raise(true)", at + "true"},
        {"error(42, 0)", "42"},
        {"Raise({code = 1})", at + "table: 0x*"},
        {"Raise(setmetatable({}, {__tostring = function() error('broken', 0) end}))",
         at + "(error object is a table value whose __tostring failed: broken)"},
        {"Raise(setmetatable({}, {__tostring = function() return {} end}))",
         at + "(error object is a table value whose __tostring gave a table value)"},
        {"error({})", "[string \"error({})\"]:1: table: 0x*"},
        {"Raise(Shown(string.rep('y', 1000000)))", at + "yyyyyyyyyy*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CConsole::Instance()->Clear();
        sm->RunString(c.chunk);
        const auto lines = CConsole::Instance()->GetLines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines[0];
        if (c.line.back() == '*') {
            EXPECT_EQ(line.compare(0, c.line.size() - 1, c.line, 0, c.line.size() - 1), 0) << line.substr(0, 200);
        } else {
            EXPECT_EQ(line, c.line);
        }
        // The row shows the same text, with the traceback of where the value was raised.
        const std::string log = Log();
        const size_t row = log.find("<strong>Lua error:</strong> " + HtmlEscape(line.substr(0, 40)));
        ASSERT_NE(row, std::string::npos) << log.substr(log.size() - 600);
        EXPECT_NE(log.find("<strong>stack traceback:</strong><br />\n", row), std::string::npos);
        EXPECT_NE(log.find("in function 'error'", row), std::string::npos) << log.substr(row, 600);
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
    // The huge text was cut and said so; no __tostring ran more than once for its report.
    EXPECT_NE(CConsole::Instance()->GetLines()[0].find(" [... cut, 1000000 bytes in all]"), std::string::npos);
    EXPECT_EQ(Global("ToStringCalls"), "2");
}

TEST_F(ScriptTest, WrongArgumentsToABoundFunctionAreReportedAtTheScriptsLineInTheReferencesWords) {
    CScriptManager* sm = CScriptManager::Instance();
    CConsole::Instance();
    struct Case {
        const char* code;      // the second line of a script file
        const char* expected;  // what the report says after "<file>:2: "
    };
    const Case cases[] = {
        {"Console:SetXY(512)", "wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number)"},
        {"Console:Log(true)", "wrong arguments to 'Console:Log': it takes Log(number) or Log(string)"},
        {"PlaySound('find', 1)", "wrong arguments to 'PlaySound': it takes PlaySound(string)"},
        {"Console:AttachTo(5)", "wrong arguments to 'CEntity:AttachTo': it takes AttachTo(CEntity)"},
        // A method called with '.': named as with ':', and the ':' may be what is missing
        // unless the call's first value is an object of the class.
        {"Console.SetXY(1, 2)",
         "wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number); the call may need ':' in place of '.'"},
        {"Console.SetXY()",
         "wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number); the call may need ':' in place of '.'"},
        {"Console.Log(true)",
         "wrong arguments to 'Console:Log': it takes Log(number) or Log(string); the call may need ':' in place of '.'"},
        {"Console.SetXY(CGameStateRecord(), 1, 2)",
         "wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number); the call may need ':' in place of '.'"},
        {"Console.SetXY(Console, 1)", "wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number)"},
        {"local setXY = Console.SetXY setXY(1, 2)",
         "wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number); the call may need ':'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string file = dir.file("args.lua");
        testing_support::WriteFile(file, std::string("local before = 1\n") + c.code + "\n");
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CConsole::Instance()->Clear();
        sm->RunFile(file);
        const auto lines = CConsole::Instance()->GetLines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string said = std::string("args.lua:2: ") + c.expected;
        ASSERT_GE(lines[0].size(), said.size());
        EXPECT_EQ(lines[0].substr(lines[0].size() - said.size()), said) << lines[0];
        // The row says the same, with the traceback that begins with it.
        const std::string log = Log();
        const size_t row = log.find("<strong>Lua error:</strong> " + lines[0] + "<br />\n<strong>stack traceback:");
        EXPECT_NE(row, std::string::npos) << log.substr(log.size() - 800);
        EXPECT_EQ(log.find("custom ["), std::string::npos);
        EXPECT_EQ(log.find("candidates"), std::string::npos);
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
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

// Methods are called with every number of arguments the program passes, under names that
// share a place in the manager's cache of names, and a failure inside one is reported with
// the script's own lines only.
TEST_F(ScriptTest, MethodCallsKeepTheirNamesArgumentsAndTracebacks) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("Probe = {} Probe.__index = Probe\n"
                  "function MakeProbe() return setmetatable({}, Probe) end\n"
                  "function Probe:Count(...) Seen = select('#', ...) .. ':' .. table.concat({...}, ',') end\n"
                  "function Probe:Paint(v) Seen = 'paint ' .. v end\n"
                  "function Probe:Print(v) Seen = 'print ' .. v end\n"
                  "Probe.Off = false\n"
                  "function Probe:Fail(v)\n  error('failed with ' .. v)\nend");
    luabind::object probe = sm->CreateObject("MakeProbe", 0);
    ASSERT_TRUE(probe.is_valid());

    sm->CallMethod(probe, "Count");
    EXPECT_EQ(Global("Seen"), "0:");
    sm->CallMethod(probe, "Count", 1);
    EXPECT_EQ(Global("Seen"), "1:1");
    sm->CallMethod(probe, "Count", 1, 2, 3);
    EXPECT_EQ(Global("Seen"), "3:1,2,3");
    sm->CallMethod(probe, "Count", 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(Global("Seen"), "6:1,2,3,4,5,6");
    sm->CallMethod(probe, "Count", 1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(Global("Seen"), "8:1,2,3,4,5,6,7,8");

    // "Paint" and "Print" share their length, middle and last letters.
    for (int round = 0; round < 3; ++round) {
        sm->CallMethod(probe, "Paint", round);
        EXPECT_EQ(Global("Seen"), "paint " + std::to_string(round));
        sm->CallMethod(probe, "Print", round);
        EXPECT_EQ(Global("Seen"), "print " + std::to_string(round));
    }
    // A name is only ever a key, whatever bytes it holds: quotes, backslashes, brackets,
    // line breaks and bytes past ASCII end no string in the engine's way into the method.
    sm->RunString("Probe['a\"b\\\\c]]\\n\\255 '] = function(self, v) Seen = 'odd ' .. v end");
    sm->CallMethod(probe, std::string("a\"b\\c]]\n\xff "), 4);
    EXPECT_EQ(Global("Seen"), "odd 4");
    EXPECT_EQ(sm->CallMethodIfPresent(probe, "a\"); Seen = 'injected' --"), CScriptManager::MethodCall::Missing);
    EXPECT_EQ(Global("Seen"), "odd 4");
    EXPECT_EQ(sm->CallMethodIfPresent(probe, "Off", 1), CScriptManager::MethodCall::Missing);
    EXPECT_EQ(sm->CallMethodIfPresent(probe, "Absent"), CScriptManager::MethodCall::Missing);
    EXPECT_EQ(sm->CallMethodIfPresent(probe, "Paint", 9), CScriptManager::MethodCall::Made);
    EXPECT_TRUE(CConsole::Instance()->GetLines().empty());

    sm->CallMethod(probe, "Fail", 5);
    ASSERT_EQ(CConsole::Instance()->GetLines().size(), 1u);
    EXPECT_NE(CConsole::Instance()->GetLines()[0].find("failed with 5"), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find(":8: in function"), std::string::npos) << log;
    EXPECT_EQ(log.find("method call"), std::string::npos) << "the program's way in is no line of the script\n" << log;
    EXPECT_EQ(sm->GetStackSize(), 0);
}

// A method the program calls is named in a traceback as a script's obj:Method() names
// it, whatever its name and number of arguments, and on plain tables as on luabind
// objects: in the report's traceback and to the method itself.
TEST_F(ScriptTest, AFailingMethodIsNamedInTheTracebackAsAScriptsCallWouldNameIt) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("Named = {} Named.__index = Named\n"
                  "function MakeNamed() return setmetatable({}, Named) end\n"
                  "function NamedFail(self, ...)\n"
                  "  Seen = tostring(debug.getinfo(1, 'n').name) .. ' ' .. select('#', ...)\n"
                  "  error('named failure')\n"
                  "end\n"
                  "class 'NamedEntity'\n"
                  "function NamedEntity:__init() end");
    luabind::object plain = sm->CreateObject("MakeNamed", 0);
    luabind::object bound = sm->CreateObject("NamedEntity", 0);
    ASSERT_TRUE(plain.is_valid());
    ASSERT_TRUE(bound.is_valid());
    struct Case {
        const char* what;
        std::string name;
        bool onBound;
        int args;
    };
    const Case cases[] = {
        {"a name", "OnObjectMouseDown", false, 1},
        {"no arguments", "OnDefaultLoaded", false, 0},
        {"more arguments than a caller of its own takes", "OnDrop", false, 8},
        {"a luabind object's method", "OnDefaultUpdate", true, 1},
        {"a name with a space", "On Click", false, 1},
        {"a word of the language", "end", false, 2},
        {"a leading digit", "2nd", false, 1},
        {"quotes and a backslash", "say\"\\it'", false, 1},
        {"bytes past ASCII", "\xc3\xa9t\xc3\xa9", true, 0},
    };
    sm->GetState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const luabind::object& object = c.onBound ? bound : plain;
        const std::string log = dir.file(std::to_string(&c - cases) + ".html");
        CGameLog::Instance()->SetFile(log);
        sm->SetGlobal("NamedKey", c.name);
        sm->RunString(std::string(c.onBound ? "NamedEntity" : "Named") + "[NamedKey] = NamedFail");
        const size_t before = CConsole::Instance()->GetLines().size();
        switch (c.args) {
            case 0: sm->CallMethod(object, c.name); break;
            case 1: sm->CallMethod(object, c.name, 1); break;
            case 2: sm->CallMethod(object, c.name, 1, 2); break;
            default: sm->CallMethod(object, c.name, 1, 2, 3, 4, 5, 6, 7, 8); break;
        }
        EXPECT_EQ(Global("Seen"), c.name + " " + std::to_string(c.args));
        ASSERT_EQ(CConsole::Instance()->GetLines().size(), before + 1) << "one report";
        const std::string row = ReadFile(log);
        EXPECT_NE(row.find(":5: in function '" + HtmlEscape(c.name) + "'"), std::string::npos) << row;
        EXPECT_EQ(row.find("in function 'm'"), std::string::npos) << row;
        EXPECT_EQ(row.find("method call"), std::string::npos) << row;
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
    sm->RunString("Named, MakeNamed, NamedFail, NamedKey, Seen = nil");
}

// A method call runs and reports the same wherever the program stands: at the top level,
// after something emptied the stack, and inside a native function a script called, whose
// own first argument may itself be a native function.
TEST_F(ScriptTest, AMethodCallRunsAndReportsTheSameWhereverTheProgramStands) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("Where = {} Where.__index = Where\n"
                  "function Where:Mark(v) Seen = 'marked ' .. v end\n"
                  "function Where:Fail()\n"
                  "  error('failed where it stands')\n"
                  "end\n"
                  "where = setmetatable({}, Where)");
    lua_State* L = sm->GetState();
    lua_register(L, "CallFromNative", [](lua_State* L) -> int {
        CScriptManager* sm = CScriptManager::Instance();
        luabind::object target(luabind::from_stack(L, 2));
        sm->CallMethod(target, "Mark", 1);
        sm->CallMethod(target, "Fail");
        sm->CallMethod(target, "Absent");
        return 0;
    });
    const char* const ways[] = {"top level", "emptied stack", "from a script"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        const std::string log = dir.file(std::string(way) + ".html");
        CGameLog::Instance()->SetFile(log);
        sm->RunString("Seen = nil");
        const size_t before = CConsole::Instance()->GetLines().size();
        luabind::object target = luabind::globals(L)["where"];
        if (way[0] == 'f') {
            sm->RunString("CallFromNative(print, where) After = 'went on'");
            EXPECT_EQ(Global("After"), "went on");
        } else {
            if (way[0] == 'e') lua_settop(L, 0);
            sm->CallMethod(target, "Mark", 1);
            sm->CallMethod(target, "Fail");
            sm->CallMethod(target, "Absent");
        }
        EXPECT_EQ(Global("Seen"), "marked 1");
        const auto& lines = CConsole::Instance()->GetLines();
        ASSERT_EQ(lines.size(), before + 2) << "one report for each failure";
        EXPECT_NE(lines[before].find(":4: failed where it stands"), std::string::npos) << lines[before];
        EXPECT_EQ(lines[before + 1], "attempt to call method 'Absent' (a nil value) on an object of class 'Where'");
        const std::string row = ReadFile(log);
        EXPECT_NE(row.find(":4: in function 'Fail'"), std::string::npos) << row;
        EXPECT_EQ(row.find("method call"), std::string::npos) << row;
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
    sm->RunString("Where, where, Seen, After = nil");
}

// The traceback handler the program gives its own protected calls (a level's first
// callback) leaves the method caller's lines out as the reports do.
TEST_F(ScriptTest, TheProgramsTracebackHandlerLeavesTheMethodCallerOut) {
    CScriptManager* sm = CScriptManager::Instance();
    lua_State* L = sm->GetState();
    lua_pushcfunction(L, &CScriptManager::Traceback);
    lua_setglobal(L, "ProgramTraceback");
    sm->RunString("Nest = {} Nest.__index = Nest\n"
                  "function MakeNest() return setmetatable({}, Nest) end\n"
                  "function Nest:Run()\n"
                  "  local ok, text = xpcall(function() error('inner failure') end, ProgramTraceback)\n"
                  "  Seen = text\n"
                  "end");
    luabind::object nest = sm->CreateObject("MakeNest", 0);
    ASSERT_TRUE(nest.is_valid());
    sm->CallMethod(nest, "Run");
    const std::string seen = Global("Seen");
    EXPECT_NE(seen.find("inner failure"), std::string::npos) << seen;
    EXPECT_NE(seen.find(":4: in function"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("method call"), std::string::npos) << seen;
}

// Looking a method up can fail in the script's own code (an __index function that raises)
// or on a value Lua cannot index at all: either is a reported script error, never the end
// of the program, at the top level or inside a script that calls back into the program.
TEST_F(ScriptTest, AMethodLookupThatFailsIsAReportedScriptError) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("Base = {} Base.__index = Base\n"
                  "function Base:Set(v) Seen = 'base:' .. v end\n"
                  "Derived = setmetatable({}, Base) Derived.__index = Derived\n"
                  "Touchy = setmetatable({}, {__index = function(t, k) error('no ' .. k .. ' here') end})\n"
                  "Lazy = setmetatable({}, {__index = function(t, k) return function(self, v) Seen = 'lazy:' .. k .. v end end})\n"
                  "Deep = setmetatable({}, {__index = setmetatable({}, {__index = Touchy})})\n"
                  "Odd = setmetatable({}, {__index = 5})\n"
                  "Loop = {} Loop.__index = Loop setmetatable(Loop, Loop)\n"
                  "function MakeDerived() return setmetatable({}, Derived) end");
    auto global = [&](const char* name) { return luabind::object(luabind::globals(sm->GetState())[name]); };
    lua_register(sm->GetState(), "CallSet", [](lua_State* L) -> int {
        CScriptManager::Instance()->CallMethod(luabind::object(luabind::from_stack(L, 1)), "Set", 1);
        return 0;
    });
    struct Case {
        const char* what;
        luabind::object object;
        const char* seen;    // what the call leaves in Seen, or null when it fails
        const char* report;  // a part of the console's line, or null when nothing is reported
    } cases[] = {
        {"a method two tables up", sm->CreateObject("MakeDerived", 0), "base:1", nullptr},
        {"a method an __index function gives", global("Lazy"), "lazy:Set1", nullptr},
        {"an __index function that raises", global("Touchy"), nullptr, "no Set here"},
        {"the same, two tables down", global("Deep"), nullptr, "no Set here"},
        {"an __index that is a number", global("Odd"), nullptr, "attempt to index"},
        {"a class that is its own __index", global("Loop"), nullptr, "loop in gettable"},
        {"a number", luabind::object(sm->GetState(), 5), nullptr, "attempt to index"},
        {"a boolean", luabind::object(sm->GetState(), true), nullptr, "attempt to index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sm->RunString("Seen = nil");
        const size_t lines = CConsole::Instance()->GetLines().size();
        sm->CallMethod(c.object, "Set", 1);
        EXPECT_EQ(Global("Seen"), c.seen ? c.seen : "<nil>");
        if (c.report) {
            ASSERT_EQ(CConsole::Instance()->GetLines().size(), lines + 1) << "one report";
            EXPECT_NE(CConsole::Instance()->GetLines().back().find(c.report), std::string::npos)
                << CConsole::Instance()->GetLines().back();
        } else {
            EXPECT_EQ(CConsole::Instance()->GetLines().size(), lines);
        }
        EXPECT_EQ(sm->GetStackSize(), 0);

        // From inside a script: the script goes on after the call.
        sm->SetGlobal("Target", c.object);
        sm->RunString("After = nil CallSet(Target) After = 'went on'");
        EXPECT_EQ(Global("After"), "went on");
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
}

// luabind builds its objects inside Lua userdata and declares them 16-byte aligned; Lua
// alone leaves a userdata's payload 8-byte aligned, and every use of such an object
// would be undefined behaviour.
TEST_F(ScriptTest, ScriptObjectsSitOnTheAlignmentLuabindDeclares) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("records = {}\n"
                  "for i = 1, 20 do\n"
                  "  local filler = string.rep('x', i) .. i\n"  // allocations of every size between
                  "  records[i] = CGameStateRecord()\n"
                  "  records[i]:AddValue(filler)\n"
                  "end\n"
                  "sizes = records[20]:GetSize()");
    EXPECT_EQ(Global("sizes"), "1");
    lua_State* L = sm->GetState();
    const std::uintptr_t alignment = alignof(luabind::detail::object_rep);
    std::vector<int> misaligned;
    lua_getglobal(L, "records");
    for (int i = 1; i <= 20; ++i) {
        lua_rawgeti(L, -1, i);
        ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
        if (reinterpret_cast<std::uintptr_t>(lua_touserdata(L, -1)) % alignment) misaligned.push_back(i);
        lua_pop(L, 1);
    }
    for (std::size_t size : {1u, 8u, 24u, 100u, 4096u}) {
        if (reinterpret_cast<std::uintptr_t>(lua_newuserdata(L, size)) % alignment) misaligned.push_back(-int(size));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_TRUE(misaligned.empty()) << misaligned.size() << " misaligned, first " << misaligned.front();
}

}  // namespace

namespace {

TEST_F(ScriptTest, FailedCallsLeaveTheStackAsTheyFoundItAndEachReportNamesItsOwnError) {
    CScriptManager* sm = CScriptManager::Instance();
    sm->RunString("Box = {} Box.__index = Box\n"
                  "function MakeBox() return setmetatable({}, Box) end\n"
                  "function FailToMake() error('no box today') end\n"
                  "function Box:Fail() error('old failure') end");
    luabind::object box = sm->CreateObject("MakeBox", 0);
    ASSERT_TRUE(box.is_valid());
    int before = sm->GetStackSize();
    for (int i = 0; i < 5; ++i) sm->CallMethod(box, "Fail");
    sm->CallMethod(box, "Missing");
    EXPECT_FALSE(sm->CreateObject("FailToMake", 0).is_valid());
    EXPECT_FALSE(sm->CreateObject("NoSuchClass", 0).is_valid());
    EXPECT_EQ(sm->GetStackSize(), before);
    EXPECT_EQ(CConsole::Instance()->GetLines().size(), 8u) << "each failure reported";

    sm->RunString("error('new failure')");
    ASSERT_EQ(CConsole::Instance()->GetLines().size(), 9u);
    EXPECT_NE(CConsole::Instance()->GetLines().back().find("new failure"), std::string::npos);
    std::string log = Log();
    size_t row = log.rfind("<strong>Lua error:</strong>");
    ASSERT_NE(row, std::string::npos) << log;
    std::string last = log.substr(row);
    EXPECT_NE(last.find("new failure"), std::string::npos) << last;
    EXPECT_EQ(last.find("old failure"), std::string::npos) << "a stale error value\n" << last;
    EXPECT_EQ(last.find("<strong>stack:</strong>"), std::string::npos) << "the traceback repeats the message\n" << last;
    EXPECT_EQ(sm->GetStackSize(), before);
}

TEST_F(ScriptTest, AScriptErrorIsReportedWithTheTracebackOfWhereItHappened) {
    CScriptManager* sm = CScriptManager::Instance();
    // Leftovers below the chunk must not stand in for its traceback.
    lua_State* L = sm->GetState();
    lua_pushstring(L, "unrelated value");
    sm->RunString("function Deep() error('deep failure') end\nfunction Shallow() Deep() end\nShallow()");
    lua_pop(L, 1);
    std::string log = Log();
    EXPECT_NE(log.find("in function 'Deep'"), std::string::npos) << log;
    EXPECT_NE(log.find("in function 'Shallow'"), std::string::npos) << log;
    EXPECT_EQ(log.find("unrelated value"), std::string::npos) << log;
}

}  // namespace

namespace {

// A native function that Lua calls and that runs a chunk of its own, as the level
// loader runs a level's script.
void RunChunkFromNative(const std::string& first, const std::string& chunk) {
    (void)first;
    CScriptManager::Instance()->RunString(chunk);
}

TEST_F(ScriptTest, AFailingChunkRunFromANativeFunctionReportsItsOwnError) {
    CScriptManager* sm = CScriptManager::Instance();
    luabind::module(sm->GetState())[luabind::def("RunChunkFromNative", &RunChunkFromNative)];
    // The outer chunk's name is its first line, so the argument appears nowhere but in the call.
    sm->RunString("local outer = true\nRunChunkFromNative('first argument', \"error('inner failure')\")\nafter = 'went on'");
    const auto& lines = CConsole::Instance()->GetLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[string \"error('inner failure')\"]:1: inner failure");
    std::string log = Log();
    EXPECT_NE(log.find("inner failure"), std::string::npos) << log;
    EXPECT_EQ(log.find("first argument"), std::string::npos) << "the function's argument is not the error\n" << log;
    EXPECT_NE(log.find("<strong>stack traceback:</strong>"), std::string::npos) << log;
    EXPECT_EQ(Global("after"), "went on");
    EXPECT_EQ(sm->GetStackSize(), 0);
}

TEST_F(ScriptTest, WithoutConsoleReportsAnErrorGoesToStandardErrorAndTheLogOnly) {
    CScriptManager* sm = CScriptManager::Instance();
    CConsole* existing = CConsole::Existing();
    const size_t linesBefore = existing ? existing->GetLines().size() : 0;
    sm->SetConsoleReports(false);
    testing::internal::CaptureStderr();
    sm->RunString("error('before the engine')");
    std::string err = testing::internal::GetCapturedStderr();
    sm->SetConsoleReports(true);
    EXPECT_NE(err.find("Lua error: "), std::string::npos) << err;
    EXPECT_NE(err.find("before the engine"), std::string::npos) << err;
    EXPECT_EQ(CConsole::Existing(), existing) << "no console made before the engine is up";
    if (existing) {
        EXPECT_EQ(existing->GetLines().size(), linesBefore);
    }
    EXPECT_NE(Log().find("before the engine"), std::string::npos);
}

}  // namespace

namespace {

// A method the program calls and the object lacks: one report, which names the method, the
// object's class and the file the class was written in, and no empty traceback.
TEST_F(ScriptTest, AMissingMethodIsReportedWithTheObjectsClassAndFile) {
    CScriptManager* sm = CScriptManager::Instance();
    const std::string file = dir.file("classes.lua");
    testing_support::WriteFile(file,
                               "Lamp = {} Lamp.__index = Lamp\n"
                               "function Lamp:Light() end\n"
                               "Shade = {}\n"
                               "function Shade:Dim() end\n"
                               "local Hidden = {} Hidden.__index = Hidden\n"
                               "function Hidden:Peek() end\n"
                               "lamp = setmetatable({}, Lamp)\n"
                               "shade = setmetatable({}, { __index = Shade })\n"
                               "hidden = setmetatable({}, Hidden)\n"
                               "bare = {}\n"
                               "Switch = {} Switch.__index = Switch\n"
                               "toggle = setmetatable({ OnClick = false }, Switch)\n");
    sm->RunFile(file);
    sm->RunString("Plain = {} Plain.__index = Plain function Plain:Any() end plain = setmetatable({}, Plain)\n"
                  "record = CGameStateRecord()");
    struct Case {
        const char* global;
        const char* method;
        std::string report;
    };
    const Case cases[] = {
        {"lamp", "OnObjectMouseDown",
         "attempt to call method 'OnObjectMouseDown' (a nil value) on an object of class 'Lamp' (" + file + ")"},
        {"shade", "OnDefaultUpdate",
         "attempt to call method 'OnDefaultUpdate' (a nil value) on an object of class 'Shade' (" + file + ")"},
        {"hidden", "OnDefaultLoaded",
         "attempt to call method 'OnDefaultLoaded' (a nil value) on an object of a class from " + file},
        {"toggle", "OnClick",
         "attempt to call method 'OnClick' (a boolean value) on an object of class 'Switch'"},
        {"plain", "OnShow", "attempt to call method 'OnShow' (a nil value) on an object of class 'Plain'"},
        {"bare", "OnShow", "attempt to call method 'OnShow' (a nil value) on a table"},
        {"record", "OnShow", "attempt to call method 'OnShow' (a nil value) on an object of class 'CGameStateRecord'"},
    };
    lua_State* L = sm->GetState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global);
        CGameLog::Instance()->SetFile(dir.file(std::string(c.global) + ".html"));
        const size_t before = CConsole::Instance()->GetLines().size();
        luabind::object object = luabind::globals(L)[c.global];
        sm->CallMethod(object, c.method, 1);
        ASSERT_EQ(CConsole::Instance()->GetLines().size(), before + 1) << "one report";
        EXPECT_EQ(CConsole::Instance()->GetLines().back(), c.report);
        std::string log = ReadFile(dir.file(std::string(c.global) + ".html"));
        EXPECT_NE(log.find("<strong>Lua error:</strong> " + c.report), std::string::npos) << log;
        EXPECT_EQ(log.find("stack"), std::string::npos) << "no traceback without a script running\n" << log;
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
    sm->RunString("lamp, shade, hidden, bare, toggle, plain, record = nil");
}

}  // namespace

namespace {

// What a native function called from a script method does to call a method in its turn.
void CallInner(const luabind::object& inner, int value) { CScriptManager::Instance()->CallMethod(inner, "Take", value); }

// A method call made while another runs (a script's method calls the program, which calls
// a method again) runs, reports its own error with the traceback of where it happened, and
// hands nothing to the outer call, which goes on; the stack is left as it was found.
TEST_F(ScriptTest, AMethodCalledFromInsideAMethodCallRunsAndReportsItsOwnError) {
    CScriptManager* sm = CScriptManager::Instance();
    luabind::module(sm->GetState())[luabind::def("CallInner", &CallInner)];
    sm->RunString("Outer = {} Outer.__index = Outer\n"
                  "function Outer:Run(inner) CallInner(inner, 5) self.after = 'went on' end\n"
                  "Inner = {} Inner.__index = Inner\n"
                  "function Inner:Take(v)\n"
                  "  taken = v\n"
                  "  error('inner failed')\n"
                  "end\n"
                  "outer = setmetatable({}, Outer) inner = setmetatable({}, Inner)");
    lua_State* L = sm->GetState();
    luabind::object outer = luabind::globals(L)["outer"];
    luabind::object inner = luabind::globals(L)["inner"];
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        sm->RunString("taken = nil outer.after = nil");
        sm->CallMethod(outer, "Run", inner);
        EXPECT_EQ(Global("taken"), "5");
        sm->RunString("after = outer.after");
        EXPECT_EQ(Global("after"), "went on");
        ASSERT_EQ(CConsole::Instance()->GetLines().size(), static_cast<size_t>(round + 1));
        EXPECT_NE(CConsole::Instance()->GetLines().back().find(":6: inner failed"), std::string::npos)
            << CConsole::Instance()->GetLines().back();
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
    std::string log = Log();
    EXPECT_NE(log.find("<strong>stack traceback:</strong>"), std::string::npos) << log;
    EXPECT_NE(log.find(":2: in function"), std::string::npos) << "the outer method's level\n" << log;
    sm->RunString("outer, inner, Outer, Inner = nil");
}

}  // namespace

namespace {

// A lookup that fails in Lua itself (a loop of __index tables) and a value that cannot be
// called are reported as a missing method is: the method, what stood there, the class and
// its file, and no line of the program's own way into the script, whatever the number of
// arguments and whether a script called the program.
TEST_F(ScriptTest, AFailedLookupOrAValueThatCannotBeCalledNamesTheMethodAndTheClass) {
    CScriptManager* sm = CScriptManager::Instance();
    const std::string file = dir.file("failing.lua");
    testing_support::WriteFile(file,
                               "Counter = {} Counter.__index = Counter\n"
                               "Counter.Set = 5\n"
                               "function Counter:Other() end\n"
                               "counter = setmetatable({}, Counter)\n"
                               "Ring = {} Ring.__index = Ring setmetatable(Ring, Ring)\n"
                               "function Ring:Other() end\n"
                               "ring = setmetatable({}, Ring)\n"
                               "Crate = {} Crate.__index = Crate\n"
                               "function Crate:Other() end\n"
                               "crate = setmetatable({ Set = {} }, Crate)\n");
    sm->RunFile(file);
    lua_State* L = sm->GetState();
    lua_register(L, "CallSetFromNative", [](lua_State* L) -> int {
        CScriptManager::Instance()->CallMethod(luabind::object(luabind::from_stack(L, 1)), "Set", 1);
        return 0;
    });
    struct Case {
        const char* global;
        std::string report;
    };
    const Case cases[] = {
        {"counter", "attempt to call method 'Set' (a number value) on an object of class 'Counter' (" + file + ")"},
        {"ring", "attempt to look up method 'Set' on an object of class 'Ring' (" + file + "): loop in gettable"},
        {"crate", "attempt to call method 'Set' (a table value) on an object of class 'Crate' (" + file + ")"},
    };
    for (const Case& c : cases) {
        luabind::object object = luabind::globals(L)[c.global];
        for (const char* way : {"one argument", "eight arguments", "from a script"}) {
            SCOPED_TRACE(std::string(c.global) + ", " + way);
            const std::string log = dir.file(std::string(c.global) + " " + way + ".html");
            CGameLog::Instance()->SetFile(log);
            const size_t before = CConsole::Instance()->GetLines().size();
            if (way[0] == 'o') sm->CallMethod(object, "Set", 1);
            else if (way[0] == 'e') sm->CallMethod(object, "Set", 1, 2, 3, 4, 5, 6, 7, 8);
            else sm->RunString(std::string("CallSetFromNative(") + c.global + ") After = 'went on'");
            ASSERT_EQ(CConsole::Instance()->GetLines().size(), before + 1) << "one report";
            EXPECT_EQ(CConsole::Instance()->GetLines().back(), c.report);
            const std::string row = ReadFile(log);
            EXPECT_NE(row.find("<strong>Lua error:</strong> " + c.report), std::string::npos) << row;
            EXPECT_EQ(row.find("method call"), std::string::npos) << row;
            EXPECT_EQ(sm->GetStackSize(), 0);
        }
        EXPECT_EQ(Global("After"), "went on");
    }
    sm->RunString("counter, ring, crate, Counter, Ring, Crate, After = nil");
}

// Lua's memory handed out while the counter is on, in bytes.
struct CountedLua {
    lua_Alloc allocate;
    void* data;
    size_t grown = 0;
    static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
        CountedLua* c = static_cast<CountedLua*>(ud);
        if (nsize > (ptr ? osize : 0)) c->grown += nsize - (ptr ? osize : 0);
        return c->allocate(c->data, ptr, osize, nsize);
    }
};

// A script can raise a text of any size. The report keeps its start, with the note of its
// length, and the traceback after it; and it works on the kept part only, so that a huge
// error costs what one of a little over the kept size costs.
// The "N more times" counts of the rows for repeats.
uint64_t RepeatsCounted(const std::string& log) {
    uint64_t counted = 0;
    const std::string mark = "the same error came ";
    for (size_t pos = log.find(mark); pos != std::string::npos; pos = log.find(mark, pos + 1))
        counted += std::stoull(log.substr(pos + mark.size(), 20));
    return counted;
}

TEST_F(ScriptTest, AnErrorRaisedEveryFrameIsReportedOnceAndCountedNowAndThen) {
    CScriptManager* sm = CScriptManager::Instance();
    testing_support::FakeClock clock;
    sm->RunString("function Update() error(FrameError) end\nfunction Other() error('something else') end");
    struct Case {
        const char* name;
        size_t bytes;  // of the error raised every frame
    };
    for (const Case& c : {Case{"short", 20}, Case{"1 MB", 1u << 20}}) {
        SCOPED_TRACE(c.name);
        sm->ForgetRepeatedErrors();
        const std::string file = std::string(c.name) + ".html";
        CGameLog::Instance()->SetFile(dir.file(file));
        const size_t opened = Log(file).size();
        CConsole::Instance()->Clear();
        {
            lua_State* L = sm->GetState();
            const std::string text(c.bytes, 'e');
            lua_pushlstring(L, text.data(), text.size());
            lua_setglobal(L, "FrameError");
        }
        // 80 seconds at 60 frames a second.
        constexpr int kFrames = 5000;
        for (int frame = 0; frame < kFrames; ++frame) {
            sm->CallFunction("Update");
            clock.Advance(16);
        }
        EXPECT_EQ(CConsole::Instance()->GetLines().size(), 1u) << "the console shows it once";
        std::string log = Log(file);
        EXPECT_EQ(Count(log, "<strong>stack traceback:</strong>"), 1u) << "one whole report";
        EXPECT_EQ(Count(log, "the same error came "), 2u) << "a row at the first repeat and one a minute later";
        EXPECT_LT(log.size() - opened, 2 * std::min<size_t>(c.bytes, 64 * 1024) + 8192);

        // When it has stopped, the next report first says how many repeats followed that row.
        clock.Advance(6000);
        sm->CallFunction("Other");
        log = Log(file);
        EXPECT_EQ(RepeatsCounted(log), uint64_t(kFrames - 1));
        EXPECT_LT(log.rfind("the same error came "), log.find("something else"));
        EXPECT_EQ(CConsole::Instance()->GetLines().size(), 2u);

        // After a quiet while, the same error is reported whole again.
        sm->CallFunction("Update");
        EXPECT_EQ(CConsole::Instance()->GetLines().size(), 3u);
        EXPECT_EQ(Count(Log(file), "<strong>stack traceback:</strong>"), 3u);
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
}

TEST_F(ScriptTest, AHugeErrorIsReportedFromItsKeptPartAlone) {
    CScriptManager* sm = CScriptManager::Instance();
    lua_State* L = sm->GetState();
    sm->RunString("function Raise() error(Raised, 0) end");
    const size_t sizes[] = {64 * 1024, 100u << 20};
    size_t grown[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sizes[i]);
        {
            const std::string text(sizes[i], 'x');
            lua_pushlstring(L, text.data(), text.size());
            lua_setglobal(L, "Raised");
        }
        const std::string log = dir.file("huge" + std::to_string(i) + ".html");
        CGameLog::Instance()->SetFile(log);
        CountedLua counted;
        counted.allocate = lua_getallocf(L, &counted.data);
        lua_setallocf(L, &CountedLua::Allocate, &counted);
        sm->CallFunction("Raise");
        lua_setallocf(L, counted.allocate, counted.data);
        grown[i] = counted.grown;
        sm->RunString("Raised = nil");
        lua_gc(L, LUA_GCCOLLECT, 0);

        const std::string note = " [... cut, " + std::to_string(sizes[i]) + " bytes in all]";
        const std::string line = CConsole::Instance()->GetLines().back();
        EXPECT_LE(line.size(), 64u * 1024);
        EXPECT_EQ(line.compare(0, 1000, std::string(1000, 'x')), 0);
        EXPECT_NE(line.find(note), std::string::npos) << line.substr(line.size() - 80);
        std::string row = ReadFile(log);
        row.erase(std::remove(row.begin(), row.end(), '\r'), row.end());
        EXPECT_NE(row.find(note + "<br />\n<strong>stack traceback:</strong><br />\n"), std::string::npos)
            << "the traceback follows the kept part";
        EXPECT_NE(row.find("in function 'error'<br />\n"), std::string::npos) << row.substr(row.size() - 400);
        EXPECT_EQ(sm->GetStackSize(), 0);
    }
    EXPECT_LT(grown[0], 1u << 20);
    EXPECT_LT(grown[1], grown[0] + 1024) << "the huge error's report takes no more than the small one's";
}

}  // namespace
