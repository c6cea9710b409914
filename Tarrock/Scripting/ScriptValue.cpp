#include "Tarrock/Scripting/ScriptValue.h"

#include <luabind/get_main_thread.hpp>

extern "C" {
#include <lauxlib.h>
}

namespace Tarrock {

namespace {

bool IsMainThread(lua_State* L) {
    const bool main = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    return main;
}

// luabind's `class` (upvalue 1) called on the main state (upvalue 2) with the arguments,
// its results and its error handed back to the calling thread. Only the first call makes
// the class; the function it gives back, which takes the base, finds the class through its
// own upvalue and makes nothing the state has to release.
int ClassOnMainState(lua_State* L) {
    lua_State* main = static_cast<lua_State*>(lua_touserdata(L, lua_upvalueindex(2)));
    const int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    if (L == main) {
        lua_call(L, args, LUA_MULTRET);
        return lua_gettop(L);
    }
    // The main thread waits inside the resume of this coroutine (or of one that resumed
    // it): what is pushed there now is gone again before it goes on.
    if (!lua_checkstack(main, args + 1)) return luaL_error(L, "no room on the main thread to make a class");
    const int base = lua_gettop(main);
    lua_xmove(L, main, args + 1);
    const int status = lua_pcall(main, args, LUA_MULTRET, 0);
    const int results = lua_gettop(main) - base;
    if (!lua_checkstack(L, results)) {
        lua_settop(main, base);
        return luaL_error(L, "no room on the coroutine to hand a class back");
    }
    lua_xmove(main, L, results);
    if (status != 0) return lua_error(L);
    return results;
}

}  // namespace

void MakeClassesOnMainState(lua_State* L) {
    lua_getglobal(L, "class");
    lua_pushlightuserdata(L, L);
    lua_pushcclosure(L, &ClassOnMainState, 2);
    lua_setglobal(L, "class");
}

luabind::object ObjectOnMainState(lua_State* L, int index) {
    if (IsMainThread(L)) return luabind::object(luabind::from_stack(L, index));
    // The reference is taken through L, which is running; the handle answers for the main
    // state from now on and is released there.
    return luabind::object(luabind::handle(luabind::get_main_thread(L), L, index));
}

luabind::object KeepOnMainState(const luabind::object& value) {
    lua_State* L = value.interpreter();
    if (!L || IsMainThread(L)) return value;
    value.push(L);
    luabind::object kept = ObjectOnMainState(L, -1);
    lua_pop(L, 1);
    return kept;
}

}  // namespace Tarrock
