// The developer console: its history file, keys and completion, commands through
// the scripts, blocking a script in a nested frame loop, and its lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include <SDL.h>
#include <sys/stat.h>
#include <utf8.h>

#include <luabind/luabind.hpp>
#include <memory>

extern "C" {
#include <lauxlib.h>
}

#include "Tarrock/Console/Console.h"
#include "Tarrock/Entity/MouseHolder.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "backend/gfx/device.h"
#include "platform/fonts/oakFont.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/core_fixture.h"
#include "support/fake_clock.h"
#include "support/hang_guard.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

namespace {

using backend::os::MsgType;
using Tarrock::CConsole;
using Tarrock::CScriptManager;
using testing_support::KeyMsg;

const int kTab = 9, kEnter = 13, kBackspace = 8, kUp = 38, kDown = 40;

// The scripts' side of the console, as the game's scripts would write it.
const char kConsoleScripts[] =
    "function RegisterConsoleCommands()\n"
    "  Console:RegisterCommand('debug') Console:RegisterCommand('demo')\n"
    "  Console:RegisterCommand('quit') Console:RegisterCommand('debug')\n"
    "end\n"
    "received = {}\n"
    "function ProcessConsoleCommand(line)\n"
    "  received[#received + 1] = line\n"
    "  if line == 'silent' then return '' end\n"
    "  return 'did: ' .. line\n"
    "end\n"
    "function GetAutocompletion(input, prefix) return 'completed(' .. input .. '|' .. prefix .. ')' end\n";

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.reset(new PlinthFramework::CEngine());
        oak = static_cast<OAK_Impl*>(engine->mOak);
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateBool(OAK_DONTSUSPEND, true);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 320);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 240);
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
        engine->mSaveFolder = dir.path();
        engine->mEntityManager = new EntityManager();
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CScriptManager::Instance()->RunString(kConsoleScripts);
    }

    // The game obtains the console at start-up; from then on the global "Console" is it.
    void Start() { ASSERT_NE(console(), nullptr); }
    void TearDown() override { engine.reset(); }

    std::string HistoryPath() const { return dir.file("ConsoleHistory.txt"); }

    // Deletes the entity manager, and the console with it; a new, empty manager follows.
    void EndConsole() {
        delete engine->mEntityManager;
        engine->mEntityManager = new EntityManager();
    }

    void Key(int key, int chr = 0, int mods = 0) {
        oakInputEvent e{};
        e.type = INPUT_KEYDOWN;
        e.key = key;
        e.chr = chr;
        e.flags = mods;
        if (!console()->HandleKey(e)) console()->OnChar(chr);
    }
    void Type(const std::string& text) {
        for (char c : text) Key(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c, c);
    }
    void Enter(const std::string& text) {
        Type(text);
        Key(kEnter, kEnter);
    }

    std::string LuaText(const std::string& chunk) {
        lua_State* L = CScriptManager::Instance()->GetState();
        luaL_dostring(L, ("return " + chunk).c_str());
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        return v;
    }

    CConsole* console() { return CConsole::Instance(); }

    testing_support::TempDir dir;
    // After the engine: a console no manager owned, the Lua state and the log go too.
    testing_support::ScopedScripts scripts;
    testing_support::FakeClock clock;
    std::unique_ptr<PlinthFramework::CEngine> engine;
    OAK_Impl* oak = nullptr;
};

TEST_F(ConsoleTest, ItIsMadeHiddenAndStoppedOnTopOfEverythingWithTheScriptsCommands) {
    CConsole* c = console();
    EXPECT_EQ(c->GetName(), "app_console");
    EXPECT_FALSE(c->GetVisibleFlag());
    EXPECT_TRUE(c->GetPausedFlag());
    EXPECT_FLOAT_EQ(c->GetZ(), 10000.0f);
    EXPECT_FLOAT_EQ(c->GetOwnLayer(), 100.0f);
    EXPECT_EQ(engine->mEntityManager->GetPendingList().size(), 1u);
    EXPECT_EQ(c->GetCommands(), (std::list<std::string>{"debug", "demo", "quit"})) << "each name once";
    EXPECT_EQ(LuaText("tostring(Console:IsVisible())"), "false");
    EXPECT_EQ(LuaText("Console:ElapsedTime()"), "0");
    EXPECT_EQ(c->GetHistoryFile(), dir.file("ConsoleHistory.txt"));
}

struct HistoryCase {
    const char* what;
    const char* file;
    std::vector<std::string> history;
    unsigned position;
};

