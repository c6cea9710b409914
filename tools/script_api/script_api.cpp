// Writes the reference of the script API, docs/script-api.md, from the live bindings: the
// game's application is started as the program starts it (headless, in a game folder of
// this tool's own whose scripts define nothing of their own), a level is loaded, and the
// script host's globals and its binding library's class registry are walked. The output
// is sorted, so the same bindings always give the same text.
//
// Usage: oak_script_api [OUTPUT]   (standard output without one)
#include <cxxabi.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/detail/call.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/luabind.hpp>
#include <luabind/make_function.hpp>

#include "Base/GameApp/GameApp.h"
#include "Tarrock/Scripting/ScriptManager.h"

namespace fs = std::filesystem;
using luabind::detail::class_rep;

namespace {

const char kRegenerate[] = "cmake --build build --target script-api";

// ---- the game folder the program is started in -----------------------------------------

// Answers every method with a function that does nothing: what the program calls on the
// level and its two screens.
const char kQuietClass[] =
    "local function Quiet()\n"
    "    return setmetatable({}, { __index = function() return function() end end })\n"
    "end\n";

struct GameFolder {
    fs::path root;

    GameFolder() {
        char pattern[] = "/tmp/oak-script-api-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) throw std::runtime_error("cannot make a temporary folder");
        root = made;
        Write("data/Scripts/Constants.lua", "");
        Write("data/Scripts/GameInit.lua",
              "function InitResources() end\n"
              "function StartApplication() end\n"
              "function RegisterConsoleCommands() end\n"
              "function GetLevelResourcePath(level) return level end\n");
        Write("data/Scripts/Screens/Inventory.lua", std::string(kQuietClass) + "CInventory = Quiet\n");
        Write("data/Scripts/Screens/Panel.lua", std::string(kQuietClass) + "CPanel = Quiet\n");
        Write("data/Scripts/Levels/Api.lua", std::string(kQuietClass) + "ApiLevel = Quiet\n");
        Write("data/text/Strings.txt", "[OAKSTRINGTABLE]\nEND_OF_STRINGS = \"\"\n");
        Write("data/Resource/main.res", "; nothing\n");
        Write("app.ini", "[SYSTEM]\nWindowed=1\n");
    }
    ~GameFolder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Write(const std::string& relative, const std::string& text) const {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

// ---- types as a script sees them ---------------------------------------------------------

std::string Demangle(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

bool StripSuffix(std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    s.erase(s.size() - suffix.size());
    s = Trim(s);
    return true;
}

// The script classes by their C++ types, for the types the binding library does not name
// itself (an object handed over in a handle or a shared pointer).
std::map<std::string, std::string>& ClassesByCppType() {
    static std::map<std::string, std::string> classes;
    return classes;
}

// A type of the binding library's signatures ("float", "std::string const&", "CEntity*",
// "custom [f]") as a script author reads it: number, integer, boolean, string, any, table
// or the script class. Empty for what takes no Lua value (the state a function may ask for).
std::string ScriptType(std::string type) {
    type = Trim(type);
    bool pointer = false;
    for (bool stripped = true; stripped;) {
        stripped = false;
        if (StripSuffix(type, "&") || StripSuffix(type, "const")) stripped = true;
        if (StripSuffix(type, "*")) stripped = pointer = true;
    }
    if (type.rfind("custom [", 0) == 0 && type.back() == ']') type = Demangle(type.substr(8, type.size() - 9));
    type = Trim(type);
    StripSuffix(type, "const");
    for (const std::string wrapper : {"Tarrock::ScriptHandle<", "boost::shared_ptr<", "std::shared_ptr<"}) {
        if (type.rfind(wrapper, 0) == 0 && type.back() == '>') {
            type = Trim(type.substr(wrapper.size(), type.size() - wrapper.size() - 1));
            StripSuffix(type, "const");
        }
    }
    const auto bound = ClassesByCppType().find(type);
    if (bound != ClassesByCppType().end()) return bound->second;
    if (type == "lua_State") return std::string();
    if (type == "char" && pointer) return "string";
    if (type == "std::string" || type.rfind("std::__cxx11::basic_string<char", 0) == 0 ||
        type.rfind("std::basic_string<char", 0) == 0)
        return "string";
    if (type == "bool") return "boolean";
    if (type == "float" || type == "double" || type == "long double") return "number";
    static const std::set<std::string> integers = {
        "char",         "signed char", "unsigned char", "short",     "unsigned short",     "int",
        "unsigned int", "long",        "unsigned long", "long long", "unsigned long long", "unsigned"};
    if (integers.count(type)) return "integer";
    if (type == "luabind::object" || type == "luabind::argument") return "any";
    if (type == "table") return "table";
    if (type == "void") return "void";
    return type;
}

struct Signature {
    std::vector<std::string> arguments;
    std::string result;  // empty for none

    std::string Text(const std::string& name) const {
        std::string text = name + "(";
        for (std::size_t i = 0; i < arguments.size(); ++i) text += (i ? ", " : "") + arguments[i];
        text += ")";
        if (!result.empty()) text += " → " + result;
        return text;
    }
};

// Splits what the binding library prints for one overload: "<result> <name>(<a>,<b>)".
Signature ParseSignature(const std::string& printed, const std::string& name, bool dropSelf) {
    Signature signature;
    const std::size_t open = printed.find(" " + name + "(");
    const std::size_t paren = open == std::string::npos ? printed.find('(') : open + name.size() + 1;
    const std::string result = ScriptType(printed.substr(0, open == std::string::npos ? 0 : open));
    if (result != "void") signature.result = result;
    std::string list = paren == std::string::npos ? std::string() : printed.substr(paren + 1);
    if (!list.empty() && list.back() == ')') list.pop_back();
    std::vector<std::string> raw;
    std::stringstream in(list);
    for (std::string part; std::getline(in, part, ',');)
        if (!Trim(part).empty()) raw.push_back(part);
    // A method's first argument is the object it is called on.
    if (dropSelf && !raw.empty()) raw.erase(raw.begin());
    for (const std::string& part : raw) {
        const std::string type = ScriptType(part);
        if (!type.empty()) signature.arguments.push_back(type);
    }
    return signature;
}

// ---- reading the state -------------------------------------------------------------------

luabind::detail::function_object* FunctionObject(lua_State* L, int index) {
    if (!lua_iscfunction(L, index) || !luabind::detail::is_luabind_function(L, index)) return nullptr;
    if (!lua_getupvalue(L, index, 1)) return nullptr;
    auto* holder = static_cast<luabind::detail::function_object**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return holder ? *holder : nullptr;
}

// Every overload of the function at index, sorted; one "name(…)" for a function the
// binding library did not make.
std::vector<std::string> Overloads(lua_State* L, int index, const std::string& name, bool method) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    std::vector<std::string> texts;
    luabind::detail::function_object* function = FunctionObject(L, index);
    if (!function) {
        texts.push_back(name + "(…)");
        return texts;
    }
    for (const luabind::detail::function_object* f = function; f; f = f->next) {
        f->format_signature(L, name.c_str());
        const std::string printed = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        texts.push_back(ParseSignature(printed, name, method).Text(name));
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// The result type of a property's getter.
std::string PropertyType(lua_State* L, int getter) {
    luabind::detail::function_object* function = FunctionObject(L, getter);
    if (!function) return "any";
    function->format_signature(L, "get");
    const std::string printed = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    const std::string type = ParseSignature(printed, "get", true).result;
    return type.empty() ? "any" : type;
}

struct ClassInfo {
    std::string name;
    std::vector<std::string> bases;
    std::vector<std::string> constructors;
    std::map<std::string, std::vector<std::string>> methods;
    std::map<std::string, std::vector<std::string>> operators;  // the metamethods
    std::map<std::string, std::string> properties;  // name -> "type, read and write" / "type, read only"
};

// Whether the class, or one of its bases, holds the very same value under the key.
bool InheritedFrom(lua_State* L, const class_rep* crep, int key, int value) {
    for (const class_rep* base : crep->bases()) {
        if (!base) continue;
        base->get_table(L);
        lua_pushvalue(L, key);
        lua_rawget(L, -2);
        const bool same = lua_rawequal(L, -1, value) != 0;
        lua_pop(L, 2);
        if (same) return true;
    }
    return false;
}

ClassInfo ReadClass(lua_State* L, const class_rep* crep) {
    ClassInfo info;
    info.name = crep->name();
    for (const class_rep* base : crep->bases())
        if (base && base->name()) info.bases.push_back(base->name());
    std::sort(info.bases.begin(), info.bases.end());

    crep->get_table(L);
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        const int key = lua_gettop(L) - 1, value = lua_gettop(L);
        if (lua_type(L, key) == LUA_TSTRING && !InheritedFrom(L, crep, key, value)) {
            const std::string name = lua_tostring(L, key);
            if (lua_tocfunction(L, value) == &luabind::detail::property_tag) {
                lua_getupvalue(L, value, 1);
                const std::string type = PropertyType(L, lua_gettop(L));
                lua_pop(L, 1);
                lua_getupvalue(L, value, 2);
                const bool writable = !lua_isnil(L, -1);
                lua_pop(L, 1);
                info.properties[name] = type + (writable ? ", read and write" : ", read only");
            } else if (lua_isfunction(L, value)) {
                if (name == "__init") {
                    for (const std::string& text : Overloads(L, value, "__init", true))
                        info.constructors.push_back(info.name + text.substr(6));
                } else if (name.rfind("__", 0) == 0) {
                    info.operators[name] = Overloads(L, value, name, true);
                } else {
                    info.methods[name] = Overloads(L, value, name, true);
                }
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return info;
}

// The script class of a bound object, or "" for anything else.
std::string InstanceClass(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return std::string();
    luabind::detail::object_rep* object = luabind::detail::get_instance(L, index);
    return object && object->crep() && object->crep()->name() ? object->crep()->name() : std::string();
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

struct Globals {
    std::map<std::string, std::vector<std::string>> functions;
    std::map<std::string, std::string> values;  // name -> its description
};

// The globals of the state that are neither in the plain state, nor classes, nor Lua
// functions (which only scripts make).
Globals ReadGlobals(lua_State* L, const std::set<std::string>& plain, const std::set<const void*>& classes) {
    Globals globals;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        const int key = lua_gettop(L) - 1, value = lua_gettop(L);
        if (lua_type(L, key) == LUA_TSTRING) {
            const std::string name = lua_tostring(L, key);
            const int type = lua_type(L, value);
            const bool scripted = type == LUA_TFUNCTION && !lua_iscfunction(L, value);
            const bool isClass = type == LUA_TUSERDATA && classes.count(lua_touserdata(L, value));
            if (!plain.count(name) && !scripted && !isClass) {
                if (type == LUA_TFUNCTION) {
                    globals.functions[name] = Overloads(L, value, name, false);
                } else if (type == LUA_TSTRING) {
                    globals.values[name] = "string " + Quoted(lua_tostring(L, value));
                } else if (type == LUA_TNUMBER) {
                    lua_pushvalue(L, value);
                    globals.values[name] = std::string("number ") + lua_tostring(L, -1);
                    lua_pop(L, 1);
                } else if (type == LUA_TBOOLEAN) {
                    globals.values[name] = lua_toboolean(L, value) ? "boolean true" : "boolean false";
                } else {
                    const std::string cls = InstanceClass(L, value);
                    globals.values[name] = cls.empty() ? std::string(luaL_typename(L, value)) : "a " + cls;
                }
            }
        }
        lua_pop(L, 1);
    }
    return globals;
}

// The global names of a state with Lua's own library and the binding library's.
std::set<std::string> PlainGlobals() {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luabind::open(L);
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_close(L);
    return names;
}

// ---- the reference -----------------------------------------------------------------------

std::string Code(const std::string& text) { return "`" + text + "`"; }

// What a metamethod stands for in Lua.
std::string OperatorUse(const std::string& name) {
    static const std::map<std::string, std::string> uses = {
        {"__add", "a + b"},         {"__sub", "a - b"},    {"__mul", "a * b"},    {"__div", "a / b"},
        {"__mod", "a % b"},         {"__pow", "a ^ b"},    {"__unm", "-a"},       {"__concat", "a .. b"},
        {"__len", "#a"},            {"__eq", "a == b"},    {"__lt", "a < b"},     {"__le", "a <= b"},
        {"__call", "a(...)"},       {"__tostring", "tostring(a)"}};
    const auto use = uses.find(name);
    return use == uses.end() ? std::string() : use->second;
}

void WriteValues(std::ostream& out, const std::map<std::string, std::string>& values) {
    out << "| Global | Value |\n|---|---|\n";
    for (const auto& [name, value] : values) {
        const std::size_t space = value.find(' ');
        const std::string kind = value.substr(0, space);
        if (kind == "string" || kind == "number" || kind == "boolean")
            out << "| " << Code(name) << " | " << kind << " " << Code(value.substr(space + 1)) << " |\n";
        else
            out << "| " << Code(name) << " | " << value << " |\n";
    }
    out << "\n";
}

void WriteReference(std::ostream& out, const Globals& atStart, const Globals& inLevel,
                    const std::vector<ClassInfo>& classes) {
    out << "# Script API reference\n\n"
        << "What the engine gives the game's Lua scripts: every class with its bases, constructors,\n"
        << "methods and properties, every global function and every global value. It is written by\n"
        << "`tools/script_api` from the bindings of the running program and must not be edited by\n"
        << "hand; after changing a binding, run `" << kRegenerate << "` and commit\n"
        << "the result (the test `script_api_reference` fails until then). How the program and the\n"
        << "scripts meet, and how to write a screen or a level, is told in "
           "[the scripting guide](scripting.md).\n\n"
        << "Besides these, scripts have Lua 5.1's standard library and the binding library's `class`,\n"
        << "`property` and `super`.\n\n"
        << "Types are written as a script sees them: `number`, `integer` (a number the engine takes\n"
        << "as a whole number), `boolean`, `string`, `table`, `any` (any Lua value), or the name of a\n"
        << "script class, which also stands for nil where an object may be missing. An object of a\n"
        << "class is also an object of its bases and has their methods and properties. Methods are\n"
        << "called with a colon (`entity:SetXY(10, 20)`), properties read and written with a dot\n"
        << "(`player.name`); a class is called like a function to construct an object. Where a name\n"
        << "has several forms, each is listed.\n\n";

    out << "## Global values\n\n### Set when the program starts\n\n";
    WriteValues(out, atStart.values);
    std::map<std::string, std::string> levelOnly;
    for (const auto& [name, value] : inLevel.values)
        if (!atStart.values.count(name)) levelOnly[name] = value;
    out << "### Set when a level is loaded\n\n";
    WriteValues(out, levelOnly);

    out << "## Global functions\n\n";
    for (const auto& [name, overloads] : inLevel.functions)
        for (const std::string& text : overloads) out << "- " << Code(text) << "\n";
    out << "\n## Classes\n\n";
    for (const ClassInfo& info : classes) out << "- [" << info.name << "](#class-" << info.name << ")\n";
    out << "\n";
    for (const ClassInfo& info : classes) {
        out << "<a id=\"class-" << info.name << "\"></a>\n\n### " << info.name << "\n\n";
        out << "Bases: ";
        if (info.bases.empty()) out << "none";
        for (std::size_t i = 0; i < info.bases.size(); ++i)
            out << (i ? ", " : "") << "[" << info.bases[i] << "](#class-" << info.bases[i] << ")";
        out << ".\n\n";
        if (!info.constructors.empty()) {
            out << "Constructors:\n\n";
            for (const std::string& text : info.constructors) out << "- " << Code(text) << "\n";
            out << "\n";
        }
        if (!info.methods.empty()) {
            out << "Methods:\n\n";
            for (const auto& [name, overloads] : info.methods)
                for (const std::string& text : overloads) out << "- " << Code(text) << "\n";
            out << "\n";
        }
        if (!info.operators.empty()) {
            out << "Operators:\n\n";
            for (const auto& [name, overloads] : info.operators) {
                const std::string use = OperatorUse(name);
                for (const std::string& text : overloads)
                    out << "- " << Code(text) << (use.empty() ? std::string() : " for " + Code(use)) << "\n";
            }
            out << "\n";
        }
        if (!info.properties.empty()) {
            out << "Properties:\n\n";
            for (const auto& [name, text] : info.properties) out << "- " << Code(name) << ": " << text << "\n";
            out << "\n";
        }
        if (info.constructors.empty() && info.methods.empty() && info.operators.empty() && info.properties.empty())
            out << "No members of its own.\n\n";
    }
}

void Headless() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [OUTPUT]\n", argv[0]);
        return 2;
    }
    Headless();
    std::unique_ptr<GameFolder> folder;
    try {
        folder.reset(new GameFolder());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oak_script_api: %s\n", e.what());
        return 1;
    }
    // The save folder, the logs and the settings go to the tool's folder, never the user's.
    setenv("XDG_DATA_HOME", (folder->root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder->root / "config").c_str(), 1);
    const fs::path previous = fs::current_path();
    fs::current_path(folder->root);

    std::ostringstream reference;
    {
        std::unique_ptr<GameApp> app(new GameApp());
        if (!app->Init()) {
            std::fprintf(stderr, "oak_script_api: the program did not start (see %s)\n", app->mSaveFolder.c_str());
            return 1;
        }
        Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
        lua_State* L = scripts->GetState();

        const std::set<std::string> plain = PlainGlobals();
        std::set<const void*> classPointers;
        std::vector<ClassInfo> classes;
        const auto& registered = luabind::detail::class_registry::get_registry(L)->get_classes();
        for (const auto& entry : registered)
            if (entry.second && entry.second->name())
                ClassesByCppType()[Demangle(entry.second->type().name())] = entry.second->name();
        for (const auto& entry : registered) {
            const class_rep* crep = entry.second;
            if (!crep || !crep->name() || classPointers.count(crep)) continue;
            classPointers.insert(crep);
            classes.push_back(ReadClass(L, crep));
        }
        std::sort(classes.begin(), classes.end(),
                  [](const ClassInfo& a, const ClassInfo& b) { return a.name < b.name; });

        const Globals atStart = ReadGlobals(L, plain, classPointers);
        scripts->RunString("load_level('ApiLevel', 'data/Scripts/Levels/Api.lua')");
        lua_getglobal(L, "play_field");
        const bool loaded = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!loaded) {
            std::fprintf(stderr, "oak_script_api: the level did not load\n");
            return 1;
        }
        const Globals inLevel = ReadGlobals(L, plain, classPointers);
        WriteReference(reference, atStart, inLevel, classes);
    }
    fs::current_path(previous);

    if (argc == 2) {
        std::ofstream out(argv[1], std::ios::binary);
        out << reference.str();
        if (!out.flush()) {
            std::fprintf(stderr, "oak_script_api: cannot write %s\n", argv[1]);
            return 1;
        }
    } else {
        std::cout << reference.str();
    }
    return 0;
}
