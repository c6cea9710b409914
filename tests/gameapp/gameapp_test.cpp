// The game's application in a small game folder whose scripts write down what runs:
// the start-up order, the edition by Lua's truth rules, delayed cursors, focus loss
// followed by suspension, messages before and after start-up, and exit saving the
// window mode and the players.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "Base/GameApp/GameApp.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/strings/StringTable.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/fake_display.h"
#include "fonts/font_fixture.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "support/image_files.h"
#include "support/scoped_core_files.h"
#include "support/scoped_env.h"
#include "support/scoped_scripts.h"
#include "support/scoped_singleton.h"
#include "support/temp_dir.h"

namespace {

using testing_support::FakeDisplay;
using testing_support::ReadFile;
using testing_support::TempDir;

// Prepended to the constants script, the first game script to run. Record appends to the global
// calls list, which Calls() joins with commas; "calls or {}" keeps entries already recorded if the
// chunk runs again.
const char kRecorder[] =
    "calls = calls or {}\n"
    "function Record(what) table.insert(calls, what) end\n";

// A game folder with the given constants script; the other scripts record their calls.
void MakeGame(const std::string& root, const std::string& constants) {
    namespace fs = std::filesystem;
    fs::create_directories(root + "data/Scripts");
    fs::create_directories(root + "data/Resource");
    fs::create_directories(root + "data/text");
    // The test reads SCR_W and SCR_H as recorded here before the given constants are appended, so
    // the first entry proves the screen size was set before Constants.lua ran (1024x768 with this
    // fake display).
    testing_support::WriteFile(root + "data/Scripts/Constants.lua",
                               std::string(kRecorder) + "Record('constants ' .. SCR_W .. 'x' .. SCR_H)\n" + constants);
    // Each hook the application calls records its own name. StartApplication also records whether
    // the APP and MouseHolder globals exist and whether GetGameApp() returns the same object as
    // APP, which the start-up test expects to be true for all three.
    testing_support::WriteFile(root + "data/Scripts/GameInit.lua",
                               "Record('gameinit')\n"
                               "function RegisterConsoleCommands() Record('console') end\n"
                               "function InitResources() Record('initresources') end\n"
                               "function StartApplication()\n"
                               "  Record('start app=' .. tostring(APP ~= nil) .. ' holder=' .. tostring(MouseHolder ~= nil)\n"
                               "         .. ' same=' .. tostring(GetGameApp() == APP))\n"
                               "end\n"
                               "function AppFocusLost() Record('focuslost') end\n"
                               "function AppFocusGain() Record('focusgain') end\n"
                               "function DisplayMessage(title, text) Record('message ' .. title .. '/' .. text) end\n"
                               "function FullScreenChange() Record('fullscreenchange') end\n");
    // The resource list and string table exist but are empty, and Init still succeeds with them.
    testing_support::WriteFile(root + "data/Resource/main.res", "");
    testing_support::WriteFile(root + "data/text/Strings.txt", "");
    // Two of the three fonts: the comics font is missing.
    fs::create_directories(root + "data/Font");
    // Only these two fonts are written. The start-up test expects the missing comics font to be
    // logged and not used.
    fonttest::WriteTestFont(root + "data/Font/", "main.fnt");
    fonttest::WriteTestFont(root + "data/Font/", "menu_font.fnt");
}

// Returns the calls as recorded by the scripts, for example "constants 1024x768,gameinit". Before
// anything has been recorded, "calls or {}" yields an empty string. The chunk's result is popped
// so the Lua stack is left as it was found.
std::string Calls() {
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    luaL_dostring(L, "return table.concat(calls or {}, ',')");
    std::string calls = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return calls;
}

class GameAppTest : public ::testing::Test {
protected:
    // Runs before any application exists: app.ini in the save folder starts out windowed, and the
    // log goes into the save folder, where the tests read it.
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(save.path() + "data");
        testing_support::WriteFile(save.file("app.ini"), "[SYSTEM]\nWindowed=1\n");
        CGameLog::Instance()->SetFile(save.file("Log.html"));
    }
    // Destroys the application first, then puts the working folder back for the next test.
    void TearDown() override {
        app.reset();
        std::filesystem::current_path(previous);
    }