TEST_F(ConsoleTest, TheHistoryFileIsReadWithItsPositionKeptInsideTheHistory) {
    const HistoryCase cases[] = {
        {"position inside", "1\nfirst\nsecond\n", {"first", "second"}, 1},
        {"position at the end", "2\nfirst\nsecond\n", {"first", "second"}, 2},
        {"position past the end", "7\nfirst\nsecond\n", {"first", "second"}, 2},
        {"a huge position", "99999999999999999999999\nonly\n", {"only"}, 1},
        {"not a number", "abc\nfirst\n", {}, 0},
        {"a negative number", "-1\nfirst\n", {}, 0},
        {"a number with more behind it", "1x\nfirst\n", {}, 0},
        {"an empty file", "", {}, 0},
        {"Windows line ends", "1\r\nfirst\r\nsecond\r\n", {"first", "second"}, 1},
        {"no last line feed", "0\nfirst\nsecond", {"first", "second"}, 0},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::WriteFile(HistoryPath(), c.file);
        EXPECT_EQ(console()->GetHistory(), c.history);
        EXPECT_EQ(console()->GetHistoryPos(), c.position);
        // Browsing back from a clamped position reaches the newest entry first.
        if (!c.history.empty() && c.position == c.history.size()) {
            Key(kUp);
            EXPECT_EQ(console()->GetInput(), c.history.back());
        }
        EndConsole();
    }
}

TEST_F(ConsoleTest, APipeInPlaceOfTheHistoryFileIsNoHistoryAndIsNeverWaitedOn) {
    ASSERT_EQ(mkfifo(HistoryPath().c_str(), 0600), 0);
    EXPECT_TRUE(testing_support::ReturnsWithoutBlocking([&] { Start(); }));
    EXPECT_TRUE(console()->GetHistory().empty());
}

TEST_F(ConsoleTest, TheHistoryGoesBackToItsFileWhenTheConsoleIsDeleted) {
    testing_support::WriteFile(HistoryPath(), "1\nold\n");
    Enter("new one");
    Enter("new one");
    Enter("");
    EXPECT_EQ(console()->GetHistory(), (std::vector<std::string>{"old", "new one"})) << "a repeat is stored once";
    Key(kUp);
    EndConsole();
    EXPECT_EQ(CConsole::Existing(), nullptr);
    EXPECT_EQ(testing_support::ReadFile(HistoryPath()), "1\nold\nnew one\n");

    EXPECT_EQ(console()->GetHistory(), (std::vector<std::string>{"old", "new one"}));
    EXPECT_EQ(console()->GetHistoryPos(), 1u);
    console()->ClearHistory();
    EndConsole();
    EXPECT_EQ(testing_support::ReadFile(HistoryPath()), "0\n");
}

TEST_F(ConsoleTest, AHistoryThatCannotBeSavedIsReportedInTheLog) {
    engine->mSaveFolder = dir.file("missing/");
    Enter("lost");
    EndConsole();
    const std::string log = testing_support::ReadFile(dir.file("Log.html"));
    EXPECT_NE(log.find("The console history could not be saved to "), std::string::npos) << log;
    EXPECT_NE(log.find("missing/ConsoleHistory.txt"), std::string::npos);
}

TEST_F(ConsoleTest, EnteredLinesGoToTheScriptsAndTheirAnswersToTheOutput) {
    Enter("  debug level 2  ");
    Enter("silent");
    ASSERT_EQ(console()->GetLines(), std::vector<std::string>{"did: debug level 2"}) << "trimmed; an empty answer adds nothing";
    EXPECT_EQ(LuaText("received[1]"), "debug level 2");
    EXPECT_EQ(LuaText("received[2]"), "silent");
    EXPECT_TRUE(console()->GetInput().empty());
    EXPECT_TRUE(console()->GetPrefix().empty());

    // Typing: backspace, characters outside the printable range, the toggle key.
    Type("ab");
    Key(kBackspace, kBackspace);
    Key('~', '~');
    Key(192, '`');
    Key(0x7F, 0x7F);
    EXPECT_EQ(console()->GetInput(), "a");
    EXPECT_EQ(console()->GetPrefix(), "a");

    // A command that fails is reported, and the console goes on.
    CScriptManager::Instance()->RunString("function ProcessConsoleCommand(line) error('bad command') end");
    Key(kBackspace, kBackspace);
    Enter("x");
    const std::vector<std::string> lines = console()->GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("bad command"), std::string::npos);
}

