// The binding library's signatures as a script author reads them: the words of the script
// API reference (number, integer, boolean, string, table, any, or a script class's name).
// The reference and the report of a call with wrong arguments say them the same way.
#pragma once

#include <map>
#include <string>
#include <vector>

struct lua_State;

namespace Tarrock {

// The script names of the bound classes by their C++ types, for the types the binding
// library does not name itself (an object handed over in a handle or a shared pointer).
using ScriptClassNames = std::map<std::string, std::string>;
ScriptClassNames BoundClassNames(lua_State* L);

// A type of the binding library's signatures ("float", "std::string const&", "CEntity*",
// "custom [float]") as a script author reads it. Empty for what takes no Lua value (the
// state a function may ask for).
std::string ScriptTypeName(std::string type, const ScriptClassNames& classes);

struct ScriptSignature {
    std::vector<std::string> arguments;
    std::string result;  // empty for none

    // "name(type, …) → result", or with parameter names "name(p: type, …) → result".
    std::string Text(const std::string& name, const std::vector<std::string>& names = {}) const;
    bool operator<(const ScriptSignature& o) const {
        return arguments != o.arguments ? arguments < o.arguments : result < o.result;
    }
    bool operator==(const ScriptSignature& o) const { return arguments == o.arguments && result == o.result; }
};

// The script name of the bound class that declares the function at the stack index as one
// of its methods (not a class that inherits it), or empty for any other value.
std::string MethodClassName(lua_State* L, int index);

// Whether the value at the stack index is an object of the named bound class, or of a class
// derived from it.
bool IsObjectOfClass(lua_State* L, int index, const std::string& className);

// Splits what the binding library prints for one overload, "<result> <name>(<a>,<b>)";
// `dropSelf` leaves out a method's first argument, the object it is called on.
ScriptSignature ParseScriptSignature(const std::string& printed, const std::string& name, bool dropSelf,
                                     const ScriptClassNames& classes);

}  // namespace Tarrock
