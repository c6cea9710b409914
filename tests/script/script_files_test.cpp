// The script files that scripts and the program name are read through one checked loader:
// only regular files, never waiting for a writer, and with Lua's own messages.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarrock/Console/Console.h"
#include "Tarrock/Scripting/ScriptFiles.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/time_source.h"
#include "platform/log/GameLog.h"
#include "support/fifo_guard.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

using Tarrock::CConsole;
using Tarrock::CScriptManager;
using testing_support::TempDir;
using testing_support::WithoutBlocking;
using testing_support::WriteFile;

namespace {

class ScriptFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
    }
    std::string Global(const char* name) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }
    TempDir dir;
    // The next test finds no console and no state open, as at the start.
    testing_support::ScopedScripts scripts;
    // Every report comes long after the one before, so that none is counted as a repeat.
    struct ApartClock : backend::os::TimeSource {
        ApartClock() { backend::os::SetTimeSource(this); }
        ~ApartClock() override { backend::os::SetTimeSource(nullptr); }
        std::uint32_t NowMs() override { return now += 60000; }
        void SleepMs(std::uint32_t ms) override { now += ms; }
        std::uint32_t now = 0;
    } apart;
};

// A FIFO, a folder or a device named as a script fails at once, on every way to a script
// file, as a file that cannot be opened or read: the program's RunFile and LoadFile,
// dofile, loadfile, require's searchers and package.loadlib. A missing file says what it
// always said. The io library, in the engine's state too, refuses a FIFO and opens the
// rest as Lua does (a folder for writing fails in Lua's words).
TEST_F(ScriptFilesTest, AScriptPathThatIsNoRegularFileFailsAtOnceAsAFileThatCannotBeOpened) {
    CScriptManager* sm = CScriptManager::Instance();
    const std::string fifo = dir.file("fifo.lua"), folder = dir.file("folder.lua"), so = dir.file("native.so");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(so.c_str(), 0600), 0);
    std::filesystem::create_directories(folder);
    sm->RunString("package.path = [[" + dir.path() + "?.lua]] package.cpath = [[" + dir.path() + "?.so]]");

    struct Case {
        std::string path, said;
    };
    const std::vector<Case> files = {
        {fifo, "cannot open " + fifo + ": not a regular file"},
        {folder, "cannot read " + folder + ": Is a directory"},
        {"/dev/null", "cannot open /dev/null: not a regular file"},
        {dir.file("missing.lua"), "cannot open " + dir.file("missing.lua") + ": No such file or directory"},
    };
    auto ends = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    // The reads run on a thread of their own: their console lines wait for this thread.
    CConsole::Instance()->Clear();
    WithoutBlocking({fifo, so}, [&] {
        for (const Case& c : files) {
            SCOPED_TRACE(c.path);
            sm->RunFile(c.path);
            EXPECT_FALSE(sm->LoadFile(c.path));
            EXPECT_EQ(sm->GetStackSize(), 0);
            sm->RunString("ok, said = pcall(dofile, [[" + c.path + "]])");
            EXPECT_EQ(Global("said"), c.said) << "dofile";
            sm->RunString("f, said = loadfile([[" + c.path + "]])");
            EXPECT_EQ(Global("said"), c.said) << "loadfile";
        }

        const struct {
            const char* module;
            std::string said;
        } modules[] = {
            {"fifo", "error loading module 'fifo' from file '" + fifo + "':\n\t" + files[0].said},
            {"folder", "error loading module 'folder' from file '" + folder + "':\n\t" + files[1].said},
            {"native", "error loading module 'native' from file '" + so + "':\n\tcannot open " + so +
                           ": not a regular file"},
            {"native.part", "error loading module 'native.part' from file '" + so + "':\n\tcannot open " + so +
                                ": not a regular file"},
        };
        for (const auto& m : modules) {
            sm->RunString(std::string("ok, said = pcall(require, '") + m.module + "')");
            EXPECT_EQ(Global("said"), m.said) << "require " << m.module;
        }

        sm->RunString("f, said, code = io.open([[" + fifo + "]])");
        EXPECT_EQ(Global("said"), fifo + ": Is a named pipe");
        sm->RunString("ok, said = pcall(io.lines, [[" + fifo + "]])");
        EXPECT_EQ(Global("said"), "bad argument #1 to '?' (" + fifo + ": Is a named pipe)");
        sm->RunString("ok, said = pcall(function() return io.lines([[" + fifo + "]]) end)");
        EXPECT_TRUE(ends(Global("said"), "bad argument #1 to 'lines' (" + fifo + ": Is a named pipe)"))
            << Global("said");
        sm->RunString("ok, said = pcall(function() return io.output([[" + folder + "]]) end)");
        EXPECT_TRUE(ends(Global("said"), "bad argument #1 to 'output' (" + folder + ": Is a directory)"))
            << Global("said");
        sm->RunString("f, said, when = package.loadlib([[" + so + "]], 'luaopen_native')");
        EXPECT_EQ(Global("said"), so + ": not a regular file");
        EXPECT_EQ(Global("when"), "open");
    });
    CConsole::FlushPending();
    const auto lines = CConsole::Instance()->GetLines();
    ASSERT_EQ(lines.size(), 2 * files.size()) << "one report for each RunFile and LoadFile";
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(ends(lines[i], files[i / 2].said)) << lines[i] << "\nfor " << files[i / 2].path;

    // Regular files are read as ever.
    WriteFile(dir.file("mod.lua"), "return { answer = 42 }\n");
    WriteFile(dir.file("plain.lua"), "plain = 'read'\nreturn 7\n");
    sm->RunString("seven = dofile([[" + dir.file("plain.lua") + "]]) answer = require('mod').answer "
                  "lines = 0 for l in io.lines([[" + dir.file("plain.lua") + "]]) do lines = lines + 1 end");
    EXPECT_EQ(Global("seven"), "7");
    EXPECT_EQ(Global("plain"), "read");
    EXPECT_EQ(Global("answer"), "42");
    EXPECT_EQ(Global("lines"), "2");
}

