// Reading values back from the engine's script state in tests.
#pragma once

#include <string>

#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptManager.h"

namespace testing_support {

// Runs a chunk through the script manager and returns its global "result" as a text:
// strings and numbers as Lua gives them, anything else as "<type>".
inline std::string RunForResult(const std::string& chunk) {
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    scripts->RunString("result = nil\n" + chunk);
    lua_State* L = scripts->GetState();
    lua_getglobal(L, "result");
    std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : std::string("<") + luaL_typename(L, -1) + ">";
    lua_pop(L, 1);
    return v;
}

// The native object a global of the scripts holds (through its handle); null for nil.
template <class T>
T* ScriptGlobal(const char* name) {
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    lua_getglobal(L, name);
    T* held = luabind::object_cast<T*>(luabind::object(luabind::from_stack(L, -1)));
    lua_pop(L, 1);
    return held;
}

}  // namespace testing_support
