// Levels loaded through "load_level" in a small game folder whose inventory, panel and
// level scripts write down what runs: the building order, the console's loading time on
// a driven clock, the level as the current screen, and an error in "OnDefaultLoaded"
// handed back to the script that asked for the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
}

#include "Base/GameApp/GameApp.h"
#include "Base/GameManager/GameManager.h"
#include "Screens/Level/LevelScreen/LevelScreen.h"
#include "Screens/Level/PlayField/PlayField.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "framework/Entity/EntityManager.h"
#include "Tarrock/Console/Console.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "fonts/font_fixture.h"
#include "platform/strings/StringTable.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/scoped_core_files.h"
#include "support/scoped_scripts.h"
#include "support/scoped_singleton.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Points at the fixture's clock between SetUp and TearDown; while it is null, AdvanceClock does
// nothing, so a script that calls it outside a test moves no time.
testing_support::FakeClock* gClock = nullptr;

// "AdvanceClock"(ms) for the level scripts: loading takes as long as they say.
int AdvanceClock(lua_State* L) {
    // luaL_checkinteger raises a Lua error in the calling script when the argument is not a
    // number. Returning 0 gives the script no results.
    if (gClock) gClock->Advance(static_cast<std::uint32_t>(luaL_checkinteger(L, 1)));
    return 0;
}

// Relative to the game folder, which is the working directory during a test. The same string is
// the file written, the path passed to load_level and the name the play field is expected to
// carry.
const char kLevelFile[] = "data/Scripts/Levels/Cellar.lua";

// A sub-screen script whose object answers every method and notes that it was made and
// the focus calls it gets.
std::string SubScreen(const std::string& className, const std::string& word) {
    // Records "<word> script" when the file runs and "<word>" when the constructor runs. Every key
    // on the returned object yields a function, so any method call succeeds. Only the two focus
    // methods record, as "<word> OnDefaultLostFocus" and the like. SubScreen("CPanel", "panel")
    // thus adds "panel script" and then "panel".
    return "Record('" + word + " script')\n"
           "function " + className + "(screen)\n"
           "  Record('" + word + "')\n"
           "  return setmetatable({}, { __index = function(_, key)\n"
           "    if key == 'OnDefaultLostFocus' or key == 'OnDefaultGainFocus' then\n"
           "      return function() Record('" + word + " ' .. key) end\n"
           "    end\n"
           "    return function() end\n"
           "  end })\n"
           "end\n";
}

void MakeGame(const std::string& root) {
    namespace fs = std::filesystem;
    for (const char* dir : {"data/Scripts/Screens", "data/Scripts/Levels", "data/Resource", "data/text", "data/Font"})
        fs::create_directories(root + dir);
    testing_support::WriteFile(root + "data/Scripts/Constants.lua",
                               "calls = {}\nfunction Record(what) table.insert(calls, what) end\n");
    testing_support::WriteFile(root + "data/Scripts/GameInit.lua", "");
    testing_support::WriteFile(root + "data/Resource/main.res", "");
    testing_support::WriteFile(root + "data/text/Strings.txt", "");
    fonttest::WriteTestFont(root + "data/Font/", "main.fnt");
    fonttest::WriteTestFont(root + "data/Font/", "menu_font.fnt");
    testing_support::WriteFile(root + "data/Scripts/Screens/Inventory.lua", SubScreen("CInventory", "inventory"));
    testing_support::WriteFile(root + "data/Scripts/Screens/Panel.lua", SubScreen("CPanel", "panel"));
    // Tests steer this script through the globals LoadMs, FailConstructor, FailLoaded and
    // OnLevelDestroy. The constructor moves the fake clock by LoadMs before it may fail, so a
    // failing constructor still takes up loading time.
    testing_support::WriteFile(root + kLevelFile,
                               "Record('level script field=' .. tostring(play_field ~= nil))\n"
                               "CellarClass = {}\n"
                               "CellarClass.__index = CellarClass\n"
                               "function Cellar(screen)\n"
                               "  Record('object inventory=' .. tostring(screen:GetInventory() ~= nil)\n"
                               "         .. ' panel=' .. tostring(screen:GetPanel() ~= nil))\n"
                               "  AdvanceClock(LoadMs or 0)\n"
                               "  if FailConstructor then error('constructor failed') end\n"
                               "  return setmetatable({ screen = screen }, CellarClass)\n"
                               "end\n"
                               "function GetLevelResourcePath(name) Record('path ' .. name) return 'cellar' end\n"
                               "function CellarClass:OnDefaultLoaded()\n"
                               "  Record('loaded')\n"
                               "  if FailLoaded then error('loaded failed') end\n"
                               "end\n"
                               "function CellarClass:OnDefaultDestroy()\n"
                               "  if OnLevelDestroy then OnLevelDestroy(self) end\n"
                               "end\n");
}

