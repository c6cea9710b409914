// The game's global script API: delayed calls on running and paused timers, the
// function "Timer" beside the class "Timer", the functions and classes as scripts
// call them, and music times by the track's own rate.
#include <filesystem>
#include <luabind/luabind.hpp>

#include "Tarrock/Effectors/AnimationEffectorEx.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "framework/Audio/AudioManager.h"
#include "game_fixture.h"
#include "platform/helpers/oakParticleSystem.h"
#include "support/fake_audio.h"
#include "support/fresh_process.h"

using game_tests::GameTest;
using testing_support::ReadFile;
using testing_support::RecordingAudio;
using testing_support::WriteFile;

namespace {

// Each test gets a fresh game manager and a Lua table calls that the script function Mark appends
// 'Mark' to, so Calls() reads back the order in which delayed calls fired.
class ScriptApiTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gm = NewManager();
        // The Lua state belongs to the script manager's single instance and outlives each test, so
        // calls and Mark are set anew here and every test starts with an empty record.
        Run("calls = {}\n"
            "function Mark() calls[#calls + 1] = 'Mark' end\n");
    }
    void TearDown() override {
        // Tests point t, ps and info at stack or deleted objects; the globals are dropped and a
        // full collection is run so their userdata are gone before the manager and the base
        // fixture are torn down.
        Run("t = nil ps = nil info = nil");
        lua_gc(L(), LUA_GCCOLLECT, 0);
        gm.reset();
        GameTest::TearDown();
    }
    static lua_State* L() { return Tarrock::CScriptManager::Instance()->GetState(); }
    static void Run(const std::string& code) { Tarrock::CScriptManager::Instance()->RunString(code); }
    // The value of a Lua expression as tostring gives it.
    static std::string Eval(const std::string& expression) {
        // The result goes through the global __r because RunString hands back no value; tostring
        // turns nil, booleans and numbers into text, e.g. nil gives "nil".
        Run("__r = tostring(" + expression + ")");
        luabind::object r = luabind::globals(L())["__r"];
        // "<no value>" is returned when __r holds no string, so the cast never throws here.
        return luabind::type(r) == LUA_TSTRING ? luabind::object_cast<std::string>(r) : "<no value>";
    }
    // The error message of a chunk run under pcall; "" when it raised none.
    static std::string ErrorOf(const std::string& code) {
        // The code becomes a function body, so it may hold statements and locals; on success __e
        // is '', otherwise the raised error as text.
        Run("local ok, e = pcall(function() " + code + " end) __e = ok and '' or tostring(e)");
        return luabind::object_cast<std::string>(luabind::globals(L())["__e"]);
    }
    // An empty calls gives "", two entries give "code,Mark".
    static std::string Calls() { return Eval("table.concat(calls, ',')"); }

    // Tests reset it to check the script errors raised without a manager.
    std::unique_ptr<CGameManager> gm;
};

TEST_F(ScriptApiTest, DelayedCallsOnAGivenTimer) {
    // A stack timer: TearDown clears t so nothing in Lua refers to it afterwards.
    Tarrock::Timer timer;
    luabind::globals(L())["t"] = &timer;
    Run("Timer('Mark', 1.5, t)\n"
        "TimerDoString('calls[#calls + 1] = \"code\"', 0.5, t)\n");
    // Both delayed calls land as actions on the given timer.
    EXPECT_EQ(timer.GetActionCount(), 2u);
    // The update that uses up a delay only counts it down; the next one makes the call.
    timer.Update(1.0f);
    EXPECT_EQ(Calls(), "");
    // After 1.0 s the 0.5 s delay is spent but fires only now; Mark had 1.5 - 1.0 = 0.5 s left,
    // which this 0.6 s update uses up, so Mark fires on the update after it.
    timer.Update(0.6f);
    EXPECT_EQ(Calls(), "code");
    timer.Update(0.1f);
    EXPECT_EQ(Calls(), "code,Mark");
    // Two long updates after both fired add nothing, and the count of 0 shows a fired action is
    // removed.
    timer.Update(5.0f);
    timer.Update(5.0f);
    EXPECT_EQ(Calls(), "code,Mark") << "one call each";
    EXPECT_EQ(timer.GetActionCount(), 0u);
}

