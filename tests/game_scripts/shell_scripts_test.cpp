// The game's own shell scripts (data/Scripts) run in the game's application, in a game
// folder that links the repository's scripts, resources, texts, fonts and pictures: the
// profile screen's buttons make, choose and remove players with their files; a finished
// level stores the progress and gives way to the credits, whose end brings the menu back;
// a level left for the menu gives way to it, and the menu tells what the player has done;
// the intro gives way to the menu on a click, and one Escape on it does one thing; Alt+Enter,
// typed as SDL sends it, switches the display mode and nothing else. The controls are found
// by the names the end-to-end test uses and their actions fired as a click fires them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Base/GameManager/GameManager.h"
#include "Screens/Level/LevelScreen/LevelScreen.h"
#include "Tarrock/GUI/ButtonEntity.h"
#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/GUI/ListboxEntityEx.h"
#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/GUI/TextField.h"
#include "framework/Entity/EntityManager.h"
#include "Tarrock/Console/Console.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "platform/fonts/oakFont.h"
#include "support/core_fixture.h"
#include "support/game_test.h"
#include "support/temp_dir.h"
#include "support/theora_clips.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

// A stand-in for the study: a level object that answers every call and does nothing but
// note, while `levelClicks` is a table, each press and release of a button that the play
// field reports (in an empty room, a press is a tool applied to nothing).
const char kStudy[] =
    "local clickCalls = { OnDefaultToolApply = 'down', OnObjectMouseDown = 'down', OnDefaultObjectMouseUp = 'up' }\n"
    "function Study(screen)\n"
    "  return setmetatable({}, { __index = function(_, name) return function()\n"
    "    if levelClicks ~= nil and clickCalls[name] then table.insert(levelClicks, clickCalls[name]) end\n"
    "  end end })\n"
    "end\n";
// The level's inventory and panel, as empty.
std::string SubScreen(const std::string& className) {
    return "function " + className + "(screen)\n"
           "  return setmetatable({}, { __index = function() return function() end end })\n"
           "end\n";
}

// The level and its two screens, which the test stands in for.
const char* const kStandIns[] = {"Scripts/Screens/Inventory.lua", "Scripts/Screens/Panel.lua",
                                 "Scripts/Levels/Study.lua"};

// The game folder: the repository's whole data folder by link, the level and its two
// screens by stand-in.
void MakeGame(const std::string& root) {
    testing_support::LinkWholeGameData(root, std::vector<std::string>(std::begin(kStandIns), std::end(kStandIns)));
    testing_support::WriteFile(root + "data/Scripts/Screens/Inventory.lua", SubScreen("CInventory"));
    testing_support::WriteFile(root + "data/Scripts/Screens/Panel.lua", SubScreen("CPanel"));
    testing_support::WriteFile(root + "data/Scripts/Levels/Study.lua", kStudy);
}

// A file the game adds to its data (a screen one script runs with dofile, a shared script)
// is in the test's game folder without the test naming it; the stand-ins are the test's.
TEST(ShellScriptsGameFolder, HoldsEveryFileOfTheDataFolderButTheStandIns) {
    TempDir game;
    MakeGame(game.path());
    const fs::path repo = fs::path(OAK_SOURCE_DIR) / "data";
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(repo)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = fs::relative(entry.path(), repo).generic_string();
        const fs::path inGame = fs::path(game.path()) / "data" / relative;
        ++files;
        if (std::find(std::begin(kStandIns), std::end(kStandIns), relative) != std::end(kStandIns)) {
            EXPECT_FALSE(fs::is_symlink(inGame)) << relative << " is the repository's, not the stand-in";
            EXPECT_NE(ReadFile(inGame.string()), ReadFile(entry.path().string())) << relative;
        } else {
            EXPECT_TRUE(fs::exists(inGame)) << "the test's game folder lacks data/" << relative;
        }
    }
    EXPECT_GT(files, 0);
}

class ShellScriptsTest : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        fs::create_directories(save.path() + "data");
        MakeGame(game.path());
    }

    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartGame(game.path(), save.path()));
        Frame();
    }

    // One update of every entity: new ones are admitted, destroyed ones freed, fades run.
    void Frame(float dt = 0.05f) { app->mEntityManager->Update(dt); }

    // A frame as the program's loop runs it: the window's messages become the frame's
    // input, the frame callback runs, and the input of the frame is forgotten.
    void LoopFrame(const std::vector<backend::os::Message>& messages = {}, float dt = 0.05f) {
        for (const backend::os::Message& m : messages) oak->_WndProc(m);
        oak->fDeltaTime = dt;
        app->FrameFunc();
        oak->_InputClearFrame();
    }

    PlinthFramework::CEntity* Find(const std::string& fullName) { return app->mEntityManager->FindByName(fullName); }

    template <class T>
    T* Control(const std::string& fullName) {
        T* control = dynamic_cast<T*>(Find(fullName));
        EXPECT_NE(control, nullptr) << fullName;
        return control;
    }

    // What a click on the control runs.
    void Click(const std::string& fullName) {
        if (Tarrock::CGUIControl* control = Control<Tarrock::CGUIControl>(fullName)) control->FireAction();
        Frame();
    }

    std::string CurrentScreen() {
        Tarrock::CScreenEx* screen = app->GetGameManager()->GetCurrentScreen();
        return screen ? screen->GetName() : std::string("(none)");
    }

    // Some text on show reads so.
    bool Shown(const std::string& text) {
        for (PlinthFramework::CEntity* e : app->mEntityManager->GetUpdateList())
            if (auto* t = dynamic_cast<Tarrock::CTextEntity*>(e))
                if (!t->IsDestroyed() && t->IsVisible() && t->GetText() == text) return true;
        return false;
    }

    std::string PlayerFile(const std::string& name) { return save.path() + "data/" + name + "_state.xml"; }
    std::string Profiles() { return ReadFile(save.path() + "data/users.xml"); }

    // The scripts ran without an error or a warning.
    void ExpectCleanLog() {
        const std::string log = Log();
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
    }

    TempDir game;
    TempDir save;
};