// What Lua's own state gives for running a file the way `how` names, or, with the
// checked loader put in, what the engine's gives: the results or the error, with the
// traceback of where it was raised.
std::string Outcome(const std::string& file, const std::string& folder, const char* how, bool checked) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    if (checked) Tarrock::UseRegularScriptFiles(L);
    const std::string code =
        "local file, folder, how = ...\n"
        "package.path = folder .. '?.lua'\n"
        "local function run()\n"
        "    if how == 'dofile' then return dofile(file) end\n"
        "    if how == 'loadfile' then local f, e = loadfile(file) if not f then error(e, 0) end return f() end\n"
        "    return require('m')\n"
        "end\n"
        "local r = { xpcall(run, debug.traceback) }\n"
        "for i = 1, #r do r[i] = tostring(r[i]) end\n"
        "return table.concat(r, ' | ')\n";
    if (luaL_loadbuffer(L, code.data(), code.size(), "=outcome") != 0) return lua_tostring(L, -1);
    lua_pushstring(L, file.c_str());
    lua_pushstring(L, folder.c_str());
    lua_pushstring(L, how);
    if (lua_pcall(L, 3, 1, 0) != 0) return std::string("failed: ") + lua_tostring(L, -1);
    return lua_tostring(L, -1);
}

std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The same file given to luaL_loadfile and to the checked loader: the same status and
// message, or a compiled chunk that gives the same results.
std::string LoadedBy(const std::string& file, bool checked) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    const int status = checked ? Tarrock::LoadScriptFile(L, file) : luaL_loadfile(L, file.c_str());
    if (status != 0) return std::to_string(status) + ": " + lua_tostring(L, -1);
    const int run = lua_pcall(L, 0, 1, 0);
    return "ran " + std::to_string(run) + ": " + (lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1));
}

// A script read through the checked loader reads as Lua's own loader reads it: the chunk
// keeps its name, so messages and tracebacks are those of before; a first line starting
// with '#' is skipped and still counted; a precompiled chunk loads, also after such a line.
TEST(ScriptFileLoader, ReadsAFileAsLuasOwnLoaderDoes) {
    TempDir dir;
    std::string binary;
    {
        std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), &lua_close);
        luaL_openlibs(state.get());
        ASSERT_EQ(luaL_dostring(state.get(), "return string.dump(function() local x = 20 return x + 22 end)"), 0);
        size_t size = 0;
        const char* dumped = lua_tolstring(state.get(), -1, &size);
        binary.assign(dumped, size);
    }
    const std::vector<std::string> sources = {
        "x = 1\nreturn x + 1\n",
        "local a = 1\nlocal b = \n",
        "\nlocal t = nil\nreturn t.x\n",
        "#!/usr/bin/env lua\nerror('on line two')\n",
        "#!/usr/bin/env lua\nlocal = 2\n",
        "# only a comment",
        "",
        "\xEF\xBB\xBFreturn 1\n",
        "return 'no line feed at the end'",
        binary,
        "#!/usr/bin/env lua\n" + binary,
        "#\x1b is no signature\n" + binary,
        "#!\n\x1b",
        // Longer than the pieces a loader reads at a time, a token across their borders.
        "#!/usr/bin/env lua\n" + Repeated("-- a comment line of the kind a large script has many of\n", 2000) +
            "error('after many pieces')\n",
        "return #'" + std::string(20000, 'a') + "' .. ' ' .. select('#', ...)\n",
    };
    const std::string file = dir.file("m.lua");
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE("source " + std::to_string(i));
        WriteFile(file, sources[i]);
        EXPECT_EQ(LoadedBy(file, true), LoadedBy(file, false));
        for (const char* how : {"dofile", "loadfile", "require"})
            EXPECT_EQ(Outcome(file, dir.path(), how, true), Outcome(file, dir.path(), how, false)) << how;
    }
    // A missing file and a folder keep their messages too.
    std::filesystem::remove(file);
    EXPECT_EQ(LoadedBy(file, true), LoadedBy(file, false));
    for (const char* how : {"dofile", "loadfile", "require"})
        EXPECT_EQ(Outcome(file, dir.path(), how, true), Outcome(file, dir.path(), how, false)) << how;
    std::filesystem::create_directories(file);
    EXPECT_EQ(LoadedBy(file, true), LoadedBy(file, false));
    for (const char* how : {"dofile", "loadfile", "require"})
        EXPECT_EQ(Outcome(file, dir.path(), how, true), Outcome(file, dir.path(), how, false)) << how;

    // A read that fails says so in Lua's words (a process's memory cannot be read at 0).
    EXPECT_EQ(LoadedBy("/proc/self/mem", true), "6: cannot read /proc/self/mem: Input/output error");
    EXPECT_EQ(LoadedBy("/proc/self/mem", true), LoadedBy("/proc/self/mem", false));
    // A file is read to its end, whatever size it had when it was opened: this one says 0.
    char name[16] = {};
    ASSERT_EQ(::prctl(PR_GET_NAME, name), 0);
    ASSERT_EQ(::prctl(PR_SET_NAME, "return 6 * 7"), 0);
    const std::string comm = "/proc/thread-self/comm";
    const std::string loaded = LoadedBy(comm, true), stock = LoadedBy(comm, false);
    ::prctl(PR_SET_NAME, name);
    EXPECT_EQ(loaded, "ran 0: 42");
    EXPECT_EQ(loaded, stock);
}

}  // namespace
