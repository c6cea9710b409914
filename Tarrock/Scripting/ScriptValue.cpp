#include "Tarrock/Scripting/ScriptValue.h"

#include <luabind/get_main_thread.hpp>

namespace Tarrock {

namespace {

bool IsMainThread(lua_State* L) {
    const bool main = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    return main;
}

}  // namespace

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