TEST_F(ShellScriptsTest, TheProfileScreenAddsSelectsAndDeletesPlayersAndTheirFilesFollow) {
    Start();
    // Nobody plays yet: the profile screen is open over the menu.
    EXPECT_EQ(CurrentScreen(), "MainMenu");
    for (const char* name : {"MainMenu.Play", "MainMenu.Profiles", "MainMenu.Credits", "MainMenu.Quit",
                             "Profiles.Add", "Profiles.Select", "Profiles.Delete", "Profiles.Back"})
        Control<Tarrock::CButtonEntity>(name);
    Tarrock::CTextField* field = Control<Tarrock::CTextField>("Profiles.NameField");
    Tarrock::CListboxEntityEx* list = Control<Tarrock::CListboxEntityEx>("Profiles.PlayersList");
    ASSERT_TRUE(field && list);
    EXPECT_TRUE(field->IsEditable());

    // Back and Add refuse while there is nobody and no name: a message says why.
    for (const char* refused : {"Profiles.Back", "Profiles.Add"}) {
        SCOPED_TRACE(refused);
        Click(refused);
        EXPECT_EQ(Lua("MessageBox ~= nil"), "true");
        Click("MessageBox.OK");
        EXPECT_EQ(Lua("MessageBox == nil and Profiles ~= nil"), "true");
    }
    EXPECT_FALSE(fs::exists(save.path() + "data/users.xml"));

    // Add makes the named player current and writes the files at once.
    for (const char* name : {"Ann", "Boris"}) {
        field->SetText(name);
        Click("Profiles.Add");
        EXPECT_TRUE(fs::exists(PlayerFile(name))) << name;
        EXPECT_NE(Profiles().find(std::string("CurrentPlayer=\"") + name + "\""), std::string::npos) << Profiles();
        EXPECT_EQ(list->GetSelectedName(), name);
        EXPECT_EQ(field->GetText(), "");
    }
    EXPECT_EQ(list->GetItemCount(), 2);
    // A name that is taken is refused.
    field->SetText("Ann");
    Click("Profiles.Add");
    EXPECT_EQ(Lua("MessageBox ~= nil"), "true");
    Click("MessageBox.OK");
    EXPECT_EQ(list->GetItemCount(), 2);

    // Select makes the list's chosen player current.
    list->SetSelectedPos(0);
    Click("Profiles.Select");
    EXPECT_EQ(Lua("GM:GetCurrPlayer().name"), "Ann");
    EXPECT_NE(Profiles().find("CurrentPlayer=\"Ann\""), std::string::npos);

    // Delete removes the chosen player and its file; the current one stays.
    list->SetSelectedPos(1);
    Click("Profiles.Delete");
    EXPECT_FALSE(fs::exists(PlayerFile("Boris")));
    EXPECT_EQ(Profiles().find("Boris"), std::string::npos) << Profiles();
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(Lua("GM:GetCurrPlayer().name"), "Ann");

    // Back leaves the menu greeting the current player.
    Click("Profiles.Back");
    EXPECT_EQ(Lua("Profiles"), "nil");
    EXPECT_EQ(Lua("MainMenu.greeting:GetText()"), "Welcome, Ann");
    for (int i = 0; i < 5; ++i) Frame(0.1f);
    EXPECT_EQ(Find("Profiles.Add"), nullptr) << "the profile screen has faded out and gone";
    ExpectCleanLog();
}

TEST_F(ShellScriptsTest, AFinishedLevelStoresTheProgressAndTheCreditsLeadBackToTheMenu) {
    Start();
    Run("GM:AddPlayer('Ann') GM:SetCurrPlayer('Ann') CloseProfiles()");
    Frame();

    Click("MainMenu.Play");
    ASSERT_NE(dynamic_cast<CLevelScreen*>(app->GetGameManager()->GetCurrentScreen()), nullptr);
    EXPECT_EQ(CurrentScreen(), "Study");
    EXPECT_EQ(Lua("MainMenu"), "nil");

    // The level says it is done: progress into the player's state, the players saved.
    Run("OnLevelComplete('Study', 5)");
    const std::string state = ReadFile(PlayerFile("Ann"));
    EXPECT_NE(state.find("Name=\"CompleteMainQuest\" Value=\"1\""), std::string::npos) << state;
    EXPECT_NE(state.find("Name=\"StudyFound\" Value=\"5\""), std::string::npos) << state;
    EXPECT_NE(state.find("Name=\"StudyComplete\" Value=\"1\""), std::string::npos) << state;
    EXPECT_EQ(CurrentScreen(), "Credits");
    Frame();
    EXPECT_EQ(Find("Study"), nullptr) << "the level has gone";

    // The credits' end brings the menu back once, however often the credits repeat it.
    Run("CreditsFinished()");
    EXPECT_EQ(CurrentScreen(), "MainMenu");
    Run("menuBefore = MainMenu CreditsFinished()");
    EXPECT_EQ(Lua("MainMenu == menuBefore"), "true");
    Frame();
    EXPECT_EQ(Find("Credits"), nullptr);
    EXPECT_NE(Find("MainMenu.Play"), nullptr);
    ExpectCleanLog();
}

TEST_F(ShellScriptsTest, TheIntroComesFirstAndAClickSkipsToTheMenu) {
    fs::create_directories(game.path() + "data/Video");
    testing_support::ClipSpec clip;
    clip.width = 64;
    clip.height = 32;
    clip.frames = 100;
    ASSERT_TRUE(testing_support::WriteTheoraClip(game.path() + "data/Video/intro.ogv", clip));
    Start();
    EXPECT_EQ(CurrentScreen(), "Intro");
    EXPECT_EQ(Lua("MainMenu"), "nil");

    Click("Intro.IntroSkip");
    EXPECT_EQ(CurrentScreen(), "MainMenu");
    Frame();
    EXPECT_EQ(Find("Intro"), nullptr);
    ExpectCleanLog();
}

