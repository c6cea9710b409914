#include "Tarrock/Scripting/ScriptManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "Tarrock/Console/Console.h"
#include "Tarrock/Scripting/ScriptFiles.h"
#include "Tarrock/Scripting/ScriptSignature.h"
#include "Tarrock/Scripting/ScriptValue.h"
#include "backend/os/paths.h"
#include "backend/os/time_source.h"
#include "framework/Engine/Engine.h"
#include "platform/log/GameLog.h"
#include "platform/utils/TextUtils.h"

namespace Tarrock {

namespace {
CScriptManager* gScriptManager = nullptr;

// The most of a script's error text that a report keeps: half a log row, so that the
// traceback after it still fits in the row.
constexpr std::size_t kKeptMessageBytes = kMaxKeptTextBytes / 2;

// At most `limit` bytes of the text, with the note of its length: a script can raise a
// text of any size, and it is cut before anything looks at its characters, so a report
// costs the same whatever the length of what was raised.
std::string KeptText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // The note counts in the limit: what is kept is not cut once more by the console.
    const std::string note = CutNote(text.size());
    std::string kept(text.substr(0, Utf8PrefixLength(text, limit > note.size() ? limit - note.size() : 0)));
    return kept + note;
}

std::string_view StackText(lua_State* L, int index) {
    size_t len = 0;
    const char* s = lua_tolstring(L, index, &len);
    return std::string_view(s, len);
}

// How much of what a failed __tostring raised a report keeps.
constexpr std::size_t kKeptToStringFailureBytes = 1024;

// The value as Lua's own tostring shows it, cut as KeptText cuts. A value with a
// __tostring is shown by it: that is the script's own code, so it runs once, protected,
// and what it raises or gives back other than a text is named instead.
std::string ValueText(lua_State* L, int index, std::size_t limit = kKeptMessageBytes) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) return KeptText(StackText(L, index), limit);
    const std::string what = std::string("(error object is a ") + luaL_typename(L, index) + " value";
    if (luaL_getmetafield(L, index, "__tostring")) {
        lua_pushvalue(L, index);
        std::string text;
        if (lua_pcall(L, 1, 1, 0) != 0) {
            const int raised = lua_type(L, -1);
            text = what + " whose __tostring failed: " +
                   (raised == LUA_TSTRING || raised == LUA_TNUMBER
                        ? KeptText(StackText(L, -1), kKeptToStringFailureBytes)
                        : std::string("(a ") + luaL_typename(L, -1) + " value)") +
                   ")";
        } else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
            text = KeptText(StackText(L, -1), limit);
        } else {
            text = what + " whose __tostring gave a " + luaL_typename(L, -1) + " value)";
        }
        lua_pop(L, 1);
        return text;
    }
    switch (type) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNONE: return "no value";
    default: {
        lua_pushfstring(L, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
        std::string text(StackText(L, -1));
        lua_pop(L, 1);
        return text;
    }
    }
}

// What the binding library raises, from inside its own C function, for a call whose
// arguments fit none of a bound function's forms, or more than one.
constexpr std::string_view kNoOverload = "No matching overload found, candidates:\n";
constexpr std::string_view kAmbiguous = "Ambiguous, candidates:\n";

