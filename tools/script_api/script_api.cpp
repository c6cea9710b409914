// Writes the reference of the script API, docs/script-api.md, from the live bindings: the
// game's application is started as the program starts it (headless, in a game folder of
// this tool's own whose scripts define nothing of their own), a level is loaded, and the
// script host's globals and its binding library's class registry are walked. The output
// is sorted, so the same bindings always give the same text. The words of the reference
// (parameter names, what each binding does, the named values) are hand-written in
// tools/script_api/words.txt and merged in; a binding without words, or words for a
// binding that is gone, is listed and the tool fails after writing the reference.
//
// Usage: oak_script_api [--words FILE] [OUTPUT]   (standard output without OUTPUT)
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
#include "Tarrock/Scripting/ScriptSignature.h"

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

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// The script classes by their C++ types, for the types the binding library does not name
// itself (an object handed over in a handle or a shared pointer).
Tarrock::ScriptClassNames& ClassesByCppType() {
    static Tarrock::ScriptClassNames classes;
    return classes;
}

// Types and signatures are worded as the engine's own reports word them.
using Signature = Tarrock::ScriptSignature;

Signature ParseSignature(const std::string& printed, const std::string& name, bool dropSelf) {
    return Tarrock::ParseScriptSignature(printed, name, dropSelf, ClassesByCppType());
}

// ---- reading the state -------------------------------------------------------------------

luabind::detail::function_object* FunctionObject(lua_State* L, int index) {
    if (!lua_iscfunction(L, index) || !luabind::detail::is_luabind_function(L, index)) return nullptr;
    if (!lua_getupvalue(L, index, 1)) return nullptr;
    auto* holder = static_cast<luabind::detail::function_object**>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return holder ? *holder : nullptr;
}

// The forms of one bound name; `known` is false for a function the binding library did
// not make, whose arguments cannot be told.
struct Overloads {
    bool known = true;
    std::vector<Signature> forms;  // sorted by their text
};

