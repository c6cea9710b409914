// The script host's reads of files that scripts name. Scripts are compiled from regular
// files only: a pipe, device or folder in a script's place fails at once as a file that
// cannot be opened or read, since the frame that asked must never wait for a writer. The
// io library opens what Lua's own does but a named pipe or a socket.
#pragma once

#include <string>

struct lua_State;

namespace Tarrock {

// Compiles the script file at path as luaL_loadfile does, with the same chunk name
// ("@" + path) and so the same error texts and tracebacks: a first line starting with
// '#' is skipped (its line still counts), and a precompiled chunk is taken as such. Pushes
// the compiled function and returns 0, or pushes the error message and returns the
// status: "cannot open <path>: No such file or directory" as before, "cannot open <path>:
// not a regular file" for a pipe or device, "cannot read <path>: Is a directory".
int LoadScriptFile(lua_State* L, const std::string& path);

// Puts the same checks under every way a script loads a file through Lua's own
// libraries: dofile, loadfile, require's searchers and package.loadlib. io.open, io.lines,
// io.input and io.output refuse a named pipe or a socket at once (nil and "<name>: Is a
// named pipe" from io.open, an error about the argument from the others) and are Lua's
// own in all else, their errors' texts and places included. Run once on a state after
// its libraries are open.
void UseRegularScriptFiles(lua_State* L);

}  // namespace Tarrock
