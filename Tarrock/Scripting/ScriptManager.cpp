#include "Tarrock/Scripting/ScriptManager.h"

#include <boost/algorithm/string/replace.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "Tarrock/Console/Console.h"
#include "backend/os/paths.h"
#include "framework/Engine/Engine.h"
#include "platform/log/GameLog.h"

namespace Tarrock {

namespace {
CScriptManager* gScriptManager = nullptr;

std::string ValueText(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return std::string(s, len);
    }
    // Anything else raised as an error (a table, nil, a userdata) has no text of its own.
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

void ShowConsole() { CConsole::Instance()->Open(); }

// luabind builds its objects (object_rep, 16-byte aligned) inside Lua userdata, and Lua 5.1
// puts a userdata's payload right after its header, which leaves it 8-byte aligned on a
// 64-bit system. Lua's memory is therefore placed so that every payload after a userdata
// header lands on luabind's alignment; Lua itself needs no more than 8 bytes anywhere.
constexpr std::size_t kPayloadAlignment = alignof(luabind::detail::object_rep);
static_assert(kPayloadAlignment % alignof(void*) == 0, "blocks keep Lua's own alignment");

// A block starts the offset `ud` points to past an aligned address; the address malloc
// gave sits in the word before it.
void* LuaAllocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    const std::size_t offset = *static_cast<const std::size_t*>(ud);
    if (nsize == 0) {
        if (ptr) std::free(static_cast<void**>(ptr)[-1]);
        return nullptr;
    }
    void* raw = std::malloc(nsize + sizeof(void*) + 2 * kPayloadAlignment);
    if (!raw) return nsize <= osize ? ptr : nullptr;  // Lua counts on shrinking never failing
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    start = (start + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment + offset;
    void* block = reinterpret_cast<void*>(start);
    static_cast<void**>(block)[-1] = raw;
    if (ptr) {
        std::memcpy(block, ptr, osize < nsize ? osize : nsize);
        std::free(static_cast<void**>(ptr)[-1]);
    }
    return block;
}

int LuaPanic(lua_State* L) {
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

// The offset that puts a userdata's payload on kPayloadAlignment: found once from a state
// whose blocks are all aligned, as the distance its header leaves.
const std::size_t* UserdataOffset() {
    static const std::size_t offset = [] {
        static const std::size_t aligned = 0;
        lua_State* L = lua_newstate(&LuaAllocate, const_cast<std::size_t*>(&aligned));
        if (!L) return std::size_t(0);
        std::uintptr_t payload = reinterpret_cast<std::uintptr_t>(lua_newuserdata(L, 1));
        lua_close(L);
        return (kPayloadAlignment - payload % kPayloadAlignment) % kPayloadAlignment;
    }();
    return &offset;
}
}  // namespace

CScriptManager* CScriptManager::Instance() {
    if (!gScriptManager) {
        gScriptManager = new CScriptManager();
        std::atexit(&CScriptManager::Destroy);
    }
    return gScriptManager;
}

void CScriptManager::Shutdown() {
    if (!gScriptManager) return;
    Destroy();
    // A state opened later starts without bindings: they run again into it.
    CScriptBindingQueue::Instance()->RequeueForNewState();
}

void CScriptManager::Destroy() {
    delete gScriptManager;
    gScriptManager = nullptr;
}

CScriptManager::CScriptManager() {
    mState = lua_newstate(&LuaAllocate, const_cast<std::size_t*>(UserdataOffset()));
    lua_atpanic(mState, &LuaPanic);
    luaL_openlibs(mState);
    // The debug library's functions once more under "debug": the error report's traceback needs them.
    lua_pushcfunction(mState, luaopen_debug);
    lua_call(mState, 0, 0);
    luabind::open(mState);
    luabind::set_pcall_callback(&CScriptManager::OnPcallError);
}

CScriptManager::~CScriptManager() {
    if (mState) lua_close(mState);
    mState = nullptr;
}

bool CScriptManager::PushErrorHandler(lua_State* L) {
    lua_CFunction callback = luabind::get_pcall_callback();
    if (!callback) return false;
    // The kept function lives in this state's registry; a foreign state gets a fresh one.
    if (L != mState) {
        lua_pushcfunction(L, callback);
        return true;
    }
    if (callback != mErrorHandler || mErrorHandlerRef == LUA_NOREF) {
        luaL_unref(mState, LUA_REGISTRYINDEX, mErrorHandlerRef);
        lua_pushcfunction(mState, callback);
        mErrorHandlerRef = luaL_ref(mState, LUA_REGISTRYINDEX);
        mErrorHandler = callback;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, mErrorHandlerRef);
    return true;
}

lua_State* CScriptManager::GetState() {
    CScriptBindingQueue::Instance()->RunPending();
    return mState;
}

// Runs the chunk a loader just compiled (status 0) with the error handler below it, so that
// a failure is reported with the traceback of where it happened; a failed load is reported.
void CScriptManager::RunLoaded(int loadStatus) {
    if (loadStatus != 0) {
        ReportError();
        return;
    }
    int chunk = lua_gettop(mState);
    lua_pushcfunction(mState, &CScriptManager::OnPcallError);
    lua_insert(mState, chunk);
    lua_pcall(mState, 0, LUA_MULTRET, chunk);
}

void CScriptManager::RunFile(const std::string& path) {
    RunGuarded([&] { RunLoaded(luaL_loadfile(mState, backend::os::ResolvePath(path).c_str())); }, CastFailure::Drop);
}

void CScriptManager::RunString(const std::string& chunk) {
    RunGuarded([&] { RunLoaded(luaL_loadbuffer(mState, chunk.data(), chunk.size(), chunk.c_str())); },
               CastFailure::Drop);
}

void CScriptManager::CallHandler(const std::string& name, const luabind::object& function) {
    if (name.empty()) return;
    bool set = function.is_valid();
    if (set) {
        const int type = luabind::type(function);
        set = type != LUA_TNIL && (type != LUA_TBOOLEAN || luabind::object_cast<bool>(function));
    }
    if (!set) {
        CallFunction(name);
        return;
    }
    // Copies: the handler may replace its owner's handlers or end the owner.
    luabind::object f = function;
    std::string n = name;
    RunGuarded([&] { luabind::object ignored = luabind::call_function<luabind::object>(f, n); });
}

void CScriptManager::CallFunction(const std::string& name) {
    RunGuarded([&] { luabind::call_function<void>(mState, name.c_str()); });
}

void CScriptManager::ReportNativeError(const std::string& message) {
    int top = lua_gettop(mState);
    lua_pushlstring(mState, message.data(), message.size());
    ReportError();
    lua_settop(mState, top);
}

bool CScriptManager::LoadFile(const std::string& path) {
    CScriptBindingQueue::Instance()->RunPending();
    if (luaL_loadfile(mState, backend::os::ResolvePath(path).c_str()) != 0) {
        int top = lua_gettop(mState);
        ReportError();
        lua_settop(mState, top - 1);
        return false;
    }
    return true;
}

bool CScriptManager::CheckStack() {
    CScriptBindingQueue::Instance()->RunPending();
    if (lua_gettop(mState) >= 8000) return false;
    return lua_checkstack(mState, 1) != 0;
}

int CScriptManager::GetStackSize() { return lua_gettop(mState); }

void CScriptManager::ReportError() {
    lua_State* L = mState;
    std::string message = ValueText(L, -1);

    if (mConsoleReports) {
        CConsole::Print(message);
        ShowConsole();
    } else {
        std::fprintf(stderr, "Lua error: %s\n", message.c_str());
    }

    // The traceback of this message, whatever lies below it on the stack; without one the
    // message stands alone.
    int before = lua_gettop(L);
    std::string traceback = lua_isnil(L, before) ? std::string() : message;
    if (lua_isstring(L, before)) {
        lua_getglobal(L, "debug");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "traceback");
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, before);
                lua_pushinteger(L, 2);
                if (lua_pcall(L, 2, 1, 0) == 0 && !lua_isnil(L, -1)) traceback = ValueText(L, -1);
            }
        }
        lua_settop(L, before);
    }

    // Script texts are escaped before the log's own markup goes in.
    std::string msg = HtmlEscape(message);
    std::string tb = HtmlEscape(traceback);
    std::string text;
    if (tb.compare(0, msg.size(), msg) == 0) {
        text = "Lua error: " + tb;
    } else {
        text = "Lua error: " + msg + "\nstack:\n" + tb;
        boost::algorithm::ireplace_all(text, "stack:", "<strong>stack:</strong>");
    }
    boost::algorithm::ireplace_all(text, "\n", "<br />\n");
    boost::algorithm::ireplace_all(text, "Lua error:", "<strong>Lua error:</strong>");
    boost::algorithm::ireplace_all(text, "stack traceback:", "<strong>stack traceback:</strong>");
    CGameLog::Instance()->Error(text);
}

int CScriptManager::OnPcallError(lua_State* L) {
    if (gScriptManager && gScriptManager->mState == L) gScriptManager->ReportError();
    return 1;
}

int CScriptManager::Traceback(lua_State* L) {
    if (!lua_isstring(L, 1)) return 1;
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    lua_remove(L, -2);  // the debug table
    return 1;
}

ScriptCallFunction BindScriptCall(void (CScriptManager::*member)(const std::string&), CScriptManager* instance,
                                  const std::string& text) {
    return [member, instance, text]() { (instance->*member)(text); };
}

}  // namespace Tarrock