// Without a timer, a delayed call goes to the current screen's, which waits while paused.
TEST_F(ScriptApiTest, DelayedCallsOnTheCurrentScreensTimer) {
    Tarrock::CScreenEx screen("menu");
    // The screen is cleared from script first, then set from C++ to the stack screen, and the
    // check shows scripts see that screen.
    Run("GM:SetCurrentScreen(nil)");
    gm->SetCurrentScreen(&screen);
    EXPECT_EQ(Eval("GM:GetCurrentScreen() ~= nil"), "true");
    // A nil timer argument sends both calls to the current screen's timer, as the count of 2
    // confirms.
    Run("Timer('Mark', 1.5, nil) TimerDoString('calls[#calls + 1] = \"code\"', 1.5, nil)");
    EXPECT_EQ(screen.GetTimer().GetActionCount(), 2u);
    screen.GetTimer().SetPaused(true);
    // Two paused seconds count nothing down: after unpausing, the same 1.0, 0.6 and 0.1 steps a
    // running timer needs are still required, and both 1.5 s calls fire on the last one in the
    // order they were set.
    screen.Update(1.0f);
    screen.Update(1.0f);
    EXPECT_EQ(Calls(), "") << "paused";
    screen.GetTimer().SetPaused(false);
    screen.Update(1.0f);
    EXPECT_EQ(Calls(), "");
    screen.Update(0.6f);
    screen.Update(0.1f);
    EXPECT_EQ(Calls(), "Mark,code");
    // The manager must not keep the stack screen past this scope.
    gm->SetCurrentScreen(nullptr);
}

TEST_F(ScriptApiTest, GameTimerCallsWaitWhileItIsPaused) {
    Run("GTimerDoString('Mark()', 1.0)\n"
        "GTimerPause()\n"
        "paused = GTimerPaused()\n");
    EXPECT_EQ(Eval("paused"), "true");
    // Five seconds of paused updates leave the 1.0 s call waiting.
    gm->UpdateGameTimer(5.0f);
    EXPECT_EQ(Calls(), "");
    Run("GTimerContinue()");
    EXPECT_EQ(Eval("GTimerPaused()"), "false");
    // 0.5 s leaves 0.5 s; 0.6 s uses it up without firing; the call fires on the following 0.1 s
    // update.
    gm->UpdateGameTimer(0.5f);
    gm->UpdateGameTimer(0.6f);
    EXPECT_EQ(Calls(), "");
    gm->UpdateGameTimer(0.1f);
    EXPECT_EQ(Calls(), "Mark");

    // GTimerClear drops the pending call, so two 2 s updates add no second Mark.
    Run("GTimerDoString('Mark()', 1.0) GTimerClear()");
    gm->UpdateGameTimer(2.0f);
    gm->UpdateGameTimer(2.0f);
    EXPECT_EQ(Calls(), "Mark") << "cleared";
}

TEST_F(ScriptApiTest, DelayedCallsWithoutATimerOrScreenAndBadArgumentsAreScriptErrors) {
    // The fixture's manager has no current screen, so a nil timer has nowhere to go.
    EXPECT_NE(ErrorOf("Timer('Mark', 1, nil)").find("no current screen"), std::string::npos);
    EXPECT_NE(ErrorOf("TimerDoString('Mark()', 1, nil)").find("no current screen"), std::string::npos);
    // A delay that is not a number is an error, whatever its text.
    EXPECT_NE(ErrorOf("Timer('Mark', 'soon', nil)"), "");
    // The timer is deleted while Lua still holds it; the binding then reports the object as
    // destroyed.
    Tarrock::Timer* timer = new Tarrock::Timer();
    luabind::globals(L())["t"] = timer;
    delete timer;
    EXPECT_NE(ErrorOf("Timer('Mark', 1, t)").find("destroyed"), std::string::npos);
    // With the manager gone, game-timer calls raise an error naming its absence.
    gm.reset();
    EXPECT_NE(ErrorOf("GTimerDoString('Mark()', 1)").find("no game manager"), std::string::npos);
}

// The function took the global name; a timer object keeps every method of its class.
TEST_F(ScriptApiTest, TheFunctionTimerAndTheClassTimerBothWork) {
    // The global name Timer belongs to the function, while t is still a bound Timer object whose
    // methods, equality and tostring work.
    EXPECT_EQ(Eval("type(Timer)"), "function");
    Tarrock::Timer timer;
    luabind::globals(L())["t"] = &timer;
    // Two calls on the same timer are two actions, not one replacing the other; Clear then removes
    // both.
    Run("Timer('Mark', 1, t) Timer('Mark', 2, t)");
    EXPECT_EQ(timer.GetActionCount(), 2u);
    EXPECT_EQ(ErrorOf("t:Clear()"), "");
    EXPECT_EQ(timer.GetActionCount(), 0u);
    EXPECT_EQ(Eval("t == t"), "true");
    EXPECT_NE(Eval("tostring(t)").find("Timer"), std::string::npos);
}

