// The one Lua state of the process. Every call from the program into Lua goes
// through here; every script error is reported the same way.
#pragma once

#include <boost/function.hpp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <luabind/luabind.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
        } catch (...) {
            ReportCaught(casts);
        }
        lua_settop(L, top);
        return returned;
    }
    // Inside a catch block: a luabind::error was reported by the error handler where it
    // was raised; a failed conversion (unless dropped) and any other standard exception
    // are reported here as native errors; anything else goes on up.
    void ReportCaught(CastFailure casts);

    // The same on the manager's own state, once the pending bindings have run.
    template <class Call>
    bool RunGuarded(Call&& call, CastFailure casts = CastFailure::Report) {
        return RunGuardedOn(GetState(), std::forward<Call>(call), casts);
    }

    // What a method call found.
    enum class MethodCall {
        Made,      // the method ran (or failed, and its error was reported)
        Missing,   // the object has no such method (nil or false there): nothing called, nothing reported
        NoObject,  // an empty object or nil: nothing called
    };

    // Calls a named method of a Lua object; script errors are reported, never thrown. The
    // stack is left as it was found, whatever happens. Entities call this every frame,
    // so it talks to Lua directly: the method is looked up by name at each call (a
    // method a script replaced takes effect at once), the arguments go through the
    // binding library's converters, and the call runs under an error handler that reports
    // a failure as it is raised. Finding the method runs under the same protection, since
    // it may run a script's code or fail (an __index function, an object that is no
    // table). A method the object lacks, a lookup that fails in Lua itself and a value that
    // cannot be called are reported as one script error that names the method looked for,
    // what stood there and the object's class.
    template <class... Args>
    void CallMethod(const luabind::object& obj, std::string_view name, Args&&... args) {
        CallMethodOn(obj, name, true, std::forward<Args>(args)...);
    }

    // The same, except that a missing method is left to the caller to report.
    template <class... Args>
    MethodCall CallMethodIfPresent(const luabind::object& obj, std::string_view name, Args&&... args) {
        return CallMethodOn(obj, name, false, std::forward<Args>(args)...);
    }

    // What a report can say of a script object's class: its name and the file it was
    // written in, each empty when unknown.
    struct ScriptClass {
        std::string name;
        std::string file;
    };
    // The class of the object, as far as the state tells: a plain table's class is the
    // global its metatable (or the table its metatable's __index names) is stored under,
    // and its file the one its methods were written in; a luabind object's class is the
    // one it was made from.
    ScriptClass FindScriptClass(const luabind::object& obj);
    // Reports a method the object lacks as one script error, without a traceback outside
    // any script: the method looked for, what stood there (as Lua says it) and the
    // object's class. The class's name is the one FindScriptClass finds, else `known`'s;
    // its file is `known`'s (the one a screen loaded the object's script from), else the
    // one FindScriptClass finds.
    void ReportMissingMethod(const luabind::object& obj, std::string_view name, const ScriptClass& known = {});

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
    // Reports a failure raised on the native side of a call (a value that cannot go to Lua);
    // outside any script, without a traceback.
    void ReportNativeError(const std::string& message);
    static int OnPcallError(lua_State* L);
    static int Traceback(lua_State* L);
    // Writes how many times each repeated error came since its last row, and forgets them:
    // the next of any is reported whole.
    void ForgetRepeatedErrors();