// Every overload of the function at index.
Overloads ReadOverloads(lua_State* L, int index, const std::string& name, bool method) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    Overloads overloads;
    luabind::detail::function_object* function = FunctionObject(L, index);
    if (!function) {
        overloads.known = false;
        return overloads;
    }
    for (const luabind::detail::function_object* f = function; f; f = f->next) {
        f->format_signature(L, name.c_str());
        const std::string printed = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        overloads.forms.push_back(ParseSignature(printed, name, method));
    }
    std::sort(overloads.forms.begin(), overloads.forms.end(),
              [&](const Signature& a, const Signature& b) { return a.Text(name) < b.Text(name); });
    overloads.forms.erase(std::unique(overloads.forms.begin(), overloads.forms.end()), overloads.forms.end());
    return overloads;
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
    Overloads constructors;
    std::map<std::string, Overloads> methods;
    std::map<std::string, Overloads> operators;  // the metamethods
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
                    info.constructors = ReadOverloads(L, value, "__init", true);
                } else if (name.rfind("__", 0) == 0) {
                    info.operators[name] = ReadOverloads(L, value, name, true);
                } else {
                    info.methods[name] = ReadOverloads(L, value, name, true);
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
    std::map<std::string, Overloads> functions;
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
                    globals.functions[name] = ReadOverloads(L, value, name, false);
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

// ---- the words ---------------------------------------------------------------------------

// Where the words are kept, as the failure message names it.
const char kWordsFile[] = "tools/script_api/words.txt";

// One line of words: the parameter names of the forms with that many arguments and what
// the binding does.
struct Entry {
    std::vector<std::string> parameters;
    std::string text;
    int line = 0;
    bool used = false;
};

// The words of the global functions and values (scope "") or of one class.
struct Scope {
    std::string description;
    std::map<std::string, std::map<std::size_t, Entry>> functions;  // name -> argument count -> words
    std::map<std::string, Entry> values;                            // properties, global values
};

struct Words {
    std::map<std::string, Scope> scopes;
    std::string namedValues;  // Markdown, as it stands
    std::vector<std::string> missing, stale, errors;

    static std::string Where(const std::string& scope) { return scope.empty() ? "[global]" : "[class " + scope + "]"; }

    // The words of a function, method or constructor with that many arguments, or null
    // (and the binding noted as missing).
    const Entry* Function(const std::string& scope, const std::string& name, std::size_t count,
                          const std::string& shown) {
        auto s = scopes.find(scope);
        if (s != scopes.end()) {
            auto f = s->second.functions.find(name);
            if (f != s->second.functions.end()) {
                auto e = f->second.find(count);
                if (e != f->second.end()) {
                    e->second.used = true;
                    return &e->second;
                }
            }
        }
        missing.push_back(Where(scope) + " " + shown);
        return nullptr;
    }
    // The words of a property or a global value, or null (noted as missing when required).
    const Entry* Value(const std::string& scope, const std::string& name, bool required) {
        auto s = scopes.find(scope);
        if (s != scopes.end()) {
            auto v = s->second.values.find(name);
            if (v != s->second.values.end()) {
                v->second.used = true;
                return &v->second;
            }
        }
        if (required) missing.push_back(Where(scope) + " " + name);
        return nullptr;
    }
    // The words no binding took.
    void FindStale() {
        for (const auto& [scope, words] : scopes) {
            for (const auto& [name, forms] : words.functions)
                for (const auto& [count, entry] : forms)
                    if (!entry.used)
                        stale.push_back(Where(scope) + " " + name + " with " + std::to_string(count) +
                                        " argument(s), line " + std::to_string(entry.line));
            for (const auto& [name, entry] : words.values)
                if (!entry.used) stale.push_back(Where(scope) + " " + name + ", line " + std::to_string(entry.line));
        }
    }
};

// Reads the words file:
//   # a comment                      [global] / [class NAME] / [values]
//   = what the class is              (in a class: one line about it)
//   Name(a, b) — what it does        (a function, method or constructor with two arguments)
//   name — what it is                (a property, or a global value)
// A line that begins with white space goes on with the line before it. Below [values]
// every line is Markdown, written as it stands.
Words ReadWords(const std::string& path) {
    Words words;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        words.errors.push_back("cannot read " + path);
        return words;
    }
    std::vector<std::pair<int, std::string>> lines;  // logical lines of the entries, with their first line
    std::string scope;
    bool inValues = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (inValues && line.rfind("[", 0) != 0) {
            words.namedValues += line + "\n";
            continue;
        }
        if (!line.empty() && line[0] == '[') inValues = Trim(line) == "[values]";
        if (Trim(line).empty() || line[0] == '#') continue;
        if (line[0] == ' ' || line[0] == '\t') {
            if (lines.empty()) words.errors.push_back("line " + std::to_string(number) + ": goes on from nothing");
            else lines.back().second += " " + Trim(line);
            continue;
        }
        lines.push_back({number, line});
    }
    inValues = false;
    for (const auto& [at, line] : lines) {
        const std::string where = "line " + std::to_string(at) + ": ";
        if (line[0] == '[') {
            inValues = false;
            if (line == "[global]") scope.clear();
            else if (line == "[values]") inValues = true;
            else if (line.rfind("[class ", 0) == 0 && line.back() == ']') scope = Trim(line.substr(7, line.size() - 8));
            else words.errors.push_back(where + "unknown section " + line);
            words.scopes[scope];
            continue;
        }
        if (line[0] == '=') {
            words.scopes[scope].description = Trim(line.substr(1));
            continue;
        }
        const std::string dash = " — ";
        const std::size_t split = line.find(dash);
        if (split == std::string::npos) {
            words.errors.push_back(where + "no \" — \" between the name and its words");
            continue;
        }
        const std::string head = Trim(line.substr(0, split));
        Entry entry;
        entry.text = Trim(line.substr(split + dash.size()));
        entry.line = at;
        const std::size_t open = head.find('(');
        if (open == std::string::npos) {
            if (!words.scopes[scope].values.emplace(head, entry).second)
                words.errors.push_back(where + head + " has words twice");
            continue;
        }
        if (head.back() != ')') {
            words.errors.push_back(where + "no \")\" after the parameters of " + head.substr(0, open));
            continue;
        }
        std::stringstream list(head.substr(open + 1, head.size() - open - 2));
        for (std::string p; std::getline(list, p, ',');)
            if (!Trim(p).empty()) entry.parameters.push_back(Trim(p));
        const std::string name = head.substr(0, open);
        const std::size_t count = entry.parameters.size();
        if (!words.scopes[scope].functions[name].emplace(count, entry).second)
            words.errors.push_back(where + name + " with " + std::to_string(count) + " argument(s) has words twice");
    }
    return words;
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