TEST_F(ScriptApiTest, FunctionsAndClassesTable) {
    // dir comes from the base fixture; the folder holds a.txt, b.png and an empty sub folder, and
    // ParseDirectory lists two entries, the second named b.
    const std::string folder = dir.path() + "files";
    std::filesystem::create_directories(folder + "/sub");
    WriteFile(folder + "/a.txt", "a");
    WriteFile(folder + "/b.png", "b");
    Run("folder = '" + folder + "'");
    // Players are listed in the order added, so get(1) is Bob and both counts are 2.
    ASSERT_TRUE(gm->AddPlayer("Ann"));
    ASSERT_TRUE(gm->AddPlayer("Bob"));

    struct Case {
        const char* expression;
        const char* value;
    };
    // Every value is as tostring writes it: erase(1) on x,y,z leaves x,z, giving "xz2"; Rotate
    // turns the vector itself, so (1,0) by pi ends near (-1,0); a missing string key comes back
    // with a marker before its name.
    const Case cases[] = {
        {"ExtractFileExtention('data/Font/main.fnt')", "fnt"},
        {"ExtractFileName('data/Font/main.fnt')", "main"},
        {"ExtractFilePath('data/Font/main.fnt')", "data/Font"},
        {"ExtractFileExtention('archive.tar.gz')", "gz"},
        {"IsFileExists(folder .. '/a.txt')", "true"},
        {"IsFileExists(folder .. '/none')", "false"},
        {"IsDirectory(folder .. '/sub')", "true"},
        {"IsDirectory(folder .. '/a.txt')", "false"},
        {"ParseDirectory(folder):size()", "2"},
        {"ExtractFileName(ParseDirectory(folder):get(1))", "b"},
        {"ParseDirectory(folder .. '/none'):size()", "0"},
        {"(function() local v = vector_string() v:push_back('x') v:push_back('y') v:push_back('z') v:erase(1) "
         "return v:get(0) .. v:get(1) .. v:size() end)()",
         "xz2"},
        {"(function() local v = vector_string() v:push_back('x') v:clear() return v:size() end)()", "0"},
        {"Vector(3, 4):Length()", "5"},
        {"(-Vector(1, 2)).y", "-2"},
        {"(Vector(1, 2) + Vector(3, 4)).y", "6"},
        {"(Vector(1, 2) - Vector(3, 5)).y", "-3"},
        {"(Vector(1, 2) * 3).x", "3"},
        {"(Vector(2, 4) / 2).y", "2"},
        {"Vector(1, 2) == Vector(1, 2)", "true"},
        {"Vector(1, 2) == Vector(1, 3)", "false"},
        {"(function() local v = Vector(1, 0) return rawequal(v:Rotate(math.pi), v) and math.floor(v.x + 0.5) end)()",
         "-1"},
        {"Vector(0, 1):Angle(nil) > 1.5", "true"},
        {"Vector().x", "0"},
        {"Rect(1, 2, 3, 4).x2", "3"},
        {"(function() local r = Rect() r.y2 = 7 return r.y2 end)()", "7"},
        {"IsBuildForCustomerMode()", "true"},
        {"IsDebugMode()", "false"},
        {"GM:IsSurveyMode()", "false"},
        {"GM:IsInternalBuild()", "false"},
        {"GetGameManager() == GM", "true"},
        {"GM:GetProfilesCount()", "2"},
        {"GM:GetPlayers():size()", "2"},
        {"GM:GetPlayers():get(1).name", "Bob"},
        {"GM:GetPlayer('Ann').name", "Ann"},
        {"GM:GetPlayer('Nobody')", "nil"},
        {"GM:AddPlayer('../x')", "false"},
        {"(function() GM.last_players_load_result_ = 'x' return GM.last_players_load_result_ end)()", "x"},
        {"GetEngine():GetCursor()", "Cursor"},
        {"(function() GetEngine():SetCursor('Hand') return GetEngine():GetCursor() end)()", "Hand"},
        {"GetCurrentMusicTrackDuration()", "0"},
        {"GetCurrentMusicTrackPosition()", "0"},
        {"GetCurrentMusicTrackName()", ""},
        {"PreCacheTexture('picture.bmp')", "false"},
        {"GetString('NO_SUCH_KEY')", "$ NO STRING $NO_SUCH_KEY"},
        {"GetRandomFloat(2, 2)", "2"},
        {"Input_KeyDown(65)", "false"},
        {"Input_GetKeyState(65)", "false"},
        {"Input_GetKey()", "0"},
        {"type(GetMousePos().x)", "number"},
        {"MAIN_FONT", "data/Font/main.fnt"},
        {"COMPLETE_QUEST", "CompleteMainQuest"},
        {"COLLECTORS_EDITION_OPENED", "CollectorsEditionOpened"},
    };
    // A failing case is tagged with its expression.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;

    // Indices outside the vectors and a player name that cannot be a file name.
    const char* errors[] = {
        "GM:GetPlayers():get(2)",
        "GM:GetPlayers():get(-1)",
        "vector_string():get(0)",
        "vector_string():erase(0)",
        "GM:GetPlayer('Ann').name = 'a/b'",
    };
    // Indices are zero-based, so get(2) is past two players and get(-1) is below the first; each
    // code must raise.
    for (const char* code : errors) EXPECT_NE(ErrorOf(code), "") << code;
    // The rejected rename left the player's name unchanged.
    EXPECT_EQ(gm->GetPlayer("Ann")->name, "Ann");
}