private:
    CScriptManager();
    // The error handler of method calls: an error raised by a method caller itself (the
    // lookup failed, or what it found cannot be called, nil and false included) is the
    // program's way into the script, not a line of it: left as kCallerFailed, for the call
    // to sort out and report as it reports a missing method. Anything else is reported as
    // OnPcallError does.
    static int OnMethodCallError(lua_State* L);
    // Where OnMethodCallError stands on the main state's stack for the life of the state:
    // its first slot, below everything the program pushes, so that a method call made
    // from the top level (every entity's update) need not fetch it. A call made while a
    // native function that a script called runs sees that function's own first slot there,
    // and fetches the handler from the registry instead.
    static constexpr int kHandlerSlot = 1;
    // Whether the handler stands in its slot: the top level's first slot holds it.
    bool HandlerInItsSlot() const { return lua_tocfunction(mState, kHandlerSlot) == &CScriptManager::OnMethodCallError; }

    template <class... Args>
    MethodCall CallMethodOn(const luabind::object& obj, std::string_view name, bool reportMissing, Args&&... args) {
        CScriptBindingQueue::RunAnyPending();
        if (!obj.interpreter()) return MethodCall::NoObject;
        // Every call into Lua runs on the main state; the object's reference holds there.
        lua_State* L = mState;
        constexpr int kArgs = static_cast<int>(sizeof...(Args));
        // RunGuardedOn's guard, written out for the hottest way into Lua: what was pushed
        // is counted here rather than asked of Lua.
        int pushed = 0;
        MethodCall outcome = MethodCall::NoObject;
        try {
            int handler = kHandlerSlot;
            if (!HandlerInItsSlot()) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, mMethodErrorHandlerRef);
                ++pushed;
                handler = lua_gettop(L);
            }
            // The method is looked up and called by a small Lua function made for its name
            // and number of arguments: Lua's own lookup is far cheaper than walking the
            // object's tables from here, it runs under the call's protection whatever the
            // object's __index does, and the method is called from Lua code that names it,
            // so that a traceback through it reads as one through obj:Method() does.
            PushMethodCaller(L, name, kArgs <= kMaxCallerArgs ? kArgs : kAnyArgs);
            ++pushed;
            obj.push(L);
            ++pushed;
            if (lua_type(L, -1) != LUA_TNIL) {
                outcome = MethodCall::Made;
                ((luabind::detail::convert_to_lua(L, args), ++pushed), ...);
                // A call that ran leaves nothing; a failed one its error value, reported by
                // the handler unless the caller itself failed.
                const bool ran = lua_pcall(L, kArgs + 1, 0, handler) == 0;
                pushed -= ran ? kArgs + 2 : kArgs + 1;
                if (!ran && lua_touserdata(L, -1) == &kCallerFailed) {
                    lua_pop(L, pushed);
                    pushed = 0;
                    outcome = OnCallerFailed(obj, name, reportMissing);
                }
            }
        } catch (...) {
            if (pushed) lua_pop(L, pushed);
            ReportCaught(CastFailure::Report);
            return outcome;
        }
        if (pushed) lua_pop(L, pushed);
        return outcome;
    }
    // After a method caller itself failed: nil or false where the method should be is a
    // missing method, reported only when asked to; anything else (a lookup that failed, a
    // value that cannot be called) is reported as a missing method is.
    MethodCall OnCallerFailed(const luabind::object& obj, std::string_view name, bool reportMissing);
    // The most arguments a method caller is made for; calls with more go through one caller
    // of the name taking any number, made in the slot after them.
    static constexpr int kMaxCallerArgs = 6;
    static constexpr int kAnyArgs = kMaxCallerArgs + 1;
    // The error value OnMethodCallError leaves when a method caller itself failed.
    static const char kCallerFailed;
    // The slot of a method name, taken over for it when another name held it.
    struct NameSlot;
    NameSlot& SlotFor(std::string_view name);
    // Pushes the method caller for the name and number of arguments (kAnyArgs: any number):
    // a Lua function of the object and the arguments that calls the object's method of that
    // name with them, as obj:Method(...) does. Callers met before come back from the
    // registry; their slot is found from the name's length and middle and last letters.
    [[gnu::always_inline]] void PushMethodCaller(lua_State* L, std::string_view name, int args) {
        const NameSlot& slot = mNames[NameSlotOf(name)];
        const int ref = slot.callers[args];
        if (ref != LUA_NOREF && SameText(slot.text, name)) lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        else PushNewMethodCaller(L, name, args);
    }
    // The same for a caller not made before (or whose slot another name took since): made,
    // and kept in its slot.
    void PushNewMethodCaller(lua_State* L, std::string_view name, int args);
    // Compared here in two overlapping words: names are short, and a call of memcmp costs
    // more than the comparison.
    static bool SameText(const std::string& kept, std::string_view name) {
        const std::size_t n = name.size();
        if (kept.size() != n) return false;
        const char* a = kept.data();
        const char* b = name.data();
        if (n >= 8) {
            for (std::size_t i = 0; i + 8 < n; i += 8)
                if (Word<std::uint64_t>(a + i) != Word<std::uint64_t>(b + i)) return false;
            return Word<std::uint64_t>(a + n - 8) == Word<std::uint64_t>(b + n - 8);
        }
        if (n >= 4)
            return Word<std::uint32_t>(a) == Word<std::uint32_t>(b) &&
                   Word<std::uint32_t>(a + n - 4) == Word<std::uint32_t>(b + n - 4);
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    template <class T>
    static T Word(const char* p) {
        T w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static std::size_t NameSlotOf(std::string_view name) {
        const std::size_t n = name.size();
        if (n == 0) return 0;
        return (n * 37 + static_cast<unsigned char>(name[n / 2]) * 5u + static_cast<unsigned char>(name[n - 1])) % kNameSlots;
    }
    // ReportError, with the traceback step or without it.
    void Report(bool withTraceback);
    // An error reported lately: its message and place (as a key), when it was last met and
    // last written, and how many times it came since.
    struct RecentError {
        std::size_t key = 0;
        std::uint32_t lastSeenMs = 0, lastRowMs = 0;
        std::uint64_t unwritten = 0, total = 0;
        std::string summary;  // the start of its message's first line
    };
    // True when the error repeats one reported moments ago: it is counted instead.
    bool CountedAsRepeat(const std::string& message, const std::string& traceback);
    void WriteRepeatRow(RecentError& error);

    ~CScriptManager();
    static void Destroy();
    void RunLoaded(int loadStatus);

    lua_State* mState = nullptr;
    bool mConsoleReports = true;
    std::vector<RecentError> mRecentErrors;
    int mMethodErrorHandlerRef = LUA_NOREF;  // OnMethodCallError, kept in the registry
    // Method names by a hash of their text, each with the callers made for it so far, by
    // number of arguments, then the one for any number (registry references).
    struct NameSlot {
        NameSlot() { std::fill(std::begin(callers), std::end(callers), LUA_NOREF); }
        std::string text;
        int callers[kAnyArgs + 1];
    };
    static constexpr std::size_t kNameSlots = 128;
    NameSlot mNames[kNameSlots];
};

// A deferred call of a script-manager member with a text: what timers take.
typedef boost::function<void()> ScriptCallFunction;
ScriptCallFunction BindScriptCall(void (CScriptManager::*member)(const std::string&), CScriptManager* instance,
                                  const std::string& text);

}  // namespace Tarrock