// One Escape on the intro takes one action, wherever it falls against the clip's own end:
// before it, it skips to the menu; in the frame the clip ends, or in the frames after,
// while the profile screen that opened in its place fades in unseen, it presses nothing
// there. Once that screen is on show, Escape is its Back.
TEST_F(ShellScriptsTest, OneEscapeOnTheIntroTakesOneAction) {
    const int kEscape = 0x1B;
    fs::create_directories(game.path() + "data/Video");
    // The intro's end, the menu and the profile screen's Back, counted with the frame they
    // came in.
    const char kCount[] =
        "actions = {} frame = 0 "
        "local function Count(name) local f = _G[name] _G[name] = function(...) "
        "table.insert(actions, name .. '@' .. frame) return f(...) end end "
        "Count('ShowMainMenu') Count('ProfilesBack')";
    auto start = [&](int clipFrames) {
        app.reset();
        testing_support::ClipSpec clip;
        clip.width = 64;
        clip.height = 32;
        clip.frames = clipFrames;
        ASSERT_TRUE(testing_support::WriteTheoraClip(game.path() + "data/Video/intro.ogv", clip));
        Start();
        Run(kCount);
        ASSERT_EQ(CurrentScreen(), "Intro");
    };
    auto frame = [&](int number, const std::vector<backend::os::Message>& messages = {}) {
        Run("frame = " + std::to_string(number));
        LoopFrame(messages);
    };
    const backend::os::Message down = testing_support::KeyMsg(backend::os::MsgType::KeyDown, kEscape);
    const backend::os::Message up = testing_support::KeyMsg(backend::os::MsgType::KeyUp, kEscape);

    // The clip's end made to come in frame 8 of a long clip: the intro's own end action run
    // from the intro screen's timer, which is updated before the skip catcher, as the clip
    // is (the frame of the menu below says it came then). A clip's own end is tied to no
    // frame: its pictures come from decoding threads.
    const int end = 8;
    for (int at : {3, end - 1, end, end + 1, end + 2}) {
        SCOPED_TRACE("Escape in frame " + std::to_string(at) + ", the clip ends in frame " + std::to_string(end));
        ASSERT_NO_FATAL_FAILURE(start(300));
        Run("TimerDoString('IntroFinished()', " + std::to_string(0.05 * (end - 1) - 0.025) + ", Intro.screen:GetTimer())");
        for (int number = 1; number <= end + 12; ++number) {
            if (number == at) frame(number, {down});
            else if (number == at + 1) frame(number, {up});
            else frame(number);
        }
        EXPECT_EQ(Lua("table.concat(actions, ',')"), "ShowMainMenu@" + std::to_string(std::min(at, end)));
        EXPECT_EQ(Lua("MessageBox"), "nil") << "Back was pressed";
        EXPECT_EQ(Lua("Profiles ~= nil"), "true");
    }

    // A real clip to its end; Escape in one of the frames after: while the profile screen
    // fades in it presses nothing; once the screen is on show it is Back, which asks for a
    // player first.
    bool backSeen = false;
    for (int after = 1; after <= 6; ++after) {
        SCOPED_TRACE("Escape " + std::to_string(after) + " frames after the clip's own end");
        ASSERT_NO_FATAL_FAILURE(start(12));
        int number = 1;
        // The clip's pictures come from the decoding threads: on a busy machine they lag
        // the driven clock, so each frame that finds the clip still on gives them a moment,
        // for as long as a guard against a clip that never ends allows.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (; Lua("Intro") != "nil" && std::chrono::steady_clock::now() < guard; ++number) {
            frame(number);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(Lua("Intro"), "nil") << "the clip never ended by itself";
        const std::string ended = "ShowMainMenu@" + std::to_string(number - 1);
        for (int i = 1; i < after; ++i) frame(number++);
        const bool shown = Lua("Profiles.screen:GetOpacity()") == "1";
        frame(number, {down});
        frame(number + 1, {up});
        for (int i = 0; i < 3; ++i) frame(number + 2 + i);
        if (!shown) {
            EXPECT_EQ(Lua("table.concat(actions, ',')"), ended);
            EXPECT_EQ(Lua("MessageBox"), "nil") << "Back was pressed before the profile screen was on show";
        } else {
            backSeen = true;
            EXPECT_EQ(Lua("table.concat(actions, ',')"), ended + ",ProfilesBack@" + std::to_string(number));
            EXPECT_EQ(Lua("MessageBox ~= nil"), "true");
        }
    }
    EXPECT_TRUE(backSeen) << "Escape never pressed Back on the profile screen";
    ExpectCleanLog();
}

TEST_F(ShellScriptsTest, TheGraveKeyOpensTheConsoleOverAPausedScreenAndItsCommandsDriveTheGame) {
    Start();
    Tarrock::CConsole* console = Tarrock::CConsole::Instance();
    auto pressGrave = [&]() {
        oak->_InputClearFrame();
        oak->_WndProc(testing_support::KeyMsg(backend::os::MsgType::KeyDown, 0xC0));
        Frame();
        oak->_InputClearFrame();
    };
    auto type = [&](char c) {
        oak->_InputClearFrame();
        oak->_WndProc(testing_support::KeyMsg(backend::os::MsgType::KeyDown, c - 'a' + 'A', c));
        Frame();
        oak->_InputClearFrame();
    };
    Tarrock::CTextField* field = Control<Tarrock::CTextField>("Profiles.NameField");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(console->IsVisible());
    pressGrave();
    EXPECT_TRUE(console->IsVisible());
    // What is typed into the console does not type into the name field behind it.
    type('x');
    EXPECT_EQ(field->GetText(), "");

    const struct {
        const char* line;
        const char* answer;
    } commands[] = {
        {"player Ann", "current player: Ann"},
        {"players", "current: Ann\nall: Ann"},
        {"lua 1 + 2", "3"},
        {"nonsense", "unknown command 'nonsense': try help"},
    };
    for (const auto& c : commands) {
        Run(std::string("answer = ProcessConsoleCommand('") + c.line + "')");
        EXPECT_EQ(Lua("answer"), c.answer) << c.line;
    }
    EXPECT_TRUE(fs::exists(PlayerFile("Ann")));
    // Completion: a player's name after "player", a global name elsewhere.
    EXPECT_EQ(Lua("GetAutocompletion('player A', 'player A')"), "player Ann");
    EXPECT_EQ(Lua("GetAutocompletion('lua OnLevelCom', 'lua OnLevelCom')"), "lua OnLevelComplete");

    pressGrave();
    EXPECT_FALSE(console->IsVisible());
    type('x');
    EXPECT_EQ(field->GetText(), "x");
    ExpectCleanLog();
}

// A quick typist's keys come several to a frame when frames are slow: the name field takes
// one character a frame and gets every one of them, in order; the console gets them as
// they come, and they do not type into the field behind it afterwards.
TEST_F(ShellScriptsTest, KeysPressedInOneFrameAllReachTheNameFieldAndTheConsoleInOrder) {
    using backend::os::MsgType;
    Start();
    Tarrock::CTextField* field = Control<Tarrock::CTextField>("Profiles.NameField");
    Tarrock::CConsole* console = Tarrock::CConsole::Instance();
    ASSERT_TRUE(field && console);
    auto keys = [](const std::string& text) {
        std::vector<backend::os::Message> messages;
        for (char c : text) {
            if (c >= 'A' && c <= 'Z') {
                messages.push_back(testing_support::KeyMsg(MsgType::KeyDown, 0x10, 0, backend::os::MOD_SHIFT));
                messages.push_back(testing_support::KeyMsg(MsgType::KeyDown, c, c, backend::os::MOD_SHIFT));
            } else {
                messages.push_back(testing_support::KeyMsg(MsgType::KeyDown, c - 'a' + 'A', c));
            }
        }
        return messages;
    };

    // Pairs pressed 5 ms apart: two keys in every frame.
    const char* const pairs[] = {"ab", "cd", "ef", "gh", "ij"};
    std::string expected;
    for (const char* pair : pairs) {
        LoopFrame(keys(pair));
        expected += static_cast<char>('a' + expected.size());
        EXPECT_EQ(field->GetText(), expected) << "one character a frame";
    }
    for (int i = 0; i < 8; ++i) LoopFrame();
    EXPECT_EQ(field->GetText(), "abcdefghij");

    field->SetText("");
    LoopFrame(keys("Temp"));
    for (int i = 0; i < 5; ++i) LoopFrame();
    EXPECT_EQ(field->GetText(), "Temp");

    const backend::os::Message grave = testing_support::KeyMsg(MsgType::KeyDown, 0xC0);
    LoopFrame({grave});
    ASSERT_TRUE(console->IsVisible());
    LoopFrame(keys("lua"));
    EXPECT_EQ(console->GetInput(), "lua");
    LoopFrame(keys("xyz"));
    EXPECT_EQ(console->GetInput(), "luaxyz");
    LoopFrame({grave});
    EXPECT_FALSE(console->IsVisible());
    for (int i = 0; i < 5; ++i) LoopFrame();
    EXPECT_EQ(field->GetText(), "Temp") << "what the console took types nothing behind it";
    ExpectCleanLog();
}