// The binding library's text of a call with wrong arguments, said as Lua says its own
// errors: the script's file and line first, then what was called and the forms it takes,
// in the words of the script API reference. Empty for any other text, or when no script
// level is running.
std::string ArgumentErrorText(lua_State* L, std::string_view raised) {
    const bool ambiguous = raised.rfind(kAmbiguous, 0) == 0;
    if (!ambiguous && raised.rfind(kNoOverload, 0) != 0) return std::string();
    raised.remove_prefix(ambiguous ? kAmbiguous.size() : kNoOverload.size());

    // The innermost script level, and how it named what it called (the level just inside).
    // A method called as a plain function (with '.' where ':' belongs) is still told as the
    // method of its class; whether its first value is an object of that class tells whether
    // the ':' may be what is missing.
    std::string where, calledAs, namewhat, methodOf;
    lua_Debug ar, callee;
    bool haveCallee = false;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar)) break;
        if (ar.currentline > 0) {
            where = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
            if (lua_getstack(L, level - 1, &callee) && lua_getinfo(L, "nf", &callee)) {
                haveCallee = true;
                if (callee.name) calledAs = callee.name;
                if (callee.namewhat) namewhat = callee.namewhat;
                methodOf = MethodClassName(L, -1);
                lua_pop(L, 1);
            }
            break;
        }
    }
    if (where.empty()) return std::string();

    const ScriptClassNames classes = BoundClassNames(L);
    const bool method = namewhat == "method" || !methodOf.empty();
    std::string name, self;
    std::vector<std::string> forms;
    while (!raised.empty()) {
        const std::size_t end = raised.find('\n');
        const std::string printed(raised.substr(0, end));
        raised.remove_prefix(end == std::string_view::npos ? raised.size() : end + 1);
        const std::size_t paren = printed.find('(');
        if (paren == std::string::npos) continue;  // the note of overloads not listed
        const std::size_t space = printed.rfind(' ', paren);
        const std::string printedName = printed.substr(space == std::string::npos ? 0 : space + 1,
                                                       paren - (space == std::string::npos ? 0 : space + 1));
        if (name.empty()) name = printedName;
        if (method && self.empty()) {
            const std::size_t comma = printed.find_first_of(",)", paren);
            self = ScriptTypeName(printed.substr(paren + 1, comma - paren - 1), classes);
        }
        ScriptSignature form = ParseScriptSignature(printed, printedName, method, classes);
        form.result.clear();
        const std::string text = form.Text(printedName);
        if (std::find(forms.begin(), forms.end(), text) == forms.end()) forms.push_back(text);
    }
    if (name.empty() || name == "<unknown>") name = calledAs.empty() ? "?" : calledAs;
    // The class is the one whose object the forms take first, as a call with ':' names it;
    // a form that takes any value there is named by the class that declares the method.
    if (!methodOf.empty() && (self.empty() || self == "any")) self = methodOf;
    const std::string called = method && !self.empty() ? self + ":" + name : name;
    std::string takes;
    for (std::size_t i = 0; i < forms.size(); ++i) takes += (i ? " or " : "") + forms[i];
    if (ambiguous) return where + "arguments to '" + called + "' fit more than one of its forms: " + takes;
    std::string said = where + "wrong arguments to '" + called + "': it takes " + takes;
    if (namewhat != "method" && !methodOf.empty()) {
        bool onObject = false;
        if (haveCallee && lua_getlocal(L, &callee, 1)) {
            onObject = IsObjectOfClass(L, -1, self) || IsObjectOfClass(L, -1, methodOf);
            lua_pop(L, 1);
        }
        if (!onObject)
            said += namewhat == "field" ? "; the call may need ':' in place of '.'" : "; the call may need ':'";
    }
    return said;
}

// The log's markup of a report, in one pass: every line feed ends with a line break tag,
// and the labels are bold ("stack:" only where the report joined the traceback on). Labels
// are found whatever their case, as the log has always found them.
std::string MarkUpReport(const std::string& text, bool markStack) {
    struct Label {
        std::string_view find;
        std::string_view put;
    };
    static constexpr Label kLabels[] = {
        {"\n", "<br />\n"},
        {"lua error:", "<strong>Lua error:</strong>"},
        {"stack traceback:", "<strong>stack traceback:</strong>"},
        {"stack:", "<strong>stack:</strong>"},
    };
    const std::size_t labels = markStack ? 4 : 3;
    auto at = [&](std::size_t pos, std::string_view find) {
        if (text.size() - pos < find.size()) return false;
        for (std::size_t i = 0; i < find.size(); ++i) {
            char c = text[pos + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != find[i]) return false;
        }
        return true;
    };
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const Label* found = nullptr;
        const char c = text[pos];
        if (c == '\n' || c == 'l' || c == 'L' || c == 's' || c == 'S')
            for (std::size_t i = 0; i < labels && !found; ++i)
                if (at(pos, kLabels[i].find)) found = &kLabels[i];
        if (found) {
            out += found->put;
            pos += found->find.size();
        } else {
            out += c;
            ++pos;
        }
    }
    return out;
}

void ShowConsole() { CConsole::Instance()->Open(); }

// Where an error value that is no text was raised, said as Lua says it before a text a
// script raises ("file:line: "): the first level of a script on the stack, below the error
// handler and the native function that raised it. Empty when no script is running.
std::string RaisedAt(lua_State* L) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar)) break;
        if (ar.currentline > 0) return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    }
    return std::string();
}

