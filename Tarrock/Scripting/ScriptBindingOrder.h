// The order in which the script bindings are registered on the Lua state. luabind needs a
// base class registered before the classes derived from it, so the order is written down
// here instead of following the order in which the build links the source files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Every registration's name, in the order they run.
const std::vector<std::string>& ScriptBindingOrder();

// The registration's place in that order; a name not listed ranks after every listed one.
std::size_t ScriptBindingRank(const std::string& name);