// The card list is kept for the whole run, so this is about the first calls of a process:
// a missing folder is the script's error and keeps nothing; the list is then the first
// existing folder's, whatever a later call asks for.
TEST_F(ScriptApiTest, TheCardListIsTheFirstExistingFoldersForTheWholeRun) {
    if (testing_support::RanInAFreshProcess()) return;
    const std::string folder = dir.path() + "files";
    std::filesystem::create_directories(folder + "/sub");
    WriteFile(folder + "/a.txt", "a");
    WriteFile(folder + "/b.png", "b");
    Run("folder = '" + folder + "'");
    // A missing folder raises and keeps nothing, so the next call can still take folder.
    EXPECT_NE(ErrorOf("ParseCardsDirectory(folder .. '/none')"), "");
    EXPECT_EQ(Eval("ParseCardsDirectory(folder):size()"), "2");
    // The empty sub folder reports 2, the list kept from folder.
    EXPECT_EQ(Eval("ParseCardsDirectory(folder .. '/sub'):size()"), "2");
}

// GameInit.lua runs with GM set and before the other globals; its errors stop nothing.
TEST_F(ScriptApiTest, GameInitRunsBetweenGMAndTheOtherGlobals) {
    // The manager is dropped so a new one can be built reading GameInit.lua from dir.
    gm.reset();
    // Cleared so the test can tell whether these globals are set before or after GameInit.lua
    // runs.
    Run("COLLECTORS_EDITION_OPENED = nil MAIN_FONT = nil");
    std::filesystem::create_directories(dir.file("data/Scripts"));
    WriteFile(dir.file("data/Scripts/GameInit.lua"),
              "seen = tostring(COLLECTORS_EDITION_OPENED) .. ',' .. tostring(GM ~= nil)\n"
              "error('GameInit fails here')\n");
    const auto cwd = std::filesystem::current_path();
    // The working directory is switched to dir only while the manager is built, so
    // data/Scripts/GameInit.lua is found there, and restored at once.
    std::filesystem::current_path(dir.path());
    gm = NewManager();
    std::filesystem::current_path(cwd);
    // "nil,true": GM was already set when GameInit.lua ran, COLLECTORS_EDITION_OPENED not yet.
    EXPECT_EQ(Eval("seen"), "nil,true");
    EXPECT_EQ(Eval("COLLECTORS_EDITION_OPENED"), "CollectorsEditionOpened");
    EXPECT_EQ(Eval("MAIN_FONT"), "data/Font/main.fnt");
    EXPECT_EQ(Eval("GM == GetGameManager()"), "true");
    // The error raised in GameInit.lua went to the log, and the globals after it were still set.
    EXPECT_NE(ReadFile(dir.file("Log.html")).find("GameInit fails here"), std::string::npos);
}