// Looks the key up in the value below it, inside a protected call: a script's own __index
// may raise.
int LookUpField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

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
    // Counts of repeated errors not written yet go to the log before the state closes.
    gScriptManager->ForgetRepeatedErrors();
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
    // Every file a script names is read only if it is a regular file, never waited on.
    UseRegularScriptFiles(mState);
    // The debug library's functions once more under "debug": the error report's traceback needs them.
    lua_pushcfunction(mState, luaopen_debug);
    lua_call(mState, 0, 0);
    luabind::open(mState);
    MakeClassesOnMainState(mState);
    luabind::set_pcall_callback(&CScriptManager::OnPcallError);
    // The handler in its slot, the stack's first, and in the registry for calls made
    // where that slot is out of reach.
    lua_settop(mState, 0);
    lua_pushcfunction(mState, &CScriptManager::OnMethodCallError);
    lua_pushvalue(mState, kHandlerSlot);
    mMethodErrorHandlerRef = luaL_ref(mState, LUA_REGISTRYINDEX);
}

CScriptManager::~CScriptManager() {
    if (mState) lua_close(mState);
    mState = nullptr;
}

const char CScriptManager::kCallerFailed = 0;

namespace {

// Where a method caller's lines would stand in a traceback; they are left out of reports.
constexpr char kCallerSource[] = "(method call)";

// A traceback without the method callers' lines: they are the engine's way into a method,
// not part of the script.
constexpr std::string_view kCallerLine = "\n\t(method call):";
static_assert(kCallerLine.substr(2, sizeof kCallerSource - 1) == kCallerSource, "the caller's source");

std::string WithoutCallerLines(std::string_view traceback) {
    const std::string_view line = kCallerLine;
    std::string kept;
    std::size_t from = 0;
    for (std::size_t at; (at = traceback.find(line, from)) != std::string::npos;) {
        kept.append(traceback, from, at - from);
        from = traceback.find('\n', at + 1);
        if (from == std::string::npos) from = traceback.size();
    }
    kept.append(traceback, from, std::string::npos);
    return kept;
}

}  // namespace

CScriptManager::NameSlot& CScriptManager::SlotFor(std::string_view name) {
    NameSlot& slot = mNames[NameSlotOf(name)];
    if (!SameText(slot.text, name)) {
        for (int& ref : slot.callers) {
            luaL_unref(mState, LUA_REGISTRYINDEX, ref);
            ref = LUA_NOREF;
        }
        slot.text.assign(name.data(), name.size());
    }
    return slot;
}

namespace {

// Whether the name can stand in Lua code as a name: letters, digits and underscores, not
// starting with a digit, and no word of the language.
bool IsLuaName(std::string_view name) {
    static constexpr std::string_view kReserved[] = {
        "and",  "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
        "local", "nil",  "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !digit(c)) return false;
    return std::find(std::begin(kReserved), std::end(kReserved), name) == std::end(kReserved);
}

}  // namespace

void CScriptManager::PushNewMethodCaller(lua_State* L, std::string_view name, int args) {
    NameSlot& slot = SlotFor(name);
    // function(o, a1, ..., aN) o:Name(a1, ..., aN) end, for this name: Lua names a function
    // in a traceback after the code that called it, and a method call names it as
    // obj:Name() in a script does. A name that cannot stand in code that way is looked up as
    // a constant key, written as decimal escapes of its bytes, so that no name can be
    // anything but a string there, and called as obj["name"](obj, ...) in a script is,
    // which Lua names the same. The call is no tail call, which would lose the name. The
    // method's results are dropped. A method that is missing fails the call itself, which
    // the error handler tells from a failure inside the method.
    std::string params, passed;
    if (args == kAnyArgs) {
        params = ", ...";
        passed = "...";
    } else {
        for (int i = 1; i <= args; ++i) {
            params += ", a" + std::to_string(i);
            passed += (i > 1 ? ", a" : "a") + std::to_string(i);
        }
    }
    std::string call;
    if (IsLuaName(name)) {
        call = "o:" + std::string(name) + "(" + passed + ")";
    } else {
        call = "o[\"";
        for (unsigned char c : name) call += "\\" + std::to_string(c);
        call += "\"](o" + (passed.empty() ? "" : ", " + passed) + ")";
    }
    const std::string code = "return function(o" + params + ") " + call + " end";
    const std::string chunk = std::string("=") + kCallerSource;
    if (luaL_loadbuffer(L, code.data(), code.size(), chunk.c_str()) != 0) {
        lua_pop(L, 1);  // only memory running out fails here
        throw std::runtime_error("no memory left to call a script method");
    }
    lua_call(L, 0, 1);
    lua_pushvalue(L, -1);
    slot.callers[args] = luaL_ref(L, LUA_REGISTRYINDEX);
}

int CScriptManager::OnMethodCallError(lua_State* L) {
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "S", &ar) && ar.source && ar.source[0] == '=' &&
        std::strcmp(ar.source + 1, kCallerSource) == 0) {
        lua_pushlightuserdata(L, const_cast<char*>(&kCallerFailed));
        return 1;
    }
    return OnPcallError(L);
}