// The console key in a burst of keys on a slow frame: the frame's keys are handled in the
// order they were typed. The key opens or closes the console at its place, every press of
// it counts, what was typed before it goes where the input went then (the name field gets
// all of it before the console opens over it) and what was typed after it where the input
// goes now (a character for the name field possibly a frame later).
TEST_F(ShellScriptsTest, TheConsoleKeyActsAtItsPlaceAmongTheKeysOfAFrame) {
    using backend::os::MsgType;
    Start();
    Tarrock::CTextField* field = Control<Tarrock::CTextField>("Profiles.NameField");
    Tarrock::CConsole* console = Tarrock::CConsole::Instance();
    ASSERT_TRUE(field && console);
    // Each key goes down and comes up again; '`' is the console key.
    auto keys = [](const std::string& text) {
        std::vector<backend::os::Message> messages;
        for (char c : text) {
            const int key = c == '`' ? 0xC0 : c - 'a' + 'A';
            messages.push_back(testing_support::KeyMsg(MsgType::KeyDown, key, c));
            messages.push_back(testing_support::KeyMsg(MsgType::KeyUp, key, c));
        }
        return messages;
    };
    struct Case {
        const char* what;
        bool openBefore;                  // the console is open before the first frame
        std::vector<std::string> frames;  // the keys of each frame
        std::string field;                // the name field's text afterwards
        bool open;                        // the console is open afterwards
        std::string input;                // its input line afterwards
    } cases[] = {
        {"the key, then letters", false, {"`qqq"}, "", true, "qqq"},
        {"the key twice", false, {"``"}, "", false, ""},
        {"the key three times", false, {"```"}, "", true, ""},
        {"a letter, the key, a letter", false, {"a`b"}, "a", true, "b"},
        {"two letters before the key", false, {"ab`c"}, "ab", true, "c"},
        {"open: a letter, the key, a letter", true, {"x`y"}, "y", false, "x"},
        {"open and closed again in one frame", false, {"a`b`c"}, "ac", false, "b"},
        {"closed and open again in one frame", true, {"x`y`z"}, "y", true, "xz"},
        {"a burst across opening and closing", false, {"`b", "xy", "z`"}, "", false, "bxyz"},
        {"the same burst in one frame", false, {"`bxyz`"}, "", false, "bxyz"},
        {"keys on after the burst", false, {"`bx", "yz`n", "o"}, "no", false, "bxyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field->SetText("");
        while (!console->GetInput().empty()) console->OnChar(8);
        if (c.openBefore) LoopFrame(keys("`"));
        ASSERT_EQ(console->IsVisible(), c.openBefore);
        for (const std::string& frame : c.frames) LoopFrame(keys(frame));
        for (int i = 0; i < 8; ++i) LoopFrame();
        EXPECT_EQ(field->GetText(), c.field);
        EXPECT_EQ(console->IsVisible(), c.open);
        EXPECT_EQ(console->GetInput(), c.input);
        if (console->IsVisible()) LoopFrame(keys("`"));
        ASSERT_FALSE(console->IsVisible());
    }
    ExpectCleanLog();
}

// A click in a frame with the console key goes where a click goes at its place: one before
// a key that opens the console is the game's, press and release (the key waits for the
// next frame when the game has not had them yet); one after it is the console's, as a
// click on the open console is, and takes nothing from what the game was typed before the
// key. A click on the open console before a key that closes it stays the console's when the
// game behind comes back in the same frame.
TEST_F(ShellScriptsTest, AClickGoesWhereTheInputGoesAtItsPlaceAmongTheConsoleKeysOfAFrame) {
    using backend::os::MsgType;
    Start();
    Tarrock::CConsole* console = Tarrock::CConsole::Instance();
    ASSERT_NE(console, nullptr);
    // Each frame's input: '`' the console key, a letter its key, '*' a click, 'v' a press
    // and '^' a release of the left button, all at the point.
    auto input = [](const std::string& text, int x, int y) {
        std::vector<backend::os::Message> messages;
        for (char c : text) {
            if (c == '*' || c == 'v' || c == '^') {
                messages.push_back(testing_support::MouseMsg(MsgType::MouseMove, x, y));
                if (c != '^') messages.push_back(testing_support::MouseMsg(MsgType::ButtonDown, x, y, 1));
                if (c != 'v') messages.push_back(testing_support::MouseMsg(MsgType::ButtonUp, x, y, 1));
                continue;
            }
            const int key = c == '`' ? 0xC0 : c - 'a' + 'A';
            messages.push_back(testing_support::KeyMsg(MsgType::KeyDown, key, c));
            messages.push_back(testing_support::KeyMsg(MsgType::KeyUp, key, c));
        }
        return messages;
    };
    auto closeConsole = [&] {
        if (console->IsVisible()) LoopFrame(input("`", 0, 0));
        ASSERT_FALSE(console->IsVisible());
        while (!console->GetInput().empty()) console->OnChar(8);
    };

    // The profile screen: its name field and its Add button, which with no name refuses
    // in a message box.
    Tarrock::CTextField* field = Control<Tarrock::CTextField>("Profiles.NameField");
    Tarrock::CGUIControl* add = Control<Tarrock::CGUIControl>("Profiles.Add");
    ASSERT_TRUE(field && add);
    for (int i = 0; i < 40; ++i) LoopFrame();  // on show: it takes its keys and clicks
    const int addX = static_cast<int>(add->GetScrX()), addY = static_cast<int>(add->GetScrY());
    struct ScreenCase {
        const char* what;
        bool openBefore;
        std::vector<std::string> frames;
        std::string field;  // the name field's text afterwards
        bool added;         // Add ran: the message box refuses the empty name
        bool open;
    } screenCases[] = {
        {"a letter, the key, a click on Add", false, {"x`*"}, "x", false, true},
        {"open: a click on Add, then the key", true, {"*`"}, "", false, false},
        {"open: the key, then a click on Add", true, {"`*"}, "", true, false},
    };
    for (const ScreenCase& c : screenCases) {
        SCOPED_TRACE(c.what);
        field->SetText("");
        if (c.openBefore) LoopFrame(input("`", 0, 0));
        ASSERT_EQ(console->IsVisible(), c.openBefore);
        for (const std::string& frame : c.frames) LoopFrame(input(frame, addX, addY));
        for (int i = 0; i < 8; ++i) LoopFrame();
        EXPECT_EQ(field->GetText(), c.field);
        EXPECT_EQ(Lua("MessageBox ~= nil"), c.added ? "true" : "false");
        EXPECT_EQ(console->IsVisible(), c.open);
        ASSERT_NO_FATAL_FAILURE(closeConsole());
        if (Lua("MessageBox ~= nil") == "true") Click("MessageBox.OK");
        for (int i = 0; i < 40; ++i) LoopFrame();
    }

    // The level: what its play field reports of the clicks in an empty room.
    Run("GM:AddPlayer('Ann') GM:SetCurrPlayer('Ann') CloseProfiles() StartLevel()");
    for (int i = 0; i < 10; ++i) LoopFrame();
    ASSERT_EQ(CurrentScreen(), "Study");
    // The console is open before the first frame: opened by its key, which pauses the
    // level, or shown as a script error shows it, over a level that runs on.
    enum Before { kClosed, kOpenedByTheKey, kShownOverTheGame };
    struct LevelCase {
        const char* what;
        Before before;
        std::vector<std::string> frames;
        std::string clicks;  // what the play field reported, in order
        bool open;
    } levelCases[] = {
        {"the key, then a click", kClosed, {"`*"}, "", true},
        {"a click, then the key", kClosed, {"*`"}, "down,up", true},
        {"a click between the key pressed twice", kClosed, {"`*`"}, "", false},
        {"pressed before the key, released after it", kClosed, {"v`^"}, "down", true},
        {"pressed in a frame, released before the key in the next", kClosed, {"v", "^`"}, "down,up", true},
        {"open: a click, then the key", kOpenedByTheKey, {"*`"}, "", false},
        {"open: the key, then a click", kOpenedByTheKey, {"`*"}, "down,up", false},
        {"open: pressed before the key, released after it", kOpenedByTheKey, {"v`^"}, "up", false},
        {"shown over the game: a click, then the key", kShownOverTheGame, {"*`"}, "down,up", false},
        {"shown over the game: a click on either side of the key", kShownOverTheGame, {"*`*"}, "down,up,down,up",
         false},
    };
    for (const LevelCase& c : levelCases) {
        SCOPED_TRACE(c.what);
        if (c.before == kOpenedByTheKey) LoopFrame(input("`", 0, 0));
        if (c.before == kShownOverTheGame) Run("Console:Show() Console:SetVisible(true) Console:Go()");
        ASSERT_EQ(console->IsVisible(), c.before != kClosed);
        Run("levelClicks = {}");
        for (const std::string& frame : c.frames) LoopFrame(input(frame, 500, 300));
        for (int i = 0; i < 8; ++i) LoopFrame();
        EXPECT_EQ(Lua("table.concat(levelClicks, ',')"), c.clicks);
        EXPECT_EQ(console->IsVisible(), c.open);
        Run("levelClicks = nil");
        ASSERT_NO_FATAL_FAILURE(closeConsole());
    }
    ExpectCleanLog();
}

// A key typed into the console is the console's alone: the game behind it does not see it
// go down, not even when the console closes later in the same frame.
TEST_F(ShellScriptsTest, AKeyTypedIntoTheConsoleIsNoKeyOfTheGameBehindIt) {
    using backend::os::MsgType;
    Start();
    Tarrock::CConsole* console = Tarrock::CConsole::Instance();
    const backend::os::Message grave = testing_support::KeyMsg(MsgType::KeyDown, 0xC0, '`');
    const backend::os::Message enter = testing_support::KeyMsg(MsgType::KeyDown, 0x0D, 13);
    Click("Profiles.Add");  // no name yet: a message box says so, its OK on Enter
    ASSERT_EQ(Lua("MessageBox ~= nil"), "true");
    for (int i = 0; i < 40; ++i) LoopFrame();  // on show: it takes its keys
    LoopFrame({grave});
    ASSERT_TRUE(console->IsVisible());
    LoopFrame({enter, grave});  // Enter on the console's empty line, then the console closes
    EXPECT_FALSE(console->IsVisible());
    for (int i = 0; i < 3; ++i) LoopFrame();
    EXPECT_EQ(Lua("MessageBox ~= nil"), "true") << "the Enter typed into the console pressed the box's OK";
    LoopFrame({enter});
    EXPECT_EQ(Lua("MessageBox == nil"), "true") << "an Enter for the game closes the box";
    ExpectCleanLog();
}

// The player's keys as SDL sends them: each frame's events go through the window, which
// turns them into its messages, and the frame runs as the program's loop runs it.
class PlayerKeysTest : public ShellScriptsTest {
protected:
    using Frames = std::vector<std::vector<SDL_Event>>;

    void PlayerFrame(std::vector<SDL_Event> events = {}) {
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        std::vector<backend::os::Message> messages;
        backend::os::Message m;
        while (oak->window->PeekMessage(m)) messages.push_back(m);
        LoopFrame(messages);
    }
    // The frames, then enough empty ones for every character typed to be handed out.
    void Play(const Frames& frames) {
        for (const std::vector<SDL_Event>& events : frames) PlayerFrame(events);
        for (int i = 0; i < 20; ++i) PlayerFrame();
    }

    SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = oak->window->Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        return e;
    }
    SDL_Event Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = oak->window->Id();
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
        return e;
    }
    // A key that types its text, down and up again, with the modifiers held.
    std::vector<SDL_Event> Typed(SDL_Keycode sym, SDL_Scancode scancode, const char* text, Uint16 mod = KMOD_NONE) {
        return {Key(true, sym, scancode, mod), Text(text), Key(false, sym, scancode, mod)};
    }
    // Enter alone, down and up again: SDL sends no text for it.
    std::vector<SDL_Event> Enter() {
        return {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE), Key(false, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE)};
    }
    // Letters and spaces on a US layout, all in one frame.
    std::vector<SDL_Event> Word(const std::string& word) {
        std::vector<SDL_Event> events;
        for (char c : word) {
            const bool upper = c >= 'A' && c <= 'Z';
            const char lower = static_cast<char>(upper ? c - 'A' + 'a' : c);
            const SDL_Scancode scancode =
                c == ' ' ? SDL_SCANCODE_SPACE : static_cast<SDL_Scancode>(SDL_SCANCODE_A + (lower - 'a'));
            const char text[2] = {c, 0};
            for (const SDL_Event& e : Typed(lower, scancode, text, upper ? KMOD_LSHIFT : KMOD_NONE)) events.push_back(e);
        }
        return events;
    }
    // Frames of their own: the Alt key, Enter with it, Enter let go, Alt let go.
    Frames AltEnter(bool rightAlt = false) {
        const SDL_Keycode alt = rightAlt ? SDLK_RALT : SDLK_LALT;
        const SDL_Scancode altScancode = rightAlt ? SDL_SCANCODE_RALT : SDL_SCANCODE_LALT;
        const Uint16 mod = rightAlt ? KMOD_RALT : KMOD_LALT;
        return {{Key(true, alt, altScancode, mod)},
                {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, mod)},
                {Key(false, SDLK_RETURN, SDL_SCANCODE_RETURN, mod)},
                {Key(false, alt, altScancode, KMOD_NONE)}};
    }

    bool Windowed() { return oak->System_GetStateBool(OAK_WINDOWED); }
    // Counts the switches between a window and full screen, as the game tells its scripts.
    void CountModeSwitches() { Run("modeSwitches = 0 function FullScreenChange() modeSwitches = modeSwitches + 1 end"); }
};

