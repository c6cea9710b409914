/*
 * Turns the binding library's printed C++ signatures into the type names scripts see, and answers
 * questions about bound classes in the Lua state. BoundClassNames maps each registered class's
 * demangled C++ type name to its script name. ParseScriptSignature splits a printed signature into
 * its result and arguments and passes each through ScriptTypeName with that map;
 * ScriptSignature::Text formats the outcome. MethodClassName and IsObjectOfClass inspect the class
 * registry directly.
 */
#include "Tarrock/Scripting/ScriptSignature.h"

#include <cxxabi.h>

#include <cstdlib>
#include <luabind/class.hpp>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>
#include <memory>
#include <set>
#include <sstream>

namespace Tarrock {

namespace {

// The buffer __cxa_demangle allocates is released with free; the input comes back unchanged when
// demangling fails.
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

// Trims after stripping, so "int const &" loses "&" and becomes "int const", ready for the next
// strip.
bool StripSuffix(std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    s.erase(s.size() - suffix.size());
    s = Trim(s);
    return true;
}

// Whether the class's own table of methods holds the very value at the (absolute) index.
bool ClassTableHolds(lua_State* L, const luabind::detail::class_rep* cls, int index) {
    // The index must be absolute, because the class table and lua_next's key are pushed above it.
    // On a match the stack is cut back below the table; otherwise lua_next has already popped its
    // key, so only the table remains to pop.
    cls->get_table(L);
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        const bool same = lua_rawequal(L, -1, index) != 0;
        lua_pop(L, 1);
        if (same) {
            lua_settop(L, table - 1);
            return true;
        }
    }
    lua_pop(L, 1);
    return false;
}

// Walks every base recursively, comparing script names; a class without a name matches nothing
// itself.
bool DerivesFrom(const luabind::detail::class_rep* cls, const std::string& name) {
    if (!cls) return false;
    if (cls->name() && name == cls->name()) return true;
    for (const luabind::detail::class_rep* base : cls->bases())
        if (DerivesFrom(base, name)) return true;
    return false;
}

}  // namespace

std::string MethodClassName(lua_State* L, int index) {
    // Made absolute because ClassTableHolds pushes onto the stack.
    if (index < 0) index = lua_gettop(L) + index + 1;
    if (!lua_isfunction(L, index)) return std::string();
    luabind::detail::class_registry* registry = luabind::detail::class_registry::get_registry(L);
    if (!registry) return std::string();
    // The first named class whose table holds the function and none of whose direct bases do, so
    // an inherited method is credited to the class that defines it. Empty for a non-function, no
    // registry, or no holder.
    for (const auto& entry : registry->get_classes()) {
        const luabind::detail::class_rep* cls = entry.second;
        if (!cls || !cls->name() || !ClassTableHolds(L, cls, index)) continue;
        bool inherited = false;
        for (const luabind::detail::class_rep* base : cls->bases())
            if (base && ClassTableHolds(L, base, index)) inherited = true;
        if (!inherited) return cls->name();
    }
    return std::string();
}

bool IsObjectOfClass(lua_State* L, int index, const std::string& className) {
    const luabind::detail::object_rep* object = luabind::detail::get_instance(L, index);
    return object && DerivesFrom(object->crep(), className);
}

ScriptClassNames BoundClassNames(lua_State* L) {
    ScriptClassNames classes;
    for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes())
        if (entry.second && entry.second->name())
            classes[Demangle(entry.second->type().name())] = entry.second->name();
    return classes;
}

// Example: "Tarrock::ScriptHandle<Foo const> const&" loses "&" and then "const", is unwrapped to
// "Foo const", loses "const", and then "Foo" is looked up in the bound classes.
std::string ScriptTypeName(std::string type, const ScriptClassNames& classes) {
    type = Trim(type);
    bool pointer = false;
    for (bool stripped = true; stripped;) {
        stripped = false;
        if (StripSuffix(type, "&") || StripSuffix(type, "const")) stripped = true;
        if (StripSuffix(type, "*")) stripped = pointer = true;
    }
    // Takes the text between "custom [" and the closing "]" and demangles it.
    if (type.rfind("custom [", 0) == 0 && type.back() == ']') type = Demangle(type.substr(8, type.size() - 9));
    type = Trim(type);
    StripSuffix(type, "const");
    // Each wrapper is tried once, in this order, so a ScriptHandle around a boost::shared_ptr
    // unwraps both.
    for (const std::string wrapper : {"Tarrock::ScriptHandle<", "boost::shared_ptr<", "std::shared_ptr<"}) {
        if (type.rfind(wrapper, 0) == 0 && type.back() == '>') {
            type = Trim(type.substr(wrapper.size(), type.size() - wrapper.size() - 1));
            StripSuffix(type, "const");
        }
    }
    const auto bound = classes.find(type);
    if (bound != classes.end()) return bound->second;
    // An empty name makes ParseScriptSignature leave the argument out.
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
    // Any other type keeps its trimmed C++ name.
    return type;
}

// Names pair with arguments by position; extra arguments go unnamed. Example: "Move(x: number,
// number) → boolean".
std::string ScriptSignature::Text(const std::string& name, const std::vector<std::string>& names) const {
    std::string text = name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text += (i ? ", " : "") + (i < names.size() ? names[i] + ": " : std::string()) + arguments[i];
    text += ")";
    if (!result.empty()) text += " → " + result;
    return text;
}

ScriptSignature ParseScriptSignature(const std::string& printed, const std::string& name, bool dropSelf,
                                     const ScriptClassNames& classes) {
    ScriptSignature signature;
    // The result type is the text before " name("; when that is absent, the first "(" opens the
    // list and the result type is empty.
    const std::size_t open = printed.find(" " + name + "(");
    const std::size_t paren = open == std::string::npos ? printed.find('(') : open + name.size() + 1;
    const std::string result = ScriptTypeName(printed.substr(0, open == std::string::npos ? 0 : open), classes);
    if (result != "void") signature.result = result;
    std::string list = paren == std::string::npos ? std::string() : printed.substr(paren + 1);
    if (!list.empty() && list.back() == ')') list.pop_back();
    std::vector<std::string> raw;
    std::stringstream in(list);
    // Splits on every comma and skips parts that are only spaces.
    for (std::string part; std::getline(in, part, ',');)
        if (!Trim(part).empty()) raw.push_back(part);
    // Drops the first argument, the object the method is called on.
    if (dropSelf && !raw.empty()) raw.erase(raw.begin());
    for (const std::string& part : raw) {
        const std::string type = ScriptTypeName(part, classes);
        if (!type.empty()) signature.arguments.push_back(type);
    }
    return signature;
}

}  // namespace Tarrock
