// The one Lua state of the process. Every call from the program into Lua goes
// through here; every script error is reported the same way.
#pragma once

#include <boost/function.hpp>
#include <functional>
#include <luabind/luabind.hpp>
#include <string>
#include <utility>

extern "C" {
#include <lua.h>
}

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptHandle.h"

namespace Tarrock {

class CScriptManager {
public:
    static CScriptManager* Instance();
    // Closes the Lua state now, finalising every object the scripts own, while what
    // those objects release (textures of the core) still exists; a later use opens a
    // fresh state.
    static void Shutdown();

    lua_State* GetState();

    void RunFile(const std::string& path);
    void RunString(const std::string& chunk);
    void CallFunction(const std::string& name);
    // A script handler: a Lua function value (nil or false for none), called with the
    // handler's name, or else the global function of that name. Nothing for an empty name.
    void CallHandler(const std::string& name, const luabind::object& function);

    // Compiles a file and leaves the chunk on the stack; false after a reported error.
    bool LoadFile(const std::string& path);
    // False when the stack already holds 8000 slots; otherwise makes room for one more.
    bool CheckStack();
    int GetStackSize();

    template <class T>
    void SetGlobal(const std::string& name, T object) {
        lua_State* L = GetState();
        luabind::globals(L)[name] = object;
    }

    // What a guarded call does with a failed conversion of an argument or a result.
    enum class CastFailure { Report, Drop };

    // Runs `call`, which talks to Lua on L, under the guard every call from the program
    // into Lua needs: a luabind::error was reported by the error handler where it was
    // raised; a failed conversion (unless dropped) and any other exception are reported
    // here as native errors; whatever happens, the stack top is put back as it was found.
    // True when the call returned normally.
    template <class Call>
    bool RunGuardedOn(lua_State* L, Call&& call, CastFailure casts = CastFailure::Report) {
        const int top = lua_gettop(L);
        bool returned = false;
        try {
            std::forward<Call>(call)();
            returned = true;
        } catch (const luabind::error&) {
            // Reported by the error handler where it happened.
        } catch (const luabind::cast_failed& e) {
            if (casts == CastFailure::Report) ReportNativeError(e.what());
        } catch (const std::exception& e) {
            ReportNativeError(e.what());
        }
        lua_settop(L, top);
        return returned;
    }

    // The same on the manager's own state, once the pending bindings have run.
    template <class Call>
    bool RunGuarded(Call&& call, CastFailure casts = CastFailure::Report) {
        return RunGuardedOn(GetState(), std::forward<Call>(call), casts);
    }

    // Calls a named method of a Lua object; script errors are reported, never thrown. The
    // stack is left as it was found, whatever happens. Entities call this every frame,
    // so it talks to Lua directly: the method is looked up by name at each call (a
    // method a script replaced takes effect at once), the arguments go through the
    // binding library's converters, and the call runs under the library's error
    // callback, which reports a failure as it is raised.
    template <class... Args>
    void CallMethod(const luabind::object& obj, const std::string& name, Args&&... args) {
        CScriptBindingQueue::Instance()->RunPending();
        lua_State* L = obj.interpreter();
        if (!L || !obj.is_valid()) return;
        RunGuardedOn(L, [&] {
            obj.push(L);
            if (lua_type(L, -1) == LUA_TNIL) return;
            const int handler = lua_gettop(L);  // the error handler goes below the object
            const bool onError = PushErrorHandler(L);
            if (onError) lua_insert(L, -2);
            lua_pushlstring(L, name.data(), name.size());
            lua_gettable(L, -2);
            lua_insert(L, -2);  // the method, then the object as self
            (luabind::detail::convert_to_lua(L, args), ...);
            lua_pcall(L, static_cast<int>(sizeof...(Args)) + 1, 0, onError ? handler : 0);
        });
    }

    // Calls the Lua class of the given name with a native owner to make its Lua object;
    // an empty object after a reported error. The stack is left as it was found.
    template <class Owner>
    luabind::object CreateObject(const std::string& className, Owner owner) {
        luabind::object made;
        RunGuarded([&] { made = luabind::call_function<luabind::object>(mState, className.c_str(), owner); });
        return made;
    }

    // Reports the error value on top of the stack: console line, console shown, HTML row.
    void ReportError();
    // Off while the engine is not up yet: the console cannot exist before its entity
    // manager, so reports go to the HTML log and standard error instead.
    void SetConsoleReports(bool on) { mConsoleReports = on; }
    // Reports a failure raised on the native side of a call (a value that cannot go to Lua).
    void ReportNativeError(const std::string& message);
    static int OnPcallError(lua_State* L);
    static int Traceback(lua_State* L);

private:
    CScriptManager();
    // Pushes the binding library's error callback as a Lua function; false when there is
    // none. The function is made once and kept, so a call allocates nothing.
    bool PushErrorHandler(lua_State* L);

    ~CScriptManager();
    static void Destroy();
    void RunLoaded(int loadStatus);

    lua_State* mState = nullptr;
    bool mConsoleReports = true;
    lua_CFunction mErrorHandler = nullptr;  // the callback that mErrorHandlerRef holds
    int mErrorHandlerRef = LUA_NOREF;
};

// A deferred call of a script-manager member with a text: what timers take.
typedef boost::function<void()> ScriptCallFunction;
ScriptCallFunction BindScriptCall(void (CScriptManager::*member)(const std::string&), CScriptManager* instance,
                                  const std::string& text);

}  // namespace Tarrock