// Alt+Enter switches between a window and full screen, and does nothing else: the name field
// on the players' screen neither adds its player nor complains of an empty name, whether
// Alt+Enter comes alone, with the right Alt, held down, or in one frame with the name typed
// before it. Enter alone still adds the player, and what AltGr types (on a German layout,
// AltGr+8 and AltGr+9 give the brackets) still goes into the field.
TEST_F(PlayerKeysTest, AltEnterOnThePlayersScreenSwitchesTheModeAndAddsNobody) {
    Start();
    Tarrock::CTextField* field = Control<Tarrock::CTextField>("Profiles.NameField");
    ASSERT_NE(field, nullptr);
    CountModeSwitches();
    for (int i = 0; i < 10; ++i) PlayerFrame();  // the screen fades in and takes its keys

    const Uint16 lalt = KMOD_LALT, ralt = KMOD_RALT;
    Frames held = {{Key(true, SDLK_LALT, SDL_SCANCODE_LALT, lalt)},
                   {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, lalt)},
                   {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, lalt, true)},
                   {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, lalt, true)},
                   // Alt let go first: Enter's repeats and release are still the switch's.
                   {Key(false, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE)},
                   {Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, true)},
                   {Key(false, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE)}};
    std::vector<SDL_Event> oneFrame = Word("Zed");
    for (const SDL_Event& e : {Key(true, SDLK_LALT, SDL_SCANCODE_LALT, lalt),
                               Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN, lalt),
                               Key(false, SDLK_RETURN, SDL_SCANCODE_RETURN, lalt),
                               Key(false, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE)})
        oneFrame.push_back(e);
    Frames altGr = {{Key(true, SDLK_RALT, SDL_SCANCODE_RALT, ralt)},
                    Typed(SDLK_8, SDL_SCANCODE_8, "[", ralt),
                    Typed(SDLK_9, SDL_SCANCODE_9, "]", ralt),
                    {Key(false, SDLK_RALT, SDL_SCANCODE_RALT, KMOD_NONE)}};

    struct Case {
        const char* what;
        std::string typed;  // typed into the field first, in a frame of its own
        Frames keys;
        int switches;       // switches between a window and full screen
        std::string field;  // the field's text afterwards
        int players;
    } cases[] = {
        {"a typed name, then Alt+Enter", "Zed", AltEnter(), 1, "Zed", 0},
        {"the empty field, then Alt+Enter", "", AltEnter(), 1, "", 0},
        {"a typed name, then the right Alt with Enter", "Zed", AltEnter(true), 1, "Zed", 0},
        {"Alt+Enter held down", "Zed", held, 1, "Zed", 0},
        {"the name and Alt+Enter in one frame", "", {oneFrame}, 1, "Zed", 0},
        {"AltGr typing brackets", "Zed", altGr, 0, "Zed[]", 0},
        {"Enter alone adds the player", "Zed", {Enter()}, 0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field->SetText("");
        if (!c.typed.empty()) Play({Word(c.typed)});
        ASSERT_EQ(field->GetText(), c.typed);
        Run("modeSwitches = 0");
        const bool windowedBefore = Windowed();
        Play(c.keys);
        EXPECT_EQ(Lua("modeSwitches"), std::to_string(c.switches));
        EXPECT_EQ(Windowed(), c.switches % 2 ? !windowedBefore : windowedBefore) << "the mode itself switched";
        EXPECT_EQ(Lua("MessageBox == nil"), "true") << "no box opened";
        EXPECT_EQ(field->GetText(), c.field);
        EXPECT_EQ(Lua("GM:GetProfilesCount()"), std::to_string(c.players));
    }
    EXPECT_EQ(Lua("GM:GetCurrPlayer().name"), "Zed");
    ExpectCleanLog();
}