TEST_F(ConsoleTest, WhatAConsoleLinePrintsAppearsOnTheConsoleAndStandardOutput) {
    // The game's own commands: "lua" runs its code, and prints nothing of a call that
    // gives nothing back.
    CScriptManager::Instance()->RunFile(OAK_SOURCE_DIR "/data/Scripts/DevConsole.lua");
    Start();
    console()->Clear();
    testing::internal::CaptureStdout();
    // Entered as Enter hands them on: the typing keys of brackets are the console's own.
    console()->ProcessLine("lua print(1)");
    console()->ProcessLine("lua print('two', nil, {} ~= nil)");
    console()->ProcessLine("lua 6 * 7");
    CScriptManager::Instance()->RunString("print('not from a console line')");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    // The console's font has no tab: the console shows spaces to the next tab stop, standard
    // output keeps the tabs.
    EXPECT_EQ(console()->GetLines(), (std::vector<std::string>{"1", "two     nil     true", "42"}));
    EXPECT_EQ(out, "1\ntwo\tnil\ttrue\nnot from a console line\n");
}

// The game's own console commands, read from its script, for the tests of what a "lua"
// line shows. The shell's table is there before the script adds to it.
class GameConsoleTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        CScriptManager::Instance()->RunString("Shell = {}");
        CScriptManager::Instance()->RunFile(OAK_SOURCE_DIR "/data/Scripts/DevConsole.lua");
        Start();
        console()->Clear();
    }
    // The log, with plain line feeds.
    std::string Log() const {
        std::string text = testing_support::ReadFile(dir.file("Log.html"));
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    // What the line adds to the console, and what it prints on standard output.
    std::vector<std::string> Answer(const std::string& line, std::string* out = nullptr) {
        console()->Clear();
        testing::internal::CaptureStdout();
        console()->ProcessLine(line);
        std::fflush(stdout);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        return console()->GetLines();
    }
};