    // The game's application started in the game folder, as the program starts in its
    // own folder; its files go to the test's save folder.
    void Construct(const std::string& constants) {
        // Construct only builds the application without calling Init, so tests can act before
        // start-up. The working folder is switched because the game finds its files from there.
        MakeGame(game.path(), constants);
        std::filesystem::current_path(game.path());
        app.reset(new GameApp());
        static_cast<OAK_Impl*>(app->mOak)->szAppPath = game.path();
        // The folder the constructor chose is kept for the edition test, which checks its tail.
        // The application then writes into the test's save folder instead.
        chosenSaveFolder = app->mSaveFolder;
        app->mSaveFolder = save.path();
    }
    void Start(const std::string& constants = std::string()) {
        Construct(constants);
        ASSERT_TRUE(app->Init());
    }

    // Two display modes and a 1920x1080 desktop. Since app is declared last it is destroyed first,
    // before the display and the scoped helpers that restore the core, scripts and string table.
    FakeDisplay display{FakeDisplay::Make({{1024, 768}, {1920, 1080}}, 1920, 1080)};
    TempDir game;
    TempDir save;
    // After the application: what it left in the core, the scripts, the log and the string table.
    testing_support::ScopedCoreFiles coreFiles;
    testing_support::ScopedScripts scripts;
    testing_support::ScopedFreshSingleton<StringTable> strings;
    std::filesystem::path previous;
    std::string chosenSaveFolder;
    std::unique_ptr<GameApp> app;
};

TEST_F(GameAppTest, StartsInOrderWithTheGlobalsSetAndTheDefaultCursor) {
    Start();
    // The order is constants, GameInit, then the console, resources and start hooks. By the time
    // StartApplication runs, APP and MouseHolder are already set.
    EXPECT_EQ(Calls(), "constants 1024x768,gameinit,console,initresources,start app=true holder=true same=true");
    EXPECT_TRUE(app->IsStarted());
    ASSERT_NE(app->GetCursor(), nullptr);
    EXPECT_EQ(app->GetCursor()->mName, "CursorDefault");
    EXPECT_EQ(app->GetCursorMode(), Tarrock::CURSOR_ANIMATED);
    EXPECT_FALSE(app->mDrawCursor);
    EXPECT_FALSE(app->mOak->System_GetStateBool(OAK_TEXTURECLAMP));
    EXPECT_EQ(app->GetGameManager()->GetProfilesFile(), save.path() + "data\\users.xml");

    // Every later user of the main font draws it smaller and tighter.
    Tarrock::CResourceManager::FontHandle main = Tarrock::CResourceManager::GetInstance()->GetFont(GameApp::kMainFont);
    ASSERT_TRUE(main);
    EXPECT_FLOAT_EQ(main.GetValue()->GetScale(), 0.7f);
    EXPECT_FLOAT_EQ(main.GetValue()->GetTracking(), -2.0f);
    Tarrock::CResourceManager::FontHandle menu = Tarrock::CResourceManager::GetInstance()->GetFont(GameApp::kMenuFont);
    ASSERT_TRUE(menu);
    EXPECT_FLOAT_EQ(menu.GetValue()->GetScale(), 1.0f);
    // What is missing is said, not used.
    std::string log = ReadFile(save.file("Log.html"));
    EXPECT_NE(log.find("Can't load font data/Font/comics_font.fnt"), std::string::npos);
    EXPECT_EQ(log.find("Can't load font data/Font/main.fnt"), std::string::npos);
    EXPECT_NE(log.find("No cursor animation CursorDefault"), std::string::npos);
}

TEST_F(GameAppTest, AFailedEngineStartLoadsNothingAndRunsNoStartUpFunction) {
    // A GL driver loaded with the process (the sanitizer run preloads Mesa's) has read its
    // environment already, so the version override below could not reach it.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && (std::strstr(preload, "dri") || std::strstr(preload, "gallium")))
        GTEST_SKIP() << "the GL driver is preloaded: its version can't be overridden from here";
    Construct("");
    // Mesa then offers no OpenGL 3.3: the engine's start fails.
    bool started = true;
    {
        // The override is set only around Init; leaving the block restores the environment.
        testing_support::ScopedEnv gl("MESA_GL_VERSION_OVERRIDE", "2.1");
        started = app->Init();
    }
    EXPECT_FALSE(started);
    // Only Constants.lua ran: GameInit and every start-up hook were skipped, no game manager
    // exists, and APP stays nil.
    EXPECT_EQ(Calls(), "constants 1024x768");
    EXPECT_FALSE(app->IsStarted());
    EXPECT_EQ(app->GetGameManager(), nullptr);
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    lua_getglobal(L, "APP");
    EXPECT_TRUE(lua_isnil(L, -1)) << "APP";
    lua_pop(L, 1);
}

struct EditionCase {
    const char* constants;
    bool collectors;
};

class EditionTest : public GameAppTest, public ::testing::WithParamInterface<EditionCase> {};