// A message box, whose OK is pressed by Enter, stays open through Alt+Enter; the console's
// line is neither run nor cleared by it, and takes what AltGr types (on a German layout,
// AltGr+Q gives "@"). The mode switches each time.
TEST_F(PlayerKeysTest, AMessageBoxAndTheConsoleLineStayAsTheyAreThroughAltEnter) {
    Start();
    Tarrock::CConsole* console = Tarrock::CConsole::Instance();
    ASSERT_NE(console, nullptr);
    CountModeSwitches();
    Click("Profiles.Add");  // no name yet: a message box says so
    ASSERT_EQ(Lua("MessageBox ~= nil"), "true");
    for (int i = 0; i < 40; ++i) PlayerFrame();  // on show: it takes its keys
    const bool windowed = Windowed();

    Play(AltEnter());
    EXPECT_EQ(Lua("modeSwitches"), "1");
    EXPECT_NE(Windowed(), windowed);
    EXPECT_EQ(Lua("MessageBox ~= nil"), "true") << "Alt+Enter pressed the box's OK";
    Play({Enter()});
    EXPECT_EQ(Lua("MessageBox == nil"), "true") << "Enter alone presses it";

    Play({Typed(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, "`")});
    ASSERT_TRUE(console->IsVisible());
    Play({Word("players")});
    ASSERT_EQ(console->GetInput(), "players");
    const std::size_t lines = console->GetLines().size();
    Play(AltEnter());
    EXPECT_EQ(Lua("modeSwitches"), "2");
    EXPECT_EQ(Windowed(), windowed);
    EXPECT_TRUE(console->IsVisible());
    EXPECT_EQ(console->GetInput(), "players") << "Alt+Enter ran the console's line";
    EXPECT_EQ(console->GetLines().size(), lines);
    Play({{Key(true, SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT)},
          Typed(SDLK_q, SDL_SCANCODE_Q, "@", KMOD_RALT),
          {Key(false, SDLK_RALT, SDL_SCANCODE_RALT, KMOD_NONE)}});
    EXPECT_EQ(console->GetInput(), "players@");
    Play({Typed(SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, "`")});
    EXPECT_FALSE(console->IsVisible());
    ExpectCleanLog();
}

