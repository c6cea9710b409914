/* A Lua C module as Lua modules are built: its Lua functions are not linked in, they
 * are taken from the program that loads it. The program tests load it from a game's
 * scripts. */
#include <lua.h>

int luaopen_oaktest(lua_State* L) {
    lua_pushstring(L, "hello from a C module");
    return 1;
}