class LevelScreenTest : public ::testing::Test {
protected:
    // The order matters. The log file and the game folder are set up before the application
    // exists. The working directory changes so relative script paths resolve. The app path and
    // save folder are set before Init reads them, and AdvanceClock is registered only after Init
    // succeeds.
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(save.path() + "data");
        testing_support::WriteFile(save.file("app.ini"), "[SYSTEM]\nWindowed=1\n");
        CGameLog::Instance()->SetFile(save.file("Log.html"));
        MakeGame(game.path());
        std::filesystem::current_path(game.path());
        app.reset(new GameApp());
        static_cast<OAK_Impl*>(app->mOak)->szAppPath = game.path();
        app->mSaveFolder = save.path();
        ASSERT_TRUE(app->Init());
        gClock = &clock;
        lua_register(Scripts()->GetState(), "AdvanceClock", &AdvanceClock);
        // Drops whatever the start-up scripts recorded, so each test sees only its own calls.
        Run("calls = {}");
    }
    void TearDown() override {
        // The application goes first, while the clock is still bound and the working directory
        // still points at the game folder.
        app.reset();
        gClock = nullptr;
        std::filesystem::current_path(previous);
    }

    static Tarrock::CScriptManager* Scripts() { return Tarrock::CScriptManager::Instance(); }
    static void Run(const std::string& chunk) { Scripts()->RunString(chunk); }
    // tostring turns any value into text, so nil reads "nil". If the expression fails,
    // luaL_dostring leaves the error message as the single stack value, and that message is
    // returned instead.
    static std::string Global(const std::string& expression) {
        lua_State* L = Scripts()->GetState();
        luaL_dostring(L, ("return tostring(" + expression + ")").c_str());
        std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    }
    // Null when there is no current screen or it is not a level screen.
    CLevelScreen* Current() const { return dynamic_cast<CLevelScreen*>(app->GetGameManager()->GetCurrentScreen()); }
    static bool ConsoleHas(const std::string& line) {
        for (const std::string& l : Tarrock::CConsole::Instance()->GetLines())
            if (l == line) return true;
        return false;
    }

    // Members are built in order and destroyed in reverse. The display and clock therefore outlive
    // the scoped guards, and those outlive app, which is declared last.
    testing_support::FakeDisplay display{testing_support::FakeDisplay::Make({{1024, 768}}, 1024, 768)};
    testing_support::FakeClock clock;
    TempDir game;
    TempDir save;
    // After the application: what it left in the core, the scripts, the log and the string table.
    testing_support::ScopedCoreFiles coreFiles;
    testing_support::ScopedScripts scripts;
    testing_support::ScopedFreshSingleton<StringTable> strings;
    std::filesystem::path previous;
    std::unique_ptr<GameApp> app;
};