TEST_F(ScriptApiTest, ScriptHelpersTable) {
    const std::string tools = dir.path() + "tools/";
    std::filesystem::create_directories(tools + "Hammer");
    std::filesystem::create_directories(tools + "Rope");
    // A tool needs both an InvIcon and a WndIcon picture in its folder, so only Hammer counts.
    WriteFile(tools + "Hammer/Hammer_InvIcon.png", "x");
    WriteFile(tools + "Hammer/Hammer_WndIcon.png", "x");
    WriteFile(tools + "Rope/Rope_InvIcon.png", "x");  // no window icon: not a tool
    Run("tools = '" + tools + "'");
    // A stack effector; its global is cleared at the end of the test before it goes out of scope.
    Tarrock::CAnimationEffectorEx effector;
    luabind::globals(L())["effector"] = &effector;

    // "4ac|" reads as four pieces, the first 'a', the third 'c', the fourth empty after the
    // trailing space; an empty string splits into one empty piece.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"(function() local v = ExplodeString(' ', '  a b  c ') return v:size() .. v:get(0) .. v:get(2) .. '|' .. "
         "v:get(3) end)()",
         "4ac|"},
        {"ExplodeString(',', ''):size()", "1"},
        {"ParseToolsDirectory(tools):size()", "1"},
        {"ParseToolsDirectory(tools):get(0).toolName", "Hammer"},
        {"ExtractFileName(ParseToolsDirectory(tools):get(0).toolWindowPath)", "Hammer_WndIcon"},
        {"ParseToolsDirectory(tools, 'InvIcon', 'WndIcon'):size()", "1"},
        // "get" hands out a copy: changing it leaves the scan as it was.
        {"(function() local t = ParseToolsDirectory(tools):get(0) t.toolName = 'x' "
         "return ParseToolsDirectory(tools):get(0).toolName end)()",
         "Hammer"},
        {"(function() local t = ParseToolsDirectory(tools):get(0) t.toolInvPath = 'p' return t.toolInvPath end)()",
         "p"},
        {"MakePositionKeysBySpline(effector, Vector(0, 0), Vector(0, 10), Vector(10, 10), Vector(10, 0), 4, 2, 1)",
         "true"},
        {"MakePositionKeysBySpline(effector, Vector(), Vector(), Vector(), Vector(), 0, 2, 1)", "true"},
        {"type(SpriteEntity)", "userdata"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    // After both spline calls, channel 1 holds 5 keys.
    ASSERT_NE(effector.GetChannel(1), nullptr);
    EXPECT_EQ(effector.GetChannel(1)->keys.size(), 5u);
    // With one tool, index 1 is out of range.
    EXPECT_NE(ErrorOf("ParseToolsDirectory(tools):get(1)"), "");
    EXPECT_NE(ErrorOf("ExplodeString(nil, 'a')"), "");
    Run("effector = nil");
}

TEST_F(ScriptApiTest, LogRowsCarryScriptTextsAsText) {
    Run("Log('a <b> & c') LogInt(42) LogFloat(0.7)");
    const std::string log = ReadFile(dir.file("Log.html"));
    // Script text is escaped for the HTML log: '<', '>' and '&' become entities.
    EXPECT_NE(log.find("Lua: a &lt;b&gt; &amp; c"), std::string::npos);
    EXPECT_NE(log.find("Lua: 42"), std::string::npos);
    // LogFloat(0.7) logs 0.699999988, the float nearest 0.7 written to nine significant digits.
    EXPECT_NE(log.find("Lua: 0.699999988"), std::string::npos);
}

// The player list a script keeps ends with its manager.
TEST_F(ScriptApiTest, APlayersListKeptPastItsManagerIsAScriptError) {
    ASSERT_TRUE(gm->AddPlayer("Ann"));
    // players and ann keep userdata into the manager's player list.
    Run("players = GM:GetPlayers() ann = GM:GetPlayer('Ann')");
    // Once the manager goes, both handles raise "destroyed" errors.
    gm.reset();
    EXPECT_NE(ErrorOf("players:size()").find("destroyed"), std::string::npos);
    EXPECT_NE(ErrorOf("local n = ann.name").find("destroyed"), std::string::npos);
    Run("players = nil ann = nil");
}

