// The io library under the script host's checks is Lua's own: the same files open, with
// the same results and the same errors, raised at the script's line in the function's
// name. Only a named pipe or a socket is refused, at once and by a look that opens
// nothing, so that neither a pipe without a peer nor one the user may not read can hold
// the script up.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tarrock/Scripting/ScriptFiles.h"
#include "support/fifo_guard.h"
#include "support/socket_file.h"
#include "support/temp_dir.h"

using testing_support::SocketFile;
using testing_support::TempDir;
using testing_support::WithoutBlocking;
using testing_support::WriteFile;

namespace {

// The paths the cases name, in the global table P.
struct Paths {
    std::string missing, nodir, folder, plain, out, fifo, fifo222, socket;
};

// A value as a case's outcome shows it: files and other objects by their type alone, so
// that no address tells two runs apart.
std::string Shown(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, i) ? "true" : "false";
        case LUA_TNUMBER:
        case LUA_TSTRING: return lua_tostring(L, i);
        default: return luaL_typename(L, i);
    }
}

// What code, run as the main chunk of the file "t.lua", gives in a state with Lua's
// libraries, the script host's checks put in when `checked`: "ok:" and its results, or
// "error: " and the message. The state is closed before it returns, and with it the
// files the code left open.
std::string Outcome(const std::string& code, const Paths& p, bool checked) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    if (checked) Tarrock::UseRegularScriptFiles(L);
    lua_newtable(L);
    const std::pair<const char*, const std::string*> named[] = {
        {"missing", &p.missing}, {"nodir", &p.nodir}, {"folder", &p.folder},   {"plain", &p.plain},
        {"out", &p.out},         {"fifo", &p.fifo},   {"fifo222", &p.fifo222}, {"socket", &p.socket},
    };
    for (const auto& [key, path] : named) {
        lua_pushstring(L, path->c_str());
        lua_setfield(L, -2, key);
    }
    lua_setglobal(L, "P");
    if (luaL_loadbuffer(L, code.data(), code.size(), "@t.lua") != 0) return std::string("compile: ") + lua_tostring(L, -1);
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) return "error: " + Shown(L, -1);
    std::string outcome = "ok:";
    for (int i = 1; i <= lua_gettop(L); ++i) outcome += (i == 1 ? " " : " | ") + Shown(L, i);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return outcome;
}

// The text with each "{name}" of a path replaced by the path.
std::string WithPaths(std::string text, const Paths& p) {
    const std::pair<const char*, const std::string*> named[] = {{"{fifo}", &p.fifo}, {"{fifo222}", &p.fifo222},
                                                                {"{socket}", &p.socket}};
    for (const auto& [key, path] : named)
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, std::strlen(key), *path);
    return text;
}