CScriptManager::MethodCall CScriptManager::OnCallerFailed(const luabind::object& obj, std::string_view name,
                                                          bool reportMissing) {
    if (!reportMissing) {
        // What stands there, looked up again under a protected call: a script's __index
        // may raise, and the lookup may be what failed.
        lua_State* L = mState;
        const int top = lua_gettop(L);
        lua_pushcfunction(L, &LookUpField);
        obj.push(L);
        lua_pushlstring(L, name.data(), name.size());
        const bool none = lua_pcall(L, 2, 1, 0) == 0 && !lua_toboolean(L, -1);
        lua_settop(L, top);
        if (none) return MethodCall::Missing;
    }
    ReportMissingMethod(obj, name);
    return MethodCall::Made;
}

namespace {

// The name of a global that holds the table at `index`; empty when none does.
std::string GlobalNameOf(lua_State* L, int index) {
    std::string name;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (name.empty() && lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, index)) name = lua_tostring(L, -2);
        lua_pop(L, 1);
    }
    return name;
}

// The file that one of the table's Lua functions was loaded from; empty when it holds none
// from a file.
std::string FileOfFunctionsIn(lua_State* L, int index) {
    std::string file;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (file.empty() && lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) {
            lua_Debug ar;
            lua_pushvalue(L, -1);
            if (lua_getinfo(L, ">S", &ar) && ar.source && ar.source[0] == '@') file = ar.source + 1;
        }
        lua_pop(L, 1);
    }
    return file;
}

}  // namespace

CScriptManager::ScriptClass CScriptManager::FindScriptClass(const luabind::object& obj) {
    ScriptClass found;
    if (!obj.interpreter()) return found;
    lua_State* L = mState;
    const int top = lua_gettop(L);
    obj.push(L);
    const int object = top + 1;
    if (lua_type(L, object) == LUA_TUSERDATA) {
        luabind::detail::object_rep* instance = luabind::detail::get_instance(L, object);
        if (instance && instance->crep()) found.name = instance->crep()->name();
    } else if (lua_getmetatable(L, object)) {
        // The class is the metatable itself, or the table its __index names.
        const int meta = lua_gettop(L);
        lua_pushliteral(L, "__index");
        lua_rawget(L, meta);
        for (int candidate : {meta, meta + 1}) {
            if (!lua_istable(L, candidate)) continue;
            if (found.name.empty()) found.name = GlobalNameOf(L, candidate);
            if (found.file.empty()) found.file = FileOfFunctionsIn(L, candidate);
        }
    }
    lua_settop(L, top);
    return found;
}

void CScriptManager::ReportMissingMethod(const luabind::object& obj, std::string_view name, const ScriptClass& known) {
    if (!obj.interpreter()) return;
    lua_State* L = mState;
    // What stands there, looked up again under a protected call: a script's __index may
    // raise, and a lookup may fail in Lua itself (a loop of __index tables, an __index that
    // cannot be indexed), which is then what the report says.
    std::string type = "nil", objectType, failure;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, &LookUpField);
    obj.push(L);
    objectType = luaL_typename(L, -1);
    lua_pushlstring(L, name.data(), name.size());
    if (lua_pcall(L, 2, 1, 0) == 0) type = luaL_typename(L, -1);
    else failure = ValueText(L, -1);
    lua_settop(L, top);

    const ScriptClass seen = FindScriptClass(obj);
    const ScriptClass cls{seen.name.empty() ? known.name : seen.name, known.file.empty() ? seen.file : known.file};
    std::string on;
    if (!cls.name.empty()) on = "an object of class '" + cls.name + "'" + (cls.file.empty() ? "" : " (" + cls.file + ")");
    else if (!cls.file.empty()) on = "an object of a class from " + cls.file;
    else on = "a " + objectType;
    if (!failure.empty()) ReportNativeError("attempt to look up method '" + std::string(name) + "' on " + on + ": " + failure);
    else ReportNativeError("attempt to call method '" + std::string(name) + "' (a " + type + " value) on " + on);
}