TEST_F(ScriptApiTest, ParticleSystemAndItsDescription) {
    // Value-initialised, so only fDirection is set; ps keeps its own copy, still 0.25 after
    // other's is changed.
    oakParticleSystemInfo description{};
    description.fDirection = 0.25f;
    // On the heap so it can be deleted while Lua still holds ps.
    auto* ps = new oakParticleSystem(&description, nullptr);
    oakParticleSystem other(&description, nullptr);
    other.info.fDirection = 2.0f;
    luabind::globals(L())["ps"] = ps;
    luabind::globals(L())["other"] = &other;
    EXPECT_EQ(Eval("ps.info.fDirection"), "0.25");
    // A field written from Lua reaches the C++ object directly.
    Run("ps.info.fDirection = 1.5");
    EXPECT_FLOAT_EQ(ps->info.fDirection, 1.5f);
    // A whole description from another system: its values, the system's own sprite.
    oakSprite* own = reinterpret_cast<oakSprite*>(ps);  // any address: never drawn here
    ps->info.sprite = own;
    other.info.sprite = nullptr;
    // The whole-info assignment takes other's fDirection but keeps ps's own sprite, not other's
    // null one.
    Run("ps.info = other.info");
    EXPECT_FLOAT_EQ(ps->info.fDirection, 2.0f);
    EXPECT_EQ(ps->info.sprite, own);
    // The sprite is set back to null before Fire and Stop run, so those calls never see the
    // address set above.
    ps->info.sprite = nullptr;
    EXPECT_EQ(ErrorOf("ps:Fire() ps:Stop(true)"), "");
    EXPECT_EQ(Eval("tostring(ps):find('oakParticleSystem') ~= nil"), "true");

    // info keeps a handle to ps's description past the deletion; both it and ps then raise
    // "destroyed".
    Run("info = ps.info");
    delete ps;
    EXPECT_NE(ErrorOf("ps:Fire()").find("destroyed"), std::string::npos);
    EXPECT_NE(ErrorOf("local d = info.fDirection").find("destroyed"), std::string::npos);
    // other is a stack object; ps and info are cleared in TearDown.
    Run("other = nil");
}

TEST_F(ScriptApiTest, MusicTimesByTheTracksOwnRate) {
    // A music file of 10 s at 22,050 frames per second: times are by its own rate.
    auto* audio = new RecordingAudio(22050, 220500);
    audio->SetDevice(backend::audio::OpenDevice(nullptr, "global=false"));
    ASSERT_TRUE(audio->GetDevice());
    engine->mAudioManager = audio;  // the engine deletes it

    Run("loaded = LoadMusic('theme', 'theme.ogg') PlayMusic('theme', false)");
    EXPECT_EQ(Eval("loaded"), "true");
    EXPECT_EQ(Eval("IsMusicLoaded('theme')"), "true");
    EXPECT_EQ(Eval("GetCurrentMusicTrackName()"), "theme");
    // 220500 frames at 22050 per second is the 10 s the script sees.
    EXPECT_EQ(Eval("GetCurrentMusicTrackDuration()"), "10");
    // 2.5 s × 22050 = 55125 frames, and reading back divides by the same rate.
    Run("SetCurrentMusicTrackPosition(2.5)");
    ASSERT_NE(audio->last, nullptr);
    EXPECT_EQ(audio->last->position, 55125);
    EXPECT_EQ(Eval("GetCurrentMusicTrackPosition()"), "2.5");
    // Outside the stream: its nearer end.
    Run("SetCurrentMusicTrackPosition(-3)");
    // -3 s clamps to frame 0, 99 s to the last frame, 220500.
    EXPECT_EQ(audio->last->position, 0);
    Run("SetCurrentMusicTrackPosition(99)");
    EXPECT_EQ(audio->last->position, 220500);

    // A second load of a loaded name adds nothing; the end of a piece calls the function.
    EXPECT_EQ(Eval("LoadMusic('theme', 'other.ogg')"), "true");
    Run("PlayMusic('theme', false, 'Mark')");
    // Marking the recorded stream as stopped and updating makes the piece end, which calls Mark.
    audio->last->playing = false;
    audio->Update(0.1f);
    EXPECT_EQ(Calls(), "Mark");
    // With an object given, the named function is taken from it and called as a method; "true"
    // shows self was the listener.
    Run("listener = { OnEnd = function(self) calls[#calls + 1] = tostring(self == listener) end }\n"
        "PlayMusic('theme', false, 'OnEnd', listener)");
    audio->last->playing = false;
    audio->Update(0.1f);
    EXPECT_EQ(Calls(), "Mark,true") << "the method, with its object as self";
    // Stopping clears the current track, so name and duration fall back to "" and 0.
    Run("StopMusic('theme', false)");
    EXPECT_EQ(Eval("GetCurrentMusicTrackName()"), "");
    EXPECT_EQ(Eval("GetCurrentMusicTrackDuration()"), "0");
}

}  // namespace