TEST_F(LevelScreenTest, LoadLevelBuildsInOrderThenMakesTheLevelCurrentAndTellsItsObject) {
    // The level constructor advances the clock by 1500 ms, the only time that passes during the
    // load, so the console line below must read 1.5 seconds.
    Run("LoadMs = 1500 load_level('Cellar', '" + std::string(kLevelFile) + "')");

    // The inventory and then the panel are built before the level script runs. The play field
    // already exists when that script runs, the constructor sees both sub-screens, and the
    // resource path is asked for before OnDefaultLoaded.
    EXPECT_EQ(Global("table.concat(calls, ',')"),
              "inventory script,inventory,panel script,panel,level script field=true,"
              "object inventory=true panel=true,path Cellar,loaded");
    CLevelScreen* level = Current();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetName(), "Cellar");
    ASSERT_NE(level->GetPlayField(), nullptr);
    // The play field is named after the script path, not the level name.
    EXPECT_EQ(level->GetPlayField()->GetName(), kLevelFile);
    EXPECT_EQ(level->GetPlayField()->GetParent(), level);
    EXPECT_EQ(level->GetPanel()->GetParent(), level);
    EXPECT_EQ(level->GetInventory()->GetParent(), level);
    EXPECT_TRUE(level->GetLevelObject().is_valid());
    // The time comes from the core's clock, which only the level script moved.
    EXPECT_TRUE(ConsoleHas("Time loading '" + std::string(kLevelFile) + "':   1.5"));
}

// The loading time reads as people write it: to the millisecond, no binary fraction's tail.
TEST_F(LevelScreenTest, TheLoadingTimeIsWrittenToTheMillisecond) {
    Run("LoadMs = 43 load_level('Cellar', '" + std::string(kLevelFile) + "')");
    EXPECT_TRUE(ConsoleHas("Time loading '" + std::string(kLevelFile) + "':   0.043"));
    EXPECT_FALSE(ConsoleHas("0.0429"));
}

TEST_F(LevelScreenTest, ScriptErrorsLeaveTheLevelCurrentAndOnlyALoadedErrorReachesTheCaller) {
    struct Case {
        const char* flag;
        const char* expected;
    };
    // Only an error in OnDefaultLoaded makes pcall fail; a failing constructor still lets
    // load_level return normally.
    const Case cases[] = {
        // No level object: nothing is called on it, the level is still built and current.
        {"FailConstructor", "ok=true"},
        {"FailLoaded", "ok=false err=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        // The flags are globals in the one Lua state shared across iterations, so both are cleared
        // before one is set. Each pass loads a new Cellar over the previous one.
        Run("calls = {} FailConstructor = nil FailLoaded = nil " + std::string(c.flag) + " = true");
        Run("local ok, err = pcall(load_level, 'Cellar', '" + std::string(kLevelFile) + "')\n"
            "result = 'ok=' .. tostring(ok)\n"
            "if not ok then result = result .. ' err=' .. tostring(string.find(tostring(err), 'loaded failed') ~= nil) end");
        EXPECT_EQ(Global("result"), c.expected);
        CLevelScreen* level = Current();
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetName(), "Cellar");
        // A failed constructor leaves a nil level object, so a valid non-nil object is expected
        // only in the FailLoaded case.
        EXPECT_EQ(level->GetLevelObject().is_valid() && luabind::type(level->GetLevelObject()) != LUA_TNIL,
                  std::string(c.flag) == "FailLoaded");
        // The resource path is asked for even when the constructor failed.
        EXPECT_NE(Global("table.concat(calls, ',')").find("path Cellar"), std::string::npos);
    }
}

TEST_F(LevelScreenTest, ButtonEnterAndLeaveReachTheLevelObjectOnlyWhenItHasThem) {
    Run("load_level('Cellar', '" + std::string(kLevelFile) + "')");
    CLevelScreen* level = Current();
    ASSERT_NE(level, nullptr);
    // A baseline line count: a missing optional handler must add no console line.
    const size_t lines = Tarrock::CConsole::Instance()->GetLines().size();
    level->ButtonMouseEnter("door");
    level->ButtonMouseLeave("door");
    // Not having them is no error.
    EXPECT_EQ(Tarrock::CConsole::Instance()->GetLines().size(), lines);

    // The level object's metatable is CellarClass, so methods added to the class after loading
    // reach the existing object.
    Run("calls = {}\n"
        "function CellarClass:OnButtonEnter(name) Record('enter ' .. name) end\n"
        "function CellarClass:OnButtonLeave(name) Record('leave ' .. name) end");
    level->ButtonMouseEnter("door");
    level->ButtonMouseLeave("door");
    EXPECT_EQ(Global("table.concat(calls, ',')"), "enter door,leave door");
}