lua_State* CScriptManager::GetState() {
    CScriptBindingQueue::RunAnyPending();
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
    RunGuarded([&] { RunLoaded(LoadScriptFile(mState, backend::os::ResolvePath(path))); }, CastFailure::Drop);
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

void CScriptManager::ReportCaught(CastFailure casts) {
    try {
        throw;
    } catch (const luabind::error&) {
        // Reported by the error handler where it happened.
    } catch (const luabind::cast_failed& e) {
        if (casts == CastFailure::Report) ReportNativeError(e.what());
    } catch (const std::exception& e) {
        ReportNativeError(e.what());
    }
}

void CScriptManager::ReportNativeError(const std::string& message) {
    int top = lua_gettop(mState);
    lua_pushlstring(mState, message.data(), message.size());
    // Outside any script there is no traceback to give: the message says it all.
    lua_Debug running;
    Report(lua_getstack(mState, 0, &running) != 0);
    lua_settop(mState, top);
}

bool CScriptManager::LoadFile(const std::string& path) {
    CScriptBindingQueue::RunAnyPending();
    if (LoadScriptFile(mState, backend::os::ResolvePath(path)) != 0) {
        int top = lua_gettop(mState);
        ReportError();
        lua_settop(mState, top - 1);
        return false;
    }
    return true;
}

bool CScriptManager::CheckStack() {
    CScriptBindingQueue::RunAnyPending();
    if (GetStackSize() >= 8000) return false;
    return lua_checkstack(mState, 1) != 0;
}

// What the program holds on the stack: the method calls' handler in its slot is no part of it.
int CScriptManager::GetStackSize() { return lua_gettop(mState) - (HandlerInItsSlot() ? 1 : 0); }

void CScriptManager::ReportError() { Report(true); }

void CScriptManager::Report(bool withTraceback) {
    lua_State* L = mState;
    const int before = lua_gettop(L);
    // Made once: a value's __tostring is the script's code, and runs no second time.
    std::string message = ValueText(L, before);
    const int type = lua_type(L, before);
    bool asRaised = type == LUA_TSTRING && lua_objlen(L, before) == message.size();
    // A value that is no text (a table, nil) carries no place, which Lua gives only to a text
    // it raises: it is told as a text would be, after the place it was raised at.
    if (withTraceback && type != LUA_TSTRING && type != LUA_TNUMBER) message = RaisedAt(L) + message;
    // The binding library's own text of wrong arguments names neither the script's line nor
    // a type a script knows.
    if (asRaised) {
        std::string said = ArgumentErrorText(L, message);
        if (!said.empty()) {
            message = KeptText(said, kKeptMessageBytes);
            asRaised = false;
        }
    }

    // The traceback of this message, whatever lies below it on the stack; without one the
    // message stands alone. A message cut above, or made from a value that is no text, goes
    // to it as shown.
    std::string traceback = message;
    if (withTraceback) {
        lua_getglobal(L, "debug");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "traceback");
            if (lua_isfunction(L, -1)) {
                if (asRaised) lua_pushvalue(L, before);
                else lua_pushlstring(L, message.data(), message.size());
                lua_pushinteger(L, 2);
                if (lua_pcall(L, 2, 1, 0) == 0 && !lua_isnil(L, -1))
                    traceback = WithoutCallerLines(ValueText(L, -1, message.size() + kMaxKeptTextBytes));
            }
        }
        lua_settop(L, before);
    }

    // The same error again (the same message from the same place) is counted, not shown
    // or written once more: a screen whose update fails fails every frame. Only a line
    // entered on the console has someone waiting for its answer: the console shows it again.
    if (CountedAsRepeat(message, traceback)) {
        if (mConsoleReports && CConsole::RunningALine()) {
            CConsole::Print(message);
            ShowConsole();
        }
        return;
    }

    if (mConsoleReports) {
        CConsole::Print(message);
        ShowConsole();
    } else {
        std::fprintf(stderr, "Lua error: %s\n", message.c_str());
    }

    // Script texts are escaped before the log's own markup goes in.
    std::string msg = HtmlEscape(message);
    std::string tb = HtmlEscape(traceback);
    const bool shortForm = tb.compare(0, msg.size(), msg) == 0;
    const std::string text = shortForm ? "Lua error: " + tb : "Lua error: " + msg + "\nstack:\n" + tb;
    CGameLog::Instance()->Error(MarkUpReport(text, !shortForm));
}