std::string Said(const Entry* entry) { return entry && !entry->text.empty() ? " — " + entry->text : std::string(); }

void WriteValues(std::ostream& out, const std::map<std::string, std::string>& values, Words& words) {
    out << "| Global | Value | Meaning |\n|---|---|---|\n";
    for (const auto& [name, value] : values) {
        const std::size_t space = value.find(' ');
        const std::string kind = value.substr(0, space);
        const Entry* entry = words.Value("", name, false);
        const std::string meaning = entry ? entry->text : std::string();
        if (kind == "string" || kind == "number" || kind == "boolean")
            out << "| " << Code(name) << " | " << kind << " " << Code(value.substr(space + 1)) << " | " << meaning
                << " |\n";
        else
            out << "| " << Code(name) << " | " << value << " | " << meaning << " |\n";
    }
    out << "\n";
}

// The forms of a function, method or constructor, each with its parameter names and words.
// `shown` is the name the reference shows, `name` the one the words are kept under.
void WriteForms(std::ostream& out, const std::string& scope, const std::string& name, const std::string& shown,
                const Overloads& overloads, Words& words) {
    if (!overloads.known) {
        const Entry* entry = nullptr;
        auto s = words.scopes.find(scope);
        if (s != words.scopes.end()) {
            auto f = s->second.functions.find(name);
            if (f != s->second.functions.end() && !f->second.empty()) {
                entry = &f->second.begin()->second;
                f->second.begin()->second.used = true;
            }
        }
        if (!entry) words.missing.push_back(Words::Where(scope) + " " + shown + "(…)");
        out << "- " << Code(shown + "(…)") << Said(entry) << "\n";
        return;
    }
    for (const Signature& form : overloads.forms) {
        const Entry* entry = words.Function(scope, name, form.arguments.size(), form.Text(shown));
        out << "- " << Code(form.Text(shown, entry ? entry->parameters : std::vector<std::string>())) << Said(entry)
            << "\n";
    }
}