// In Lua only nil and false are false, so "IS_COLLECTORS_EDITION = 0" counts as a collector's
// edition, while leaving the global unset does not.
TEST_P(EditionTest, FollowsLuaTruth) {
    Construct(GetParam().constants);
    EXPECT_EQ(GameApp::IsCollectorsEdition(), GetParam().collectors);
    std::u16string title = u"Gloamfall: Wexmoor";
    if (GetParam().collectors) title += u" Collector's Edition";
    EXPECT_TRUE(app->mTitle == title);
    const std::string tail = GetParam().collectors ? "Gloamfall/CE/" : "Gloamfall/SE/";
    // Guards the substr below, since size() - tail.size() would wrap around if the folder were
    // shorter than the tail.
    ASSERT_GE(chosenSaveFolder.size(), tail.size());
    EXPECT_EQ(chosenSaveFolder.substr(chosenSaveFolder.size() - tail.size()), tail) << chosenSaveFolder;
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionTest,
                         ::testing::Values(EditionCase{"", false}, EditionCase{"IS_COLLECTORS_EDITION = false", false},
                                           EditionCase{"IS_COLLECTORS_EDITION = true", true},
                                           EditionCase{"IS_COLLECTORS_EDITION = 0", true}));

TEST_F(GameAppTest, TheStringTableTitleReplacesTheBuiltInOne) {
    // The string table is rewritten after construction but before Init, so Init reads it. Because
    // this is a collector's edition, TITLE_CE is chosen over TITLE_SE.
    Construct("IS_COLLECTORS_EDITION = true");
    testing_support::WriteFile(game.file("data/text/Strings.txt"),
                               "[OAKSTRINGTABLE]\r\nTITLE_SE=\"Wrong one\"\nTITLE_CE=\"Gloamfall CE\"\nEND_OF_STRINGS=\"\"\n");
    ASSERT_TRUE(app->Init());
    EXPECT_TRUE(app->mTitle == u"Gloamfall CE");
}

TEST_F(GameAppTest, TheWindowIconIsThePictureInTheDataFolderWhenItIsOne) {
    struct Case {
        int side;  // 0: no picture
        bool shown;
    };
    // A 32-pixel icon is expected to be used. No picture, or a 600-pixel one, is expected to be
    // refused with the logged message.
    for (const Case& c : {Case{32, true}, Case{0, false}, Case{600, false}}) {
        // Each case starts from a fresh application and game folder, without the previous case's
        // icon.
        app.reset();
        std::filesystem::remove(game.file("data/Icon.png"));
        MakeGame(game.path(), "");
        if (c.side)
            testing_support::WriteImage(game.file("data/Icon.png"), testing_support::FileKind::Png, c.side, c.side,
                                        [](int, int) { return 0xFF3060C0u; });
        Construct("");
        ASSERT_TRUE(app->Init());
        const bool refused = ReadFile(save.file("app.log")).find("Can't load the window icon data/Icon.png") !=
                             std::string::npos;
        EXPECT_EQ(refused, !c.shown) << c.side;
    }
}

TEST_F(GameAppTest, FocusLossLetsTheGameRunOneSecondThenSuspends) {
    Start();
    // While the game keeps running after focus loss, OAK_DONTSUSPEND stays set.
    app->FocusLost();
    EXPECT_NE(Calls().find("focuslost"), std::string::npos);
    EXPECT_TRUE(app->mOak->System_GetStateBool(OAK_DONTSUSPEND));
    app->OnFrame(0.6f);
    EXPECT_TRUE(app->mOak->System_GetStateBool(OAK_DONTSUSPEND));
    // The frames now total 1.1 s, past the one-second delay, but the timer acts only in the next
    // frame, hence the 0.02 s frame that follows.
    app->OnFrame(0.5f);
    // The game timer runs an action in the first frame after its delay has passed.
    app->OnFrame(0.02f);
    EXPECT_FALSE(app->mOak->System_GetStateBool(OAK_DONTSUSPEND));
    app->OnFocusGain();
    EXPECT_NE(Calls().find("focusgain"), std::string::npos);
}

TEST_F(GameAppTest, ADelayedCursorReplacesAnEarlierOneAndAppliesAfterItsDelay) {
    Start();
    // After 0.3 s the second request replaces the first and restarts the delay. CursorGlass is
    // then due 0.5 s after its own request, so 0.3 s later the default cursor still shows, and 0.2
    // s after that CursorGlass applies.
    app->SetCustomCursor("CursorActive", 0.5f);
    app->OnFrame(0.3f);
    app->SetCustomCursor("CursorGlass", 0.5f);
    app->OnFrame(0.3f);
    EXPECT_EQ(app->GetCursor()->mName, "CursorDefault");
    app->OnFrame(0.2f);
    EXPECT_EQ(app->GetCursor()->mName, "CursorGlass");
    EXPECT_TRUE(app->GetPendingCursor().empty());
    Tarrock::CCursor* glass = app->GetCursor();
    // Asking again for the current cursor keeps the same object.
    app->SetCustomCursor("CursorGlass");
    EXPECT_EQ(app->GetCursor(), glass);
}