namespace {

// An error met again within this long of its last time repeats; after a longer quiet it
// is reported whole once more.
constexpr std::uint32_t kRepeatGapMs = 5000;
// While an error repeats, a row says how many times it came, at most this often after the
// first repeat's.
constexpr std::uint32_t kRepeatRowMs = 60000;
// The most errors remembered at once; the one met longest ago makes room.
constexpr std::size_t kRememberedErrors = 32;
// How much of its message the row of a repeated error shows.
constexpr std::size_t kRepeatSummaryBytes = 200;

std::size_t ErrorKey(const std::string& message, const std::string& traceback) {
    const std::size_t a = std::hash<std::string>()(message);
    const std::size_t b = std::hash<std::string>()(traceback);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

}  // namespace

void CScriptManager::WriteRepeatRow(RecentError& error) {
    if (error.unwritten == 0) return;
    CGameLog::Instance()->Error("<strong>Lua error:</strong> the same error came " + std::to_string(error.unwritten) +
                                " more time" + (error.unwritten == 1 ? "" : "s") + " (" + std::to_string(error.total) +
                                " in all): " + HtmlEscape(error.summary));
    error.unwritten = 0;
}

bool CScriptManager::CountedAsRepeat(const std::string& message, const std::string& traceback) {
    const std::uint32_t now = backend::os::Time().NowMs();
    const std::size_t key = ErrorKey(message, traceback);
    RecentError* same = nullptr;
    for (RecentError& error : mRecentErrors) {
        // Repeats that ended say how many they were before anything newer is written.
        if (now - error.lastSeenMs > kRepeatGapMs) WriteRepeatRow(error);
        if (error.key == key) same = &error;
    }
    if (same && now - same->lastSeenMs <= kRepeatGapMs) {
        same->lastSeenMs = now;
        ++same->unwritten;
        ++same->total;
        // The first repeat is told at once: the log shows that the error came again.
        if (same->total == 2 || now - same->lastRowMs >= kRepeatRowMs) {
            WriteRepeatRow(*same);
            same->lastRowMs = now;
        }
        return true;
    }
    if (!same) {
        if (mRecentErrors.size() < kRememberedErrors) {
            mRecentErrors.emplace_back();
            same = &mRecentErrors.back();
        } else {
            same = &*std::min_element(mRecentErrors.begin(), mRecentErrors.end(),
                                      [&](const RecentError& a, const RecentError& b) {
                                          return now - a.lastSeenMs > now - b.lastSeenMs;
                                      });
            WriteRepeatRow(*same);
        }
    }
    const std::string_view firstLine = std::string_view(message).substr(0, message.find('\n'));
    *same = RecentError{key, now, now, 0, 1, std::string(firstLine.substr(0, Utf8PrefixLength(firstLine, kRepeatSummaryBytes)))};
    return false;
}

void CScriptManager::ForgetRepeatedErrors() {
    for (RecentError& error : mRecentErrors) WriteRepeatRow(error);
    mRecentErrors.clear();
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
    // The text goes back to a script whole, however long; it is only copied when it has
    // lines to leave out.
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        const std::string_view text(s, len);
        if (text.find(kCallerLine) != std::string_view::npos) {
            const std::string kept = WithoutCallerLines(text);
            lua_pushlstring(L, kept.data(), kept.size());
        }
    }
    return 1;
}

ScriptCallFunction BindScriptCall(void (CScriptManager::*member)(const std::string&), CScriptManager* instance,
                                  const std::string& text) {
    return [member, instance, text]() { (instance->*member)(text); };
}

}  // namespace Tarrock