void WriteReference(std::ostream& out, const Globals& atStart, const Globals& inLevel,
                    const std::vector<ClassInfo>& classes, Words& words) {
    out << "# Script API reference\n\n"
        << "What the engine gives the game's Lua scripts: every class with its bases, constructors,\n"
        << "methods and properties, every global function and every global value, with the names of\n"
        << "their parameters and what each does. It is written by `tools/script_api`: the signatures\n"
        << "come from the bindings of the running program, the words from `" << kWordsFile << "`.\n"
        << "Do not edit it by hand; after changing a binding or its words, run\n"
        << "`" << kRegenerate << "` and commit the result (the test `script_api_reference`\n"
        << "fails until then, and fails while a binding has no words). How the program and the\n"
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
        << "has several forms, each is listed. Integer modes, flags and key codes are listed by name\n"
        << "under [Named values](#named-values).\n\n";

    out << "## Global values\n\n### Set when the program starts\n\n";
    WriteValues(out, atStart.values, words);
    std::map<std::string, std::string> levelOnly;
    for (const auto& [name, value] : inLevel.values)
        if (!atStart.values.count(name)) levelOnly[name] = value;
    out << "### Set when a level is loaded\n\n";
    WriteValues(out, levelOnly, words);

    out << "## Global functions\n\n";
    for (const auto& [name, overloads] : inLevel.functions) WriteForms(out, "", name, name, overloads, words);
    out << "\n## Classes\n\n";
    for (const ClassInfo& info : classes) out << "- [" << info.name << "](#class-" << info.name << ")\n";
    out << "\n";
    for (const ClassInfo& info : classes) {
        out << "<a id=\"class-" << info.name << "\"></a>\n\n### " << info.name << "\n\n";
        const auto scope = words.scopes.find(info.name);
        if (scope != words.scopes.end() && !scope->second.description.empty())
            out << scope->second.description << "\n\n";
        out << "Bases: ";
        if (info.bases.empty()) out << "none";
        for (std::size_t i = 0; i < info.bases.size(); ++i)
            out << (i ? ", " : "") << "[" << info.bases[i] << "](#class-" << info.bases[i] << ")";
        out << ".\n\n";
        const bool hasConstructors = !info.constructors.forms.empty() || !info.constructors.known;
        if (hasConstructors) {
            out << "Constructors:\n\n";
            WriteForms(out, info.name, info.name, info.name, info.constructors, words);
            out << "\n";
        }
        if (!info.methods.empty()) {
            out << "Methods:\n\n";
            for (const auto& [name, overloads] : info.methods) WriteForms(out, info.name, name, name, overloads, words);
            out << "\n";
        }
        if (!info.operators.empty()) {
            out << "Operators:\n\n";
            for (const auto& [name, overloads] : info.operators) {
                const std::string use = OperatorUse(name);
                for (const Signature& form : overloads.forms)
                    out << "- " << Code(form.Text(name)) << (use.empty() ? std::string() : " for " + Code(use))
                        << "\n";
            }
            out << "\n";
        }
        if (!info.properties.empty()) {
            out << "Properties:\n\n";
            for (const auto& [name, text] : info.properties)
                out << "- " << Code(name) << ": " << text << Said(words.Value(info.name, name, true)) << "\n";
            out << "\n";
        }
        if (!hasConstructors && info.methods.empty() && info.operators.empty() && info.properties.empty())
            out << "No members of its own.\n\n";
    }

    out << "<a id=\"named-values\"></a>\n\n## Named values\n\n" << words.namedValues;
    words.FindStale();
}

void Headless() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// Tells which bindings lack words and which words are for no binding, and where to mend it.
bool ReportWords(const Words& words) {
    if (words.missing.empty() && words.stale.empty() && words.errors.empty()) return true;
    std::ostringstream text;
    for (const std::string& e : words.errors) text << "  " << e << "\n";
    if (!words.missing.empty()) {
        text << "oak_script_api: these bindings have no words; add a line for each under its section of "
             << kWordsFile << " (\"Name(parameter, ...) — what it does\", one line per number of arguments; "
             << "a property as \"name — what it is\"):\n";
        for (const std::string& m : words.missing) text << "  " << m << "\n";
    }
    if (!words.stale.empty()) {
        text << "oak_script_api: these words of " << kWordsFile
             << " are for no binding (renamed, removed, or another number of arguments):\n";
        for (const std::string& s : words.stale) text << "  " << s << "\n";
    }
    if (!words.errors.empty()) text << "oak_script_api: " << kWordsFile << " has the mistakes above\n";
    std::fputs(text.str().c_str(), stderr);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string wordsPath = OAK_SCRIPT_API_WORDS, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--words" && i + 1 < argc) wordsPath = argv[++i];
        else if (output.empty() && arg.rfind("--", 0) != 0) output = arg;
        else {
            std::fprintf(stderr, "usage: %s [--words FILE] [OUTPUT]\n", argv[0]);
            return 2;
        }
    }
    Words words = ReadWords(wordsPath);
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
        ClassesByCppType() = Tarrock::BoundClassNames(L);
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
        WriteReference(reference, atStart, inLevel, classes, words);
    }
    fs::current_path(previous);

    if (!output.empty()) {
        std::ofstream out(output, std::ios::binary);
        out << reference.str();
        if (!out.flush()) {
            std::fprintf(stderr, "oak_script_api: cannot write %s\n", output.c_str());
            return 1;
        }
    } else {
        std::cout << reference.str();
    }
    // The reference is written either way, so that what lacks words can be seen in it.
    return ReportWords(words) ? 0 : 3;
}