// A tab shows as spaces up to the next column that is a multiple of 8 (characters, not
// bytes); each line of a text of several lines starts at column 0.
TEST_F(GameConsoleTest, PrintedTabsShowAsSpacesToTheNextTabStopOfEightColumns) {
    const struct {
        const char* line;
        std::vector<std::string> shown;
        const char* out;
    } cases[] = {
        {"lua print(1, 'x')", {"1       x"}, "1\tx\n"},
        {"lua print('abcdefg', 'x')", {"abcdefg x"}, "abcdefg\tx\n"},
        {"lua print('abcdefgh', 'x')", {"abcdefgh        x"}, "abcdefgh\tx\n"},
        {"lua print('\\t\\tx')", {"                x"}, "\t\tx\n"},
        {"lua print('\\195\\169', 'x')", {"\xC3\xA9       x"}, "\xC3\xA9\tx\n"},
        {"lua print('ab\\n\\tc')", {"ab", "        c"}, "ab\n\tc\n"},
        {"lua print(1, nil, 'x')", {"1       nil     x"}, "1\tnil\tx\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string out;
        EXPECT_EQ(Answer(c.line, &out), c.shown);
        EXPECT_EQ(out, c.out);
    }
    // Any text the console shows, not only what print writes.
    console()->Clear();
    CScriptManager::Instance()->RunString("Console:Log('a\\tb')");
    EXPECT_EQ(console()->GetLines(), std::vector<std::string>{"a       b"});
}

// A line of tabs widens eightfold on the console: what it keeps is still cut to the size
// of any line, and says how long the line was.
TEST_F(GameConsoleTest, ALongLineOfTabsIsCutAsAnyLongLineIs) {
    const std::string tabs(100000, '\t');
    console()->AddLine(tabs);
    const std::string line = console()->GetLines().back();
    const size_t note = line.find(" [... cut");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(note, 64u * 1024);
    EXPECT_EQ(line.substr(0, note), std::string(note, ' '));
    EXPECT_EQ(line.substr(note), " [... cut, 100000 bytes in all]");
}

TEST_F(GameConsoleTest, EveryValueALineReturnsIsShownTrailingNilsToo) {
    const struct {
        const char* line;
        std::vector<std::string> shown;
    } cases[] = {
        {"lua return 2, 'y', nil", {"2  y  nil"}},
        {"lua 1, nil, nil", {"1  nil  nil"}},
        {"lua return nil", {"nil"}},
        {"lua nil", {"nil"}},
        {"lua nil, 3", {"nil  3"}},
        {"lua return", {}},
        {"lua local x = 1", {}},
        {"lua", {}},
        {"lua 6 * 7", {"42"}},
        {"lua print('p') return false", {"p", "false"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Answer(c.line), c.shown);
    }
    EXPECT_EQ(Log().find("Error:"), std::string::npos) << Log();
}

// What a typed line raises is reported as any script error is: on the console (which shows
// nothing else for the line) and as a row of the log with its traceback, said the engine's
// way: wrong arguments in the reference's words, and the place, the typed code standing for
// the file, before a value that is no text as before a text.
TEST_F(GameConsoleTest, WhatALineRaisesIsReportedAsTheEngineReportsAScriptError) {
    const struct {
        const char* line;
        std::string shown;  // a trailing '*' matches any rest
    } cases[] = {
        {"lua Console:SetXY(512)",
         "[string \"Console:SetXY(512)\"]:1: wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number)"},
        {"lua Console:Log(true)",
         "[string \"Console:Log(true)\"]:1: wrong arguments to 'Console:Log': it takes Log(number) or Log(string)"},
        {"lua Console.SetXY(1, 2)",
         "[string \"Console.SetXY(1, 2)\"]:1: wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number); "
         "the call may need ':' in place of '.'"},
        {"lua error('text')", "[string \"error('text')\"]:1: text"},
        {"lua error('text', 0)", "text"},
        {"lua error({code = 7})", "[string \"error({code = 7})\"]:1: table: 0x*"},
        {"lua error(nil)", "[string \"error(nil)\"]:1: nil"},
        {"lua error()", "[string \"error()\"]:1: nil"},
        {"lua error(setmetatable({}, {__tostring = function() return 'seven' end}))",
         "[string \"error(setmetatable({}, {__tostring = functi...\"]:1: seven"},
        {"lua local t = nil; return t.x",
         "[string \"local t = nil; return t.x\"]:1: attempt to index local 't' (a nil value)"},
        {"lua 1 +", "[string \"1 +\"]:1: unexpected symbol near '1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CScriptManager::Instance()->ForgetRepeatedErrors();
        console()->Hide();
        const std::vector<std::string> lines = Answer(c.line);
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0]);
        const std::string& line = lines[0];
        if (c.shown.back() == '*')
            EXPECT_EQ(line.compare(0, c.shown.size() - 1, c.shown, 0, c.shown.size() - 1), 0) << line;
        else
            EXPECT_EQ(line, c.shown);
        EXPECT_TRUE(console()->IsVisible());
        const std::string log = Log();
        EXPECT_NE(log.find("<strong>Lua error:</strong> " + HtmlEscape(line) + "<br />\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("candidates"), std::string::npos) << log;
        EXPECT_EQ(log.find("custom ["), std::string::npos) << log;
        EXPECT_EQ(CScriptManager::Instance()->GetStackSize(), 0);
    }
    // A run-time error's row has the traceback of where it was raised.
    Answer("lua error({code = 7})");
    EXPECT_NE(Log().find("in function 'error'"), std::string::npos) << Log();
}

// Whoever types a line waits for its answer: the same failing line entered again at once is
// shown again, while the log counts it as any repeated error.
TEST_F(GameConsoleTest, ALineThatFailsAgainIsShownAgainAndCountedInTheLog) {
    const std::string said =
        "[string \"Console:SetXY(1)\"]:1: wrong arguments to 'CEntity:SetXY': it takes SetXY(number, number)";
    EXPECT_EQ(Answer("lua Console:SetXY(1)"), std::vector<std::string>{said});
    console()->Hide();
    EXPECT_EQ(Answer("lua Console:SetXY(1)"), std::vector<std::string>{said});
    EXPECT_TRUE(console()->IsVisible());
    const std::string log = Log();
    const size_t row = log.find("<strong>Lua error:</strong> " + HtmlEscape(said));
    ASSERT_NE(row, std::string::npos) << log;
    EXPECT_EQ(log.find("<strong>Lua error:</strong> " + HtmlEscape(said), row + 1), std::string::npos) << log;
    EXPECT_NE(log.find("the same error came 1 more time"), std::string::npos) << log;
}

// The game's other commands are reported the same way when they fail.
TEST_F(GameConsoleTest, ACommandThatFailsIsReportedAsAScriptError) {
    const std::vector<std::string> lines = Answer("players");  // no game manager here
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("DevConsole.lua:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("attempt to index global 'GM' (a nil value)"), std::string::npos) << lines[0];
    EXPECT_NE(Log().find("<strong>Lua error:</strong> " + HtmlEscape(lines[0])), std::string::npos) << Log();
}

TEST_F(ConsoleTest, UpAndDownBrowseTheHistoryAndCtrlChangesTheHeight) {
    for (const char* line : {"one", "two", "three"}) Enter(line);
    Key(kUp);
    EXPECT_EQ(console()->GetInput(), "three");
    Key(kUp);
    EXPECT_EQ(console()->GetInput(), "two");
    Key(kDown);
    EXPECT_EQ(console()->GetInput(), "three");
    Key(kDown);
    EXPECT_EQ(console()->GetInput(), "") << "past the newest entry";
    EXPECT_EQ(console()->GetHistoryPos(), 3u);
    Key(kDown);
    EXPECT_EQ(console()->GetHistoryPos(), 3u);
    for (int i = 0; i < 5; ++i) Key(kUp);
    EXPECT_EQ(console()->GetInput(), "one");

    const unsigned height = console()->GetHeight();
    Key(kDown, 0, OAKINP_CTRL);
    const unsigned step = console()->GetHeight() - height;
    EXPECT_GT(step, 0u);
    Key(kUp, 0, OAKINP_CTRL);
    EXPECT_EQ(console()->GetHeight(), height);
    console()->SetHeight(step / 2);
    Key(kUp, 0, OAKINP_CTRL);
    EXPECT_EQ(console()->GetHeight(), 0u) << "never below nothing";
    Key('V', 'v', OAKINP_CTRL);  // no clipboard text headless: nothing pasted
    EXPECT_EQ(console()->GetInput(), "one");
}

// The input line is one line: pasted line breaks become spaces, so an entry never holds a
// line feed that would split it in two in the history file.
TEST_F(ConsoleTest, PastedLineBreaksBecomeSpacesAndTheHistoryKeepsOneEntry) {
    ASSERT_EQ(SDL_SetClipboardText("lua print(1)\nprint(2)\r\nprint(3)\r"), 0) << SDL_GetError();
    Type("x ");
    Key('V', 'v', OAKINP_CTRL);
    EXPECT_EQ(console()->GetInput(), "x lua print(1) print(2) print(3) ");
    Key(kEnter, kEnter);
    SDL_SetClipboardText("");
    ASSERT_EQ(console()->GetHistory(), std::vector<std::string>{"x lua print(1) print(2) print(3)"});
    EndConsole();
    EXPECT_EQ(console()->GetHistory(), std::vector<std::string>{"x lua print(1) print(2) print(3)"});
    EXPECT_EQ(console()->GetHistoryPos(), 1u);
}

TEST_F(ConsoleTest, TabCyclesThroughTheMatchingCommandsAndAsksTheScriptsOtherwise) {
    Key(kTab);
    EXPECT_EQ(console()->GetInput(), "") << "nothing to complete";
    Type("de");
    Key(kTab);
    EXPECT_EQ(console()->GetInput(), "debug ");
    Key(kTab);
    EXPECT_EQ(console()->GetInput(), "demo ");
    Key(kTab);
    EXPECT_EQ(console()->GetInput(), "debug ");
    EXPECT_EQ(console()->GetPrefix(), "de");

    Key(kEnter, kEnter);
    Type("xy z");
    Key(kTab);
    EXPECT_EQ(console()->GetInput(), "completed(xy z|xy z)") << "through GetAutocompletion";
    CScriptManager::Instance()->RunString("GetAutocompletion = nil");
    Key(kEnter, kEnter);
    Type("zz");
    Key(kTab);
    EXPECT_EQ(console()->GetInput(), "zz");
}

TEST_F(ConsoleTest, ScriptsLogTextsAndNumbersAndTheLast25LinesAreKept) {
    Start();
    CScriptManager::Instance()->RunString("for i = 1, 30 do Console:Log('line ' .. i) end Console:Log(1.5) Console:Log(3)");
    const std::vector<std::string> lines = console()->GetLines();
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines.front(), "line 8");
    EXPECT_EQ(lines[22], "line 30");
    EXPECT_EQ(lines[23], "1.5");
    EXPECT_EQ(lines.back(), "3");
}

TEST_F(ConsoleTest, RunFileSkipsEmptyAndCommentLinesAndEachLineEntersTheHistory) {
    Start();
    testing_support::WriteFile(dir.file("cmds.txt"), "first\n\n;comment\r\nsecond\r\n");
    EXPECT_EQ(LuaText("tostring(Console:RunFile('" + dir.file("cmds.txt") + "'))"), "true");
    EXPECT_EQ(console()->GetHistory(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(console()->GetLines(), (std::vector<std::string>{"did: first", "did: second"}));
}

// Whatever cannot be read as a text file is refused with the file, as the script named it,
// and the reason, and runs nothing. A pipe in the path's place must not hold the console up
// waiting for a writer.
TEST_F(ConsoleTest, RunFileRefusesWhatIsNotAReadableRegularFile) {
    Start();
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    testing_support::WriteFile(dir.file("locked.txt"), "first\n");
    ::chmod(dir.file("locked.txt").c_str(), 0);
    const bool root = ::geteuid() == 0;  // root reads the locked file all the same
    const std::string longName = dir.file(std::string(200, 'n') + ".txt");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"nope.txt", "No such file or directory"},
        {dir.file("missing.txt"), "No such file or directory"},
        {longName, "No such file or directory"},
        {dir.path(), "Is a directory"},
        {dir.file("pipe"), "Invalid argument"},
        {dir.file("locked.txt"), root ? nullptr : "Permission denied"},
    };
    for (const auto& c : cases) {
        if (!c.reason) continue;
        SCOPED_TRACE(c.path);
        console()->Clear();
        EXPECT_FALSE(console()->RunFile(c.path));
        EXPECT_EQ(console()->GetLines(), std::vector<std::string>{"Error: " + c.path + ": " + c.reason});
    }
    // A script's call says the same.
    console()->Clear();
    EXPECT_EQ(LuaText("tostring(Console:RunFile('nope.txt'))"), "false");
    EXPECT_EQ(console()->GetLines(), std::vector<std::string>{"Error: nope.txt: No such file or directory"});
    EXPECT_TRUE(console()->GetHistory().empty());
}

// A text printed with line feeds (a script's help, an answer of several lines) is one output
// line per line of it: the lines stack above the input line inside the band, and the kept
// lines are still the last 25.
TEST_F(ConsoleTest, EachLineOfAPrintedTextIsAnOutputLine) {
    Start();
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"ends with a line feed\n", {"ends with a line feed"}},
        {"a\n\nblank between", {"a", "", "blank between"}},
        {"windows\r\nline ends\r\n", {"windows", "line ends"}},
        {"", {""}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        console()->Clear();
        console()->AddLine(c.text);
        EXPECT_EQ(console()->GetLines(), c.lines);
    }

    console()->Clear();
    std::string many;
    for (int i = 1; i <= 30; ++i) many += "help line " + std::to_string(i) + "\n";
    CScriptManager::Instance()->SetGlobal("many", many);
    CScriptManager::Instance()->RunString("Console:Log(many)");
    const std::vector<std::string> lines = console()->GetLines();
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines.front(), "help line 6");
    EXPECT_EQ(lines.back(), "help line 30");
}

// A script can make a message of any size (a string grown in a loop, then raised as an
// error); what the console keeps of a line, and the log of a row, is cut to a size that is
// cheap to draw and to write, on a character boundary, and says that it was cut.
TEST_F(ConsoleTest, AHugeLineOrErrorIsCutOnACharacterBoundaryAndSaysSo) {
    Start();
    const size_t kKept = 64 * 1024;
    // "a", then two-byte characters: the 64 KB mark falls inside one of them.
    std::string huge = "a";
    while (huge.size() < 3 * kKept) huge += "\xC3\xA9";
    console()->AddLine(huge);
    std::string line = console()->GetLines().back();
    EXPECT_LE(line.size(), kKept + 64);
    const size_t note = line.find(" [... cut");
    ASSERT_NE(note, std::string::npos) << line.substr(line.size() - 80);
    EXPECT_EQ(line.substr(note), " [... cut, " + std::to_string(huge.size()) + " bytes in all]");
    EXPECT_EQ(note, kKept - 1) << "the last whole character before the mark";
    EXPECT_EQ(line.compare(0, note, huge, 0, note), 0);
    EXPECT_TRUE(utf8::is_valid(line.begin(), line.end()));

    // A short line stays as it is.
    console()->AddLine("short");
    EXPECT_EQ(console()->GetLines().back(), "short");

    // An error raised with a huge message: the console line and the log row are cut.
    const size_t logBefore = testing_support::ReadFile(dir.file("Log.html")).size();
    CScriptManager::Instance()->RunString("local s = 'x' for i = 1, 21 do s = s .. s end error(s, 0)");
    line = console()->GetLines().back();
    EXPECT_LE(line.size(), kKept + 64);
    EXPECT_NE(line.find(" [... cut, 2097152 bytes in all]"), std::string::npos);
    const std::string log = testing_support::ReadFile(dir.file("Log.html"));
    EXPECT_LT(log.size() - logBefore, kKept + 2048) << "one row, cut";
    EXPECT_NE(log.find(" bytes in all]"), std::string::npos);
    EXPECT_EQ(log.compare(log.size() - 70, 70, CGameLog::Instance()->GetFooter()), 0) << "still whole HTML";
}

TEST_F(ConsoleTest, ABlockedScriptGoesOnOnlyAfterY) {
    static int outerFrames = 0;
    oak->System_SetStateFunc(OAK_FRAMEFUNC, [] {
        ++outerFrames;
        return true;
    });
    const oakCallback outer = oak->System_GetStateFunc(OAK_FRAMEFUNC);
    console()->SetVisible(false);
    console()->Stop();
    for (const char* chr : {"n", "\r", "y", "e", "s", "\r", "y", "\r"})
        oak->window->PostMessage(KeyMsg(MsgType::KeyDown, chr[0] == '\r' ? kEnter : chr[0] - 'a' + 'A', chr[0]));
    CScriptManager::Instance()->RunString("blockedHere = true\nConsole:BlockExecution()\ncontinued = 'yes'");
    EXPECT_EQ(LuaText("continued"), "yes");
    EXPECT_FALSE(console()->IsBlocked());
    EXPECT_EQ(oak->System_GetStateFunc(OAK_FRAMEFUNC), outer) << "the game's frame callback is back";
    EXPECT_EQ(outerFrames, 0) << "only the console ran meanwhile";
    EXPECT_TRUE(console()->GetVisibleFlag());
    EXPECT_FALSE(console()->GetPausedFlag());
    // The source of a chunk run from a string is its text: the message spans its three lines.
    const std::vector<std::string> lines = console()->GetLines();
    ASSERT_EQ(lines.size(), 3u) << "nothing entered while blocked went to the scripts";
    EXPECT_EQ(lines[0], "Script execution blocked at blockedHere = true");
    EXPECT_EQ(lines[2], "continued = 'yes' line: 2. Continue?");
    EXPECT_EQ(LuaText("received[1]"), "<none>");
    EXPECT_TRUE(console()->GetHistory().empty());
}

// The game hides the console at start-up; an error and a blocked script still show it.
// (The quit behind the answer ends the block of a console that stays hidden, which
// could never take the answer.)
TEST_F(ConsoleTest, AHiddenConsoleShowsItselfForAnErrorAndTakesTheAnswerToABlock) {
    console()->Hide();
    CScriptManager::Instance()->RunString("error('shown')");
    EXPECT_TRUE(console()->IsVisible());

    console()->Hide();
    console()->Stop();
    oak->System_SetStateFunc(OAK_FRAMEFUNC, [] { return true; });
    for (const char* chr : {"y", "\r"})
        oak->window->PostMessage(KeyMsg(MsgType::KeyDown, chr[0] == '\r' ? kEnter : chr[0] - 'a' + 'A', chr[0]));
    backend::os::Message quit;
    quit.type = MsgType::Quit;
    oak->window->PostMessage(quit);
    CScriptManager::Instance()->RunString("Console:BlockExecution()\ncontinued = 'yes'");
    EXPECT_EQ(LuaText("continued"), "yes");
    EXPECT_TRUE(console()->IsVisible());
    EXPECT_FALSE(console()->IsBlocked());
}

TEST_F(ConsoleTest, AQuitEndsTheNestedLoopOfABlockedScript) {
    Start();
    oak->System_SetStateFunc(OAK_FRAMEFUNC, [] { return true; });
    const oakCallback outer = oak->System_GetStateFunc(OAK_FRAMEFUNC);
    oak->window->PostMessage(KeyMsg(MsgType::KeyDown, 'N', 'n'));
    backend::os::Message quit;
    quit.type = MsgType::Quit;
    oak->window->PostMessage(quit);
    CScriptManager::Instance()->RunString("Console:BlockExecution()\ncontinued = 'after quit'");
    EXPECT_EQ(LuaText("continued"), "after quit");
    EXPECT_EQ(oak->System_GetStateFunc(OAK_FRAMEFUNC), outer);
    EXPECT_FALSE(console()->IsBlocked());
}

TEST_F(ConsoleTest, AScriptCannotDestroyTheConsoleAndItsManagerDeletesItOnce) {
    CConsole* first = console();
    engine->mEntityManager->Update(0.0f);
    CScriptManager::Instance()->RunString("Console:Destroy()");
    engine->mEntityManager->DestroyByName("app_console");
    engine->mEntityManager->Update(0.0f);
    ASSERT_EQ(CConsole::Existing(), first);
    EXPECT_FALSE(first->IsDestroyed());

    EndConsole();
    EXPECT_EQ(CConsole::Existing(), nullptr) << "the destructor forgets the instance";
    // A script still holding the old console gets an error, and the error a new console.
    CScriptManager::Instance()->RunString("Console:Log('into the old one')");
    ASSERT_NE(CConsole::Existing(), nullptr);
    EXPECT_TRUE(CConsole::Existing()->GetVisibleFlag());
    ASSERT_EQ(CConsole::Existing()->GetLines().size(), 1u);
    EXPECT_NE(CConsole::Existing()->GetLines()[0].find("attempt to use a destroyed CEntity (Console)"), std::string::npos)
        << CConsole::Existing()->GetLines()[0];
}

TEST_F(ConsoleTest, ItDrawsADarkBandWithGreenOutputAboveTheWhiteInputLineAndRestoresTheFont) {
    CConsole* c = console();
    c->AddLine("HHHHHHHH");
    Type("hhhh");
    Tarrock::CResourceManager::FontHandle font = Tarrock::CResourceManager::GetInstance()->GetFont("SystemFont");
    ASSERT_TRUE(font.GetValue());
    font.GetValue()->SetScale(2.0f);
    font.GetValue()->SetColor(0xFF123456u);
    const float line = font.GetValue()->GetHeight();
    ASSERT_TRUE(oak->Gfx_BeginScene(0));
    oak->Gfx_Clear(0xFFFFFFFFu);
    c->Render();
    oak->Gfx_EndScene();
    EXPECT_FLOAT_EQ(font.GetValue()->GetScale(), 2.0f);
    EXPECT_EQ(font.GetValue()->GetColor(), 0xFF123456u);

    const int w = 320, h = 240;
    std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
    ASSERT_TRUE(oak->pD3DDevice->ReadPixels(0, 0, w, h, px.data()));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    auto red = [](std::uint32_t p) { return (p >> 16) & 0xFF; };
    auto green = [](std::uint32_t p) { return (p >> 8) & 0xFF; };
    auto blue = [](std::uint32_t p) { return p & 0xFF; };
    const int bandBottom = static_cast<int>(100 + line);
    EXPECT_LT(red(at(300, 2)), 0xC0u) << "the band darkens what is under it";
    EXPECT_EQ(at(300, bandBottom + 4), 0xFFFFFFFFu) << "nothing below the band";
    // The output line sits just above the input line, the input line from height 100 down.
    int greenPixels = 0, whitePixels = 0;
    for (int y = 0; y < bandBottom; ++y)
        for (int x = 0; x < 120; ++x) {
            const std::uint32_t p = at(x, y);
            if (y < 100 && green(p) > 0x80 && red(p) < 0x40 && blue(p) < 0x40) ++greenPixels;
            if (y >= 100 && red(p) > 0xE0 && green(p) > 0xE0 && blue(p) > 0xE0) ++whitePixels;
        }
    EXPECT_GT(greenPixels, 20);
    EXPECT_GT(whitePixels, 20);
}

TEST_F(ConsoleTest, AConsoleMadeWithoutAManagerIsNeverListedForDrawing) {
    delete engine->mEntityManager;
    engine->mEntityManager = nullptr;
    CConsole* c = console();
    engine->mEntityManager = new EntityManager();
    c->Open();
    EXPECT_FALSE(c->mInRenderList);
    EXPECT_TRUE(engine->mEntityManager->GetRenderList().empty());
}

// The exit-time destroyers run in a child process that ends with exit(): a second
// delete would end it with a signal instead.
TEST(ConsoleExitTest, TheExitTimeDestroyersLeaveWhatAManagerDeletedOrStillOwns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool managerAlive : {false, true}) {
        EXPECT_EXIT(
            {
                testing_support::TempDir dir;
                PlinthFramework::CEngine* engine = new PlinthFramework::CEngine();
                engine->mSaveFolder = dir.path();
                engine->mEntityManager = new EntityManager();
                CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
                CConsole::Instance();
                Tarrock::CMouseHolder::Instance();
                if (!managerAlive) {
                    delete engine->mEntityManager;
                    engine->mEntityManager = nullptr;
                }
                std::exit(CConsole::Existing() || Tarrock::CMouseHolder::Existing() ? 3 : 0);
            },
            ::testing::ExitedWithCode(managerAlive ? 3 : 0), "")
            << (managerAlive ? "owned by a live manager" : "deleted with its manager");
    }
    // Made without an engine: nothing else owns them, the destroyers delete them.
    EXPECT_EXIT(
        {
            CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
            CConsole::Instance();
            Tarrock::CMouseHolder::Instance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
