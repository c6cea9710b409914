#include "Tarrock/Scripting/ScriptFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "backend/os/files.h"

// Lua's C functions end in a long jump on an error: none of the functions below that
// raises one has an object with a destructor alive at that point.

namespace Tarrock {
namespace {

// Why a file that is there is not read, in the words luaL_loadfile's report would use:
// a folder as its failed read says it, anything else but a regular file as refused.
void PushRefusal(lua_State* L, const char* path, int error) {
    if (error == EISDIR) lua_pushfstring(L, "cannot read %s: %s", path, std::strerror(EISDIR));
    else lua_pushfstring(L, "cannot open %s: not a regular file", path);
}

// errno of OpenRegularFileForReading for something there that is no regular file.
bool IsRefused(int error) { return error == EISDIR || error == EINVAL; }

// 0 for a regular file at path; otherwise the errno that opening it as one gave.
int RegularFileError(const char* path) {
    struct stat st;
    const int fd = backend::os::OpenRegularFileForReading(path, &st);
    if (fd < 0) return errno ? errno : EIO;
    ::close(fd);
    return 0;
}

// What lua_load reads a script file through, as luaL_loadfile's own reader does: a line
// feed in place of a skipped first line, then the file in pieces of Lua's buffer size to
// its end, however long the file has grown or shrunk meanwhile. No whole-file copy: a
// large script costs what it costs Lua's own loader.
struct ChunkReader {
    std::FILE* file;
    bool extraLine;
    int error;  // errno of the first failed read; 0 while none failed
    char piece[LUAL_BUFFERSIZE];
};

const char* ReadPiece(lua_State*, void* data, std::size_t* size) {
    ChunkReader* reader = static_cast<ChunkReader*>(data);
    if (reader->extraLine) {
        reader->extraLine = false;
        *size = 1;
        return "\n";
    }
    if (std::feof(reader->file) || std::ferror(reader->file)) return nullptr;
    *size = std::fread(reader->piece, 1, sizeof reader->piece, reader->file);
    if (std::ferror(reader->file) && reader->error == 0) reader->error = errno ? errno : EIO;
    return *size > 0 ? reader->piece : nullptr;
}

// Compiles the file as luaL_loadfile does. The chunk name is pushed before the file is
// opened, so that no push that could fail for want of memory comes while it is open.
int Compile(lua_State* L, const char* path) {
    lua_pushfstring(L, "@%s", path);
    const int chunkName = lua_gettop(L);
    ChunkReader reader;
    reader.file = backend::os::OpenRegularFileStream(path);
    if (!reader.file) {
        const int error = errno;
        lua_pop(L, 1);
        if (IsRefused(error)) PushRefusal(L, path, error);
        else lua_pushfstring(L, "cannot open %s: %s", path, std::strerror(error));
        return LUA_ERRFILE;
    }
    std::FILE* f = reader.file;
    reader.extraLine = false;
    reader.error = 0;
    // A first line starting with '#' is left out; its line feed stands in for it, so
    // that line numbers stay those of the file.
    int c = std::getc(f);
    if (c == '#') {
        reader.extraLine = true;
        while ((c = std::getc(f)) != EOF && c != '\n') {
        }
        if (c == '\n') c = std::getc(f);
    }
    // A precompiled chunk starts at the file's first signature byte, which Lua's loader
    // looks for from the file's start again.
    if (c == LUA_SIGNATURE[0]) {
        std::rewind(f);
        while ((c = std::getc(f)) != EOF && c != LUA_SIGNATURE[0]) {
        }
        reader.extraLine = false;
    }
    std::ungetc(c, f);
    if (std::ferror(f)) reader.error = errno ? errno : EIO;
    const int status = lua_load(L, &ReadPiece, &reader, lua_tostring(L, chunkName));
    const bool failed = std::ferror(f) != 0 || reader.error != 0;
    const int error = reader.error ? reader.error : EIO;
    std::fclose(f);
    if (failed) {
        lua_settop(L, chunkName - 1);
        lua_pushfstring(L, "cannot read %s: %s", path, std::strerror(error));
        return LUA_ERRFILE;
    }
    lua_remove(L, chunkName);
    return status;
}

// The script file a script names; none reads standard input, which a game never has for
// a script, and which could wait for ever.
int LoadNamed(lua_State* L, const char* name) {
    if (!name) {
        lua_pushliteral(L, "cannot read stdin: not a regular file");
        return LUA_ERRFILE;
    }
    return Compile(L, name);
}

// dofile([name]) as Lua's base library has it.
int DoFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    const int n = lua_gettop(L);
    if (LoadNamed(L, name) != 0) lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// loadfile([name]) as Lua's base library has it: the function, or nil and the message.
int LoadFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    if (LoadNamed(L, name) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Pushes the next template of a package path and returns what follows it; null after the last.
const char* PushNextTemplate(lua_State* L, const char* path) {
    while (*path == *LUA_PATHSEP) ++path;
    if (*path == '\0') return nullptr;
    const char* end = std::strchr(path, *LUA_PATHSEP);
    if (!end) end = path + std::strlen(path);
    lua_pushlstring(L, path, static_cast<std::size_t>(end - path));
    return end;
}

// The file a module's name stands for, as the package library's searchers find it: the
// first of package[field]'s templates, the name's dots made folders, that opens (a pipe
// or device there too, which its loader then refuses; trying it does not wait). Pushes
// that name, or the list of names tried for the "module not found" message.
const char* FindModuleFile(lua_State* L, const char* name, const char* field) {
    name = luaL_gsub(L, name, ".", LUA_DIRSEP);
    lua_getfield(L, lua_upvalueindex(1), field);
    const char* path = lua_tostring(L, -1);
    if (!path) luaL_error(L, "'package.%s' must be a string", field);
    lua_pushliteral(L, "");
    while ((path = PushNextTemplate(L, path)) != nullptr) {
        const char* file = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
        lua_remove(L, -2);
        const int error = RegularFileError(file);
        if (error == 0 || IsRefused(error)) return file;
        lua_pushfstring(L, "\n\tno file '%s'", file);
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
    return nullptr;
}

// The package library's failure to load a module file it found; the reason is on top.
int ModuleError(lua_State* L, const char* file) {
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), file,
                      lua_tostring(L, -1));
}

// require's searcher of Lua modules along package.path (upvalue 1: the package table).
int SearchLuaModule(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* file = FindModuleFile(L, name, "path");
    if (!file) return 1;
    if (Compile(L, file) != 0) ModuleError(L, file);
    return 1;
}

// require's searchers of C modules along package.cpath (upvalue 1: the package table,
// 2: the package library's own searcher, 3: whether it looks for the name's root, as
// the all-in-one searcher does). The file the searcher is about to load is looked at
// first: a pipe or device there is refused; otherwise the library's searcher goes on.
int SearchNativeModule(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* dot = std::strchr(name, '.');
    const bool root = lua_toboolean(L, lua_upvalueindex(3)) != 0;
    if (!root || dot) {
        if (root) lua_pushlstring(L, name, static_cast<std::size_t>(dot - name));
        const char* file = FindModuleFile(L, root ? lua_tostring(L, -1) : name, "cpath");
        // A folder fails in the dynamic linker at once, in its own words.
        const int error = file ? RegularFileError(file) : 0;
        if (error == EINVAL) {
            PushRefusal(L, file, error);
            ModuleError(L, file);
        }
        lua_settop(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_call(L, 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Calls the library function in upvalue 1 with the arguments as given, and returns its results.
int CallOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The errno for a path that is there but is no regular file, else 0.
int RefusedFile(const char* path) {
    const int error = RegularFileError(path);
    return IsRefused(error) ? error : 0;
}

// package.loadlib(path, name): a pipe or device named by path is no library ("open", as
// the linker's failure to open one). A bare name is the dynamic linker's to look up.
int LoadLibrary(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    if (std::strchr(path, '/') && RefusedFile(path) == EINVAL) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: not a regular file", path);
        lua_pushliteral(L, "open");
        return 3;
    }
    return CallOriginal(L);
}

// The io library's functions open what Lua's own do, a folder or a device too, and fail
// with Lua's own words, but for a named pipe or a socket: opening one could wait for a
// peer for ever (a pipe), or never work (a socket). Those are told by their status, which
// opens nothing, so it never waits and needs no leave to read the path. The look and the
// library's own open are two lookups of the name: a pipe put in its place between them is
// not guarded against.

// The words for a pipe or a socket at path, in the place of the system's reason; else null.
const char* PipeOrSocket(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "Is a named pipe";
    if (S_ISSOCK(st.st_mode)) return "Is a socket";
    return nullptr;
}

// Runs the library's function (upvalue 1) in the wrapper's own call, not as a call of its
// own: where an error is raised (luaL_where) and the function's name in it are then the
// script's, as without the wrapper. The wrapper has the library function's environment,
// which it keeps its default files and the closing of its files in, and which the files
// it makes take from the running function. (Lua's io functions have no upvalues of their
// own, so the one they would see is no concern.)
int RunOriginal(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

// io.open(name[, mode]): a pipe or socket fails as a file that cannot be opened does:
// nil, "<name>: <why>" and an error number.
int IoOpen(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (const char* why = PipeOrSocket(name)) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: %s", name, why);
        lua_pushinteger(L, EINVAL);
        return 3;
    }
    return RunOriginal(L);
}

// io.lines(name), io.input(name), io.output(name): a pipe or socket fails as a file that
// cannot be opened, as an error about the argument. Without a name, or with a file, they
// do what they did.
int IoNamedFile(lua_State* L) {
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    if (const char* why = name ? PipeOrSocket(name) : nullptr) {
        lua_pushfstring(L, "%s: %s", name, why);
        return luaL_argerror(L, 1, lua_tostring(L, -1));
    }
    return RunOriginal(L);
}

// Replaces table[field], a function, with f, which gets the old one as upvalue 1.
void WrapField(lua_State* L, int table, const char* field, lua_CFunction f) {
    lua_getfield(L, table, field);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, table, field);
}

// Replaces the io library's C function table[field] with f, run as RunOriginal says.
void WrapIoField(lua_State* L, int table, const char* field, lua_CFunction f) {
    lua_getfield(L, table, field);
    if (!lua_iscfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, f, 1);
    lua_getfenv(L, -2);
    lua_setfenv(L, -2);
    lua_setfield(L, table, field);
    lua_pop(L, 1);
}

}  // namespace

int LoadScriptFile(lua_State* L, const std::string& path) { return Compile(L, path.c_str()); }

void UseRegularScriptFiles(lua_State* L) {
    const int top = lua_gettop(L);
    lua_pushcfunction(L, &DoFile);
    lua_setglobal(L, "dofile");
    lua_pushcfunction(L, &LoadFile);
    lua_setglobal(L, "loadfile");

    lua_getglobal(L, LUA_LOADLIBNAME);
    if (lua_istable(L, -1)) {
        const int package = lua_gettop(L);
        WrapField(L, package, "loadlib", &LoadLibrary);
        lua_getfield(L, package, "loaders");
        if (lua_istable(L, -1)) {
            const int loaders = lua_gettop(L);
            // The library's order: preloaded modules, Lua files, C files, C files of the root.
            lua_pushvalue(L, package);
            lua_pushcclosure(L, &SearchLuaModule, 1);
            lua_rawseti(L, loaders, 2);
            for (int i = 3; i <= 4; ++i) {
                lua_pushvalue(L, package);
                lua_rawgeti(L, loaders, i);
                lua_pushboolean(L, i == 4);
                lua_pushcclosure(L, &SearchNativeModule, 3);
                lua_rawseti(L, loaders, i);
            }
        }
    }
    lua_settop(L, top);

    lua_getglobal(L, LUA_IOLIBNAME);
    if (lua_istable(L, -1)) {
        const int io = lua_gettop(L);
        WrapIoField(L, io, "open", &IoOpen);
        for (const char* field : {"lines", "input", "output"}) WrapIoField(L, io, field, &IoNamedFile);
    }
    lua_settop(L, top);
}

}  // namespace Tarrock