// "help" answers with one line per command. The console draws its output lines upwards
// from its input line, each 0.7 of the built-in font's line apart, from x = 10 on the
// 1024-pixel band: every line of the help must be inside the band and on the screen.
TEST_F(ShellScriptsTest, TheConsoleHelpShowsEveryCommandOnALineOfItsOwnInsideTheConsole) {
    Start();
    Tarrock::CConsole* console = Tarrock::CConsole::Instance();
    console->Clear();
    console->ProcessLine("help");
    const std::vector<std::string> lines = console->GetLines();
    ASSERT_EQ(std::to_string(lines.size()), Lua("#ConsoleCommandNames()"));
    EXPECT_EQ(lines.front(), "close: hides the console");
    EXPECT_EQ(lines.back(), "state NAME: the current player's value of NAME");

    Tarrock::CResourceManager::FontHandle handle =
        Tarrock::CResourceManager::GetInstance()->GetFont(oakFont::kSystemFontName, true);
    oakFont* font = handle.GetValue();
    ASSERT_NE(font, nullptr);
    const float scale = font->GetScale();
    font->SetScale(0.7f);
    const float step = font->GetHeight() * 0.7f;
    const float top = static_cast<float>(console->GetHeight()) - step * static_cast<float>(lines.size());
    EXPECT_GE(top, 0.0f) << "the oldest help line is cut off at the top of the screen";
    for (const std::string& line : lines) EXPECT_LE(10.0f + font->GetStringWidth(line.c_str()), 1024.0f) << line;
    font->SetScale(scale);
    ExpectCleanLog();
}