TEST_F(GameAppTest, ScriptsSwitchCursorsAndModesThroughAPP) {
    Start();
    // Mode 3 is kept, mode 9 leaves it at 3. The immediate cursor applies at once, while the
    // delayed one stays pending because no frame runs.
    Tarrock::CScriptManager::Instance()->RunString(
        "APP:SetCustomCursor('CursorActive')\n"
        "APP:SetCustomCursor('CursorGlass', 0.25)\n"
        "APP:SetCursorMode(3)\n"
        "Record('mode ' .. APP:GetCursorMode())\n"
        "APP:SetCursorMode(9)\n"
        "Record('mode ' .. APP:GetCursorMode())\n"
        "APP:PushDebugInfoString('x')\n"
        "Record('time ' .. type(APP:GetCurrentTime()))");
    EXPECT_NE(Calls().find("mode 3,mode 3,time number"), std::string::npos) << Calls();
    EXPECT_EQ(app->GetCursor()->mName, "CursorActive");
    EXPECT_EQ(app->GetPendingCursor(), "CursorGlass");
}

TEST_F(GameAppTest, ADisplayModeChangeTellsTheScriptsAndTheCurrentPlayer) {
    Start();
    ASSERT_TRUE(app->GetGameManager()->AddPlayer("Ann"));
    app->GetGameManager()->SetCurrPlayer("Ann");
    Tarrock::SPlayer* ann = app->GetGameManager()->GetCurrPlayer();
    ASSERT_NE(ann, nullptr);
    // The player's preference is made to disagree with the window, so the check below shows that
    // the change copied the application's mode back.
    ann->preferences.fullScreen = !app->IsFullScreen();
    app->OnDisplayModeChanged();
    EXPECT_NE(Calls().find("fullscreenchange"), std::string::npos);
    EXPECT_EQ(ann->preferences.fullScreen, app->IsFullScreen());
}

TEST_F(GameAppTest, MessagesGoToTheScriptsOnlyOnceStarted) {
    Construct("");
    // Before Init the message does not reach the DisplayMessage hook.
    app->ShowMessage("Early", "box");
    EXPECT_EQ(Calls().find("message"), std::string::npos);
    ASSERT_TRUE(app->Init());
    app->ShowMessage("Late", "script");
    EXPECT_NE(Calls().find("message Late/script"), std::string::npos);
    // A failing handler is reported and the game goes on.
    Tarrock::CScriptManager::Instance()->RunString("function DisplayMessage(title, text) error('no box: ' .. text) end");
    // The handler's error is written to the log and nothing is left on the script stack.
    app->ShowMessage("Broken", "handler");
    EXPECT_NE(ReadFile(save.file("Log.html")).find("no box: handler"), std::string::npos);
    EXPECT_EQ(Tarrock::CScriptManager::Instance()->GetStackSize(), 0);
}

TEST_F(GameAppTest, ExitFromTheScriptsSavesTheWindowModeAndThePlayersAndQuits) {
    Start();
    const std::string windowed =
        std::string("Windowed=") + (app->mOak->System_GetStateBool(OAK_WINDOWED) ? "1" : "0");
    // An odd value is written so that finding the real mode afterwards shows Exit rewrote app.ini.
    testing_support::WriteFile(save.file("app.ini"), "[SYSTEM]\nWindowed=7\n");
    ASSERT_TRUE(app->GetGameManager()->AddPlayer("Ann"));
    app->GetGameManager()->SetCurrPlayer("Ann");
    // APP:Exit returns false to the script, sets mQuit, and writes the current player Ann to
    // users.xml.
    Tarrock::CScriptManager::Instance()->RunString("Record('exit ' .. tostring(APP:Exit()))");
    EXPECT_NE(Calls().find("exit false"), std::string::npos);
    EXPECT_TRUE(app->mQuit);
    EXPECT_NE(ReadFile(save.file("app.ini")).find(windowed), std::string::npos) << ReadFile(save.file("app.ini"));
    EXPECT_NE(ReadFile(save.file("data/users.xml")).find("Ann"), std::string::npos);
}

}  // namespace