// The outcomes of the codes, each run checked in a child process without root's leave to
// open any file (a plain user's when the tests run as root): where permission bits count.
std::vector<std::string> RunWithoutRoot(const std::vector<std::string>& codes, const Paths& p) {
    int link[2];
    if (::pipe2(link, O_CLOEXEC) != 0) return {"pipe: " + std::string(std::strerror(errno))};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(link[0]);
        const uid_t nobody = 65534;
        std::string said;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            said = "cannot give up root: " + std::string(std::strerror(errno)) + '\0';
        else
            for (const std::string& code : codes) said += Outcome(code, p, true) + '\0';
        for (std::size_t done = 0; done < said.size();) {
            const ssize_t n = ::write(link[1], said.data() + done, said.size() - done);
            if (n <= 0) ::_exit(4);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(link[1]);
    std::string said;
    char piece[4096];
    for (ssize_t n; (n = ::read(link[0], piece, sizeof piece)) != 0;) {
        if (n > 0) said.append(piece, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(link[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    EXPECT_TRUE(child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
    std::vector<std::string> outcomes;
    for (std::size_t at = 0, end; (end = said.find('\0', at)) != std::string::npos; at = end + 1)
        outcomes.push_back(said.substr(at, end - at));
    return outcomes;
}

class ScriptIo : public ::testing::Test {
protected:
    void SetUp() override {
        // The child without root's leave finds the files by their names too.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        p.missing = dir.file("missing.txt");
        p.nodir = dir.file("nodir/x.txt");
        p.folder = dir.file("folder");
        p.plain = dir.file("plain.txt");
        p.out = dir.file("out.txt");
        p.fifo = dir.file("fifo");
        p.fifo222 = dir.file("fifo222");
        p.socket = dir.file("socket");
        std::filesystem::create_directories(p.folder);
        WriteFile(p.plain, "first\nsecond\n");
        ASSERT_EQ(::mkfifo(p.fifo.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(p.fifo.c_str(), 0666), 0);
        // Anyone may write to it, no one but root may read it.
        ASSERT_EQ(::mkfifo(p.fifo222.c_str(), 0222), 0);
        ASSERT_EQ(::chmod(p.fifo222.c_str(), 0222), 0);
        listener = std::make_unique<SocketFile>(p.socket);
        ASSERT_TRUE(listener->Bound()) << p.socket;
    }
    TempDir dir;
    Paths p;
    std::unique_ptr<SocketFile> listener;
};

// Every case run through Lua's own io library and through the checked one gives the same
// results and the same error, to the place and the function's name in it: a missing file,
// a bad argument, a folder and /dev/null (which open, as in Lua) and the io library's
// ordinary use (default files, files closed by io.close and by the collector, lines).
TEST_F(ScriptIo, AFileThatIsNoPipeOrSocketOpensAsInLuasOwnLibrary) {
    const char* const cases[] = {
        // Missing files and bad arguments.
        "return io.open(P.missing)",
        "for l in io.lines(P.missing) do end",
        "io.input(P.missing)",
        "io.output(P.nodir)",
        "return io.open(P.nodir, 'w')",
        "io.lines({})",
        "io.input({})",
        "io.open()",
        "return pcall(io.lines, P.missing)",
        "local ok, e = pcall(function() return io.lines(P.missing) end) return e",
        "local t = {}\n\nt.f = io.output\nt.f(P.nodir)",
        // A folder opens for reading, not for writing; reading it fails.
        "local f = io.open(P.folder) return io.type(f), f:read('*l')",
        "return io.open(P.folder, 'w')",
        "return io.open(P.folder, 'a+')",
        "for l in io.lines(P.folder) do end",
        "io.input(P.folder) return io.read('*a')",
        "io.output(P.folder)",
        // A device that never waits opens in every mode.
        "local f = io.open('/dev/null') return io.type(f), f:read('*a'), f:read('*l'), f:close()",
        "local f = io.open('/dev/null', 'w') return f:write('x'), f:close()",
        "local f = io.open('/dev/null', 'r+') return io.type(f), f:close()",
        "local n = 0 for l in io.lines('/dev/null') do n = n + 1 end return n",
        "io.output('/dev/null') io.write('x') return io.type(io.output()), io.output() == io.stdout",
        "io.input('/dev/null') return io.read('*l'), io.input() == io.stdin",
        // Ordinary use.
        "local f = io.open(P.plain) return f:read('*l'), io.close(f), io.type(f)",
        "return io.type(io.input()), io.type(io.output()), io.input() == io.stdin, io.output() == io.stdout",
        "io.output(P.out) io.write('a', 1, '\\n', 'b') io.close() io.input(P.out)\n"
        "local t = {} for l in io.lines() do t[#t + 1] = l end return table.concat(t, ','), io.read('*a')",
        "local f = assert(io.open(P.out, 'w')) f:write('kept') f = nil collectgarbage()\n"
        "return io.open(P.out):read('*a')",
        "local t = {} for l in io.lines(P.plain) do t[#t + 1] = l end return table.concat(t, ',')",
        "io.input(io.stdout) return io.input() == io.stdout, io.type(io.output(io.stderr))",
        "io.input(P.plain) io.input():close() return io.read('*l')",
        "local f = io.open(P.plain) f:close() return f:read('*l')",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        std::filesystem::remove(p.out);
        const std::string stock = Outcome(code, p, false);
        std::filesystem::remove(p.out);
        EXPECT_EQ(Outcome(code, p, true), stock);
    }
    // The texts compared are the ones that matter.
    EXPECT_EQ(Outcome("for l in io.lines(P.missing) do end", p, true),
              "error: t.lua:1: bad argument #1 to 'lines' (" + p.missing + ": No such file or directory)");
    EXPECT_EQ(Outcome("local f = io.open('/dev/null', 'w') return io.type(f)", p, true), "ok: file");
}

// A named pipe or a socket is refused in every mode, at once, in texts of the same form as
// a file that cannot be opened, at the script's line and in the function's name. Also by
// a user who may write to the pipe but not read it, so that the look cannot be a read.
TEST_F(ScriptIo, APipeOrSocketIsRefusedAtOnceInEveryMode) {
    struct Case {
        const char* code;
        const char* said;
    };
    const Case cases[] = {
        {"return io.open(P.fifo)", "ok: nil | {fifo}: Is a named pipe | 22"},
        {"return io.open(P.fifo, 'w')", "ok: nil | {fifo}: Is a named pipe | 22"},
        {"return io.open(P.fifo, 'a+')", "ok: nil | {fifo}: Is a named pipe | 22"},
        {"return io.open(P.fifo, 'r+')", "ok: nil | {fifo}: Is a named pipe | 22"},
        {"for l in io.lines(P.fifo) do end", "error: t.lua:1: bad argument #1 to 'lines' ({fifo}: Is a named pipe)"},
        {"\nio.input(P.fifo)", "error: t.lua:2: bad argument #1 to 'input' ({fifo}: Is a named pipe)"},
        {"io.output(P.fifo)", "error: t.lua:1: bad argument #1 to 'output' ({fifo}: Is a named pipe)"},
        {"return pcall(io.lines, P.fifo)", "ok: false | bad argument #1 to '?' ({fifo}: Is a named pipe)"},
        {"return io.open(P.fifo222, 'w')", "ok: nil | {fifo222}: Is a named pipe | 22"},
        {"io.output(P.fifo222)", "error: t.lua:1: bad argument #1 to 'output' ({fifo222}: Is a named pipe)"},
        {"return io.open(P.socket)", "ok: nil | {socket}: Is a socket | 22"},
        {"return io.open(P.socket, 'w')", "ok: nil | {socket}: Is a socket | 22"},
        {"io.input(P.socket)", "error: t.lua:1: bad argument #1 to 'input' ({socket}: Is a socket)"},
        // The default files stay what they were.
        {"pcall(io.output, P.fifo) pcall(io.input, P.fifo) return io.output() == io.stdout, io.input() == io.stdin",
         "ok: true | true"},
    };
    std::vector<std::string> codes;
    for (const Case& c : cases) codes.push_back(c.code);
    WithoutBlocking({p.fifo, p.fifo222}, [&] {
        for (const Case& c : cases) EXPECT_EQ(Outcome(c.code, p, true), WithPaths(c.said, p)) << c.code;
        const std::vector<std::string> withoutRoot = RunWithoutRoot(codes, p);
        ASSERT_EQ(withoutRoot.size(), codes.size()) << (withoutRoot.empty() ? "" : withoutRoot[0]);
        for (std::size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(withoutRoot[i], WithPaths(cases[i].said, p)) << codes[i] << ", without root";
    });
}

}  // namespace