// The level left for the menu: the menu is current at once, the level goes, the players
// are saved. The menu tells the current player's progress in the study, with Play saying
// what it will do: begin, go on with the round under way, or play the completed study again.
TEST_F(ShellScriptsTest, ALevelLeftGivesWayToTheMenuWhichTellsThePlayersProgress) {
    Start();
    Run("GM:AddPlayer('Ann') GM:SetCurrPlayer('Ann') CloseProfiles()");
    Frame();
    EXPECT_EQ(Lua("MainMenu.progress:GetText()"), "");
    EXPECT_EQ(Lua("MainMenu.play:GetTitle()"), "Play");

    Click("MainMenu.Play");
    EXPECT_EQ(CurrentScreen(), "Study");
    Run("GM:GetCurrPlayer().gameState:AddState('StudyFinds', 'quill')");
    Run("OnLevelLeave('Study')");
    EXPECT_EQ(CurrentScreen(), "MainMenu");
    Frame();
    EXPECT_EQ(Find("Study"), nullptr) << "the level has gone";
    EXPECT_NE(ReadFile(PlayerFile("Ann")).find("Name=\"StudyFinds\" Value=\"quill\""), std::string::npos);
    const std::string total = Lua("#StudyLayout.finds");
    EXPECT_EQ(Lua("MainMenu.progress:GetText()"), "The study: 1 of " + total + " found");
    EXPECT_EQ(Lua("MainMenu.play:GetTitle()"), "Continue");

    const std::string every =
        "for _, find in ipairs(StudyLayout.finds) do state:AddState('StudyFinds', find.name) end ";
    const struct {
        const char* what;
        std::string state;  // Lua with `state`, the player's game state, emptied first
        std::string progress;
        const char* play;
    } cases[] = {
        {"nothing done", "", "", "Play"},
        {"two finds", "state:AddState('StudyFinds', 'quill') state:AddState('StudyFinds', 'teacup')",
         "The study: 2 of " + total + " found", "Continue"},
        {"only the key taken", "state:AddState('StudySteps', 'key')", "The study: 0 of " + total + " found",
         "Continue"},
        {"completed", "state:SetState('StudyComplete', '1') " + every, "The study: completed", "Play again"},
        {"completed, a round under way",
         "state:SetState('StudyComplete', '1') state:AddState('StudyFinds', 'compass')",
         "The study: completed; 1 of " + total + " found again", "Continue"},
        {"completed before the study kept its own completion",
         "state:SetState(COMPLETE_QUEST, '1') state:SetState('StudyFound', '5')", "The study: completed",
         "Play again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run("local state = GM:GetCurrPlayer().gameState state:Clear() " + c.state + " ShowMainMenu()");
        EXPECT_EQ(Lua("MainMenu.progress:GetText()"), c.progress);
        EXPECT_EQ(Lua("MainMenu.play:GetTitle()"), c.play);
        Frame();
    }

    // Another player: the menu tells that player's progress.
    Run("local state = GM:GetCurrPlayer().gameState state:Clear() state:AddState('StudyFinds', 'quill') "
        "GM:AddPlayer('Boris') ShowProfiles()");
    Frame();
    Tarrock::CListboxEntityEx* list = Control<Tarrock::CListboxEntityEx>("Profiles.PlayersList");
    ASSERT_NE(list, nullptr);
    list->SetSelectedPos(1);
    Click("Profiles.Select");
    EXPECT_EQ(Lua("MainMenu.progress:GetText()"), "");
    EXPECT_EQ(Lua("MainMenu.play:GetTitle()"), "Play");
    list->SetSelectedPos(0);
    Click("Profiles.Select");
    EXPECT_EQ(Lua("MainMenu.progress:GetText()"), "The study: 1 of " + total + " found");
    ExpectCleanLog();
}

// A save that fails tells the player once, in a message box, why; the failures after it
// say nothing more until a save has succeeded in between. The scripts' own saves are told
// at once, the game manager's own (a level built, a play field gone) within a frame.
TEST_F(ShellScriptsTest, AFailedSaveIsToldOnceAndAgainOnlyAfterASuccess) {
    enum Stands { kFile, kFolder, kFifo };
    const struct {
        const char* what;
        std::string blocked;  // where something stands that no save can write through
        Stands stands;        // what stands there
        const char* reason;   // how the reason begins
    } cases[] = {
        {"a file where the players' folder should be", "data", kFile, "can't create the folder: "},
        {"a folder where the players list should be", "data/users.xml", kFolder, "can't replace the file: "},
        {"a FIFO where the players list should be", "data/users.xml", kFifo, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();
        fs::remove_all(save.path() + "data");
        fs::create_directories(save.path() + "data");
        Start();
        Run("GM:AddPlayer('Ann') GM:SetCurrPlayer('Ann') CloseProfiles() "
            "told = {} local show = ShowMessageBox "
            "function ShowMessageBox(title, text, onClose) table.insert(told, title .. '|' .. text) "
            "show(title, text, onClose) end");
        const std::string where = save.path() + c.blocked;
        auto block = [&] {
            fs::remove_all(where);
            if (c.stands == kFolder) fs::create_directories(where);
            else if (c.stands == kFifo) ASSERT_EQ(::mkfifo(where.c_str(), 0600), 0);
            else testing_support::WriteFile(where, "in the way");
        };
        auto unblock = [&] {
            fs::remove_all(where);
            fs::create_directories(save.path() + "data");
        };
        auto told = [&] { return Lua("#told"); };
        ASSERT_EQ(Lua("Shell.SavePlayers()"), "true");
        LoopFrame();
        EXPECT_EQ(told(), "0");

        // The scripts' save fails: the box says so at once, with the reason.
        block();
        EXPECT_EQ(Lua("Shell.SavePlayers()"), "false");
        EXPECT_EQ(told(), "1");
        EXPECT_EQ(Lua("MessageBox ~= nil"), "true");
        const std::string reason = Lua("GM.last_players_save_result_");
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        EXPECT_EQ(Lua("told[1]"), "Not saved|Your progress could not be saved:\n" + reason);
        // More failures, the box closed between them, the engine's own save among them:
        // nothing more is told.
        Run("Shell.SavePlayers()");
        LoopFrame();
        Click("MessageBox.OK");
        EXPECT_EQ(Lua("MessageBox"), "nil");
        Run("Progress.Step('Study', 'key')");
        EXPECT_FALSE(app->GetGameManager()->SavePlayers());
        for (int i = 0; i < 3; ++i) LoopFrame();
        EXPECT_EQ(told(), "1");
        EXPECT_EQ(Lua("MessageBox"), "nil");

        // A save that succeeds, then fails again: told again, the engine's save within a
        // frame as the scripts' at once.
        for (bool engine : {true, false}) {
            SCOPED_TRACE(engine ? "the engine's own saves" : "the scripts' saves");
            unblock();
            if (engine) {
                EXPECT_TRUE(app->GetGameManager()->SavePlayers());
                LoopFrame();
            } else {
                EXPECT_EQ(Lua("Shell.SavePlayers()"), "true");
            }
            EXPECT_EQ(Lua("GM.last_players_save_result_"), "");
            block();
            const std::string before = told();
            if (engine) {
                EXPECT_FALSE(app->GetGameManager()->SavePlayers());
                LoopFrame();
            } else {
                EXPECT_EQ(Lua("Shell.SavePlayers()"), "false");
            }
            EXPECT_EQ(told(), std::to_string(std::stoi(before) + 1));
            EXPECT_EQ(Lua("MessageBox ~= nil"), "true");
            Frame();  // the box's controls come in
            Click("MessageBox.OK");
            EXPECT_EQ(Lua("MessageBox"), "nil");
        }
        unblock();
    }
}

// What loading the players found damaged at the start is told on the profile screen, in the
// game's own words, on its first visit and never again: at once when nobody is left to play
// (the screen opens by itself), else when the player opens it. Nothing is told over the menu,
// and a start that found nothing tells nothing.
TEST_F(ShellScriptsTest, DamageFoundAtTheStartIsToldOnceOnTheProfileScreen) {
    const std::string data = save.path() + "data/";
    const std::string listLost =
        "The list of players was damaged and has been started anew; the progress saved with it is lost. Add "
        "your name to play on.";
    auto progressLost = [](const std::string& name) {
        return "The saved progress of " + name + " could not be read and is lost, so " + name +
               " has been taken off the list.";
    };
    auto write = [&](const std::string& file, const std::string& text) {
        return [=] { testing_support::WriteFile(data + file, text); };
    };
    const struct {
        const char* what;
        std::function<void()> damage;
        std::string told;  // "" for nothing
        bool byItself;     // nobody is left to play: the screen opens at the start
    } cases[] = {
        {"nothing damaged", [] {}, "", false},
        {"the list's checksum",
         [&] {
             const std::string users = ReadFile(data + "users.xml");
             const std::size_t at = users.find("Name=\"Bob\"");
             ASSERT_NE(at, std::string::npos) << users;
             testing_support::WriteFile(data + "users.xml", users.substr(0, at) + "Name=\"Rob\"" + users.substr(at + 10));
         },
         listLost, true},
        {"the list cut to '<'", write("users.xml", "<"), listLost, true},
        {"another player's file", write("Bob_state.xml", "<GameState>"), progressLost("Bob"), false},
        {"the current player's file", write("Ann_state.xml", "<GameState>"), progressLost("Ann"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.reset();
        fs::remove_all(data);
        fs::create_directories(data);
        Start();
        Run("GM:AddPlayer('Ann') GM:AddPlayer('Bob') GM:SetCurrPlayer('Ann') Shell.SavePlayers()");
        app.reset();
        c.damage();
        Start();

        EXPECT_EQ(Lua("Profiles ~= nil"), c.byItself ? "true" : "false");
        if (!c.byItself) {
            EXPECT_EQ(Lua("MessageBox"), "nil") << "told over the menu";
            Click("MainMenu.Profiles");
        }
        EXPECT_EQ(Lua("MessageBox ~= nil"), c.told.empty() ? "false" : "true");
        if (!c.told.empty()) {
            EXPECT_TRUE(Shown(c.told));
            Click("MessageBox.OK");
        }

        // Back to the menu, and the screen again: nothing more is told.
        if (Lua("GM:GetCurrPlayer()") == "nil") Run("GM:AddPlayer('Cy') GM:SetCurrPlayer('Cy')");
        Click("Profiles.Back");
        for (int i = 0; i < 10; ++i) LoopFrame();
        ASSERT_EQ(Lua("Profiles"), "nil");
        Click("MainMenu.Profiles");
        EXPECT_EQ(Lua("Profiles ~= nil"), "true");
        EXPECT_EQ(Lua("MessageBox"), "nil") << "told again";
        if (!c.told.empty()) {
            EXPECT_FALSE(Shown(c.told));
        }
        EXPECT_TRUE(testing_support::LogComplaints(Log(), "Error:").empty()) << Log();
    }
}

}  // namespace