TEST_F(LevelScreenTest, FocusReachesOnlyTheSubScreensStillAliveAndGainingSendsThemNothing) {
    Run("load_level('Cellar', '" + std::string(kLevelFile) + "')");
    CLevelScreen* level = Current();
    ASSERT_NE(level, nullptr);

    Run("calls = {}");
    // Losing focus reaches the panel before the inventory, the reverse of the building order.
    // OnActivate adds no record, which is the "gaining sends them nothing" half of this test.
    level->OnDeactivate();
    level->OnActivate();
    EXPECT_EQ(Global("table.concat(calls, ',')"), "panel OnDefaultLostFocus,inventory OnDefaultLostFocus");

    // A script may end the panel ahead of its level.
    // The first update admits the new entities, the second frees the destroyed one.
    app->mEntityManager->Update(0.0f);
    level->GetPanel()->Destroy();
    app->mEntityManager->Update(0.0f);
    // Once the entity manager has freed the panel, the level no longer hands it out.
    EXPECT_EQ(level->GetPanel(), nullptr);
    EXPECT_NE(level->GetInventory(), nullptr);
    Run("calls = {}");
    level->OnDeactivate();
    level->OnActivate();
    EXPECT_EQ(Global("table.concat(calls, ',')"), "inventory OnDefaultLostFocus");
}

// A callback the level's class lacks is reported once, by the method the program looked
// for, the class the level object has and the level's script file, without an empty
// traceback; the level goes on.
TEST_F(LevelScreenTest, ACallbackTheLevelLacksIsReportedOnceWithItsClassAndFile) {
    Run("load_level('Cellar', '" + std::string(kLevelFile) + "')");
    ASSERT_NE(Current(), nullptr);
    // The play field tells the level object of the mouse and the frame on every update.
    for (int i = 0; i < 3; ++i) app->mEntityManager->Update(0.016f);
    const std::string report = "attempt to call method 'OnDefaultUpdate' (a nil value) on an object of class "
                               "'CellarClass' (" + std::string(kLevelFile) + ")";
    size_t reports = 0;
    for (const std::string& line : Tarrock::CConsole::Instance()->GetLines())
        if (line.find("'OnDefaultUpdate'") != std::string::npos) {
            ++reports;
            EXPECT_EQ(line, report);
        }
    EXPECT_EQ(reports, 1u);
    std::string log = testing_support::ReadFile(save.file("Log.html"));
    const size_t row = log.find("<strong>Lua error:</strong> " + report);
    ASSERT_NE(row, std::string::npos) << log;
    // The row runs from the report to the next "Lua error:". The search starts 30 characters in,
    // past this row's own label; with no later row, npos minus row takes the rest of the log.
    const std::string rowText = log.substr(row, log.find("Lua error:", row + 30) - row);
    EXPECT_EQ(rowText.find("stack"), std::string::npos) << rowText;
    EXPECT_EQ(Current()->GetName(), "Cellar");
}

TEST_F(LevelScreenTest, TheLevelObjectHearsOfTheEndWhenTheLevelIsOutOfReach) {
    Run("load_level('Cellar', '" + std::string(kLevelFile) + "')");
    CLevelScreen* level = Current();
    ASSERT_NE(level, nullptr);
    // Admits the freshly built entities, so the destroy below is the one that frees the level.
    app->mEntityManager->Update(0.0f);
    // Its play field goes after it: still there to be asked.
    Run("calls = {}\n"
        "function OnLevelDestroy(object)\n"
        "  Record('destroy ' .. play_field:GetName())\n"
        "  object.screen:GetPanel()\n"
        "  Record('went on')\n"
        "end");
    level->DestroySelf();
    app->mEntityManager->Update(0.0f);
    // Cleared so that no later destroy, such as during teardown, runs this handler again.
    Run("OnLevelDestroy = nil");
    EXPECT_EQ(Global("table.concat(calls, ',')"), "destroy " + std::string(kLevelFile));
    const std::string log = testing_support::ReadFile(save.file("Log.html"));
    const size_t at = log.find("attempt to use a destroyed CEntity (CLevelScreen)");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("stack traceback:", at), std::string::npos);
    // Destroying the level leaves the game manager with no current screen.
    EXPECT_EQ(app->GetGameManager()->GetCurrentScreen(), nullptr);
}

}  // namespace
