#include "Tarrock/Scripting/ScriptHandle.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

#include "Tarrock/Scripting/ScriptManager.h"

namespace Tarrock {

namespace {

luabind::detail::class_rep* FindClass(lua_State* L, const std::type_info& type) {
    luabind::detail::class_registry* registry = luabind::detail::class_registry::get_registry(L);
    return registry ? registry->find_class(luabind::type_id(type)) : nullptr;
}

// The C++ name without its namespaces: the fallback for a class no script knows.
std::string NativeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The script class an object belongs to: its dynamic class if bound, else its static one.
luabind::detail::class_rep* ScriptClassOf(lua_State* L, const std::type_info& dynamicType,
                                          const std::type_info& staticType) {
    if (!L) return nullptr;
    luabind::detail::class_rep* cls = FindClass(L, dynamicType);
    return cls ? cls : FindClass(L, staticType);
}

luabind::detail::class_rep* RootOf(luabind::detail::class_rep* cls) {
    while (cls && !cls->bases().empty() && cls->bases().front()) cls = cls->bases().front();
    return cls;
}

// The class's script name, with the root script class first ("CEntity (CAutoRegisterEntity)"):
// scripts meet every entity as a CEntity.
std::string ScriptName(luabind::detail::class_rep* cls) {
    luabind::detail::class_rep* root = RootOf(cls);
    if (root == cls) return cls->name();
    return std::string(root->name()) + " (" + cls->name() + ")";
}

// The object's address, or null once it is gone; false for a value that is no bound object.
bool InstanceAddress(const luabind::argument& value, void** address, luabind::detail::class_rep** cls) {
    lua_State* L = value.interpreter();
    value.push(L);
    luabind::detail::object_rep* inst = luabind::detail::get_instance(L, -1);
    lua_pop(L, 1);
    if (!inst || !inst->crep()) return false;
    *cls = inst->crep();
    try {
        *address = inst->get_instance(inst->crep()->classes().get(inst->crep()->type())).first;
    } catch (const std::runtime_error&) {
        *address = nullptr;
    }
    return true;
}

// What a handle knows of whom it holds; null for a value that is no handle.
const SScriptIdentity* IdentityOfValue(const luabind::argument& value) {
    lua_State* L = value.interpreter();
    value.push(L);
    luabind::detail::object_rep* inst = luabind::detail::get_instance(L, -1);
    lua_pop(L, 1);
    if (!inst) return nullptr;
    std::pair<void*, int> found(nullptr, -1);
    try {
        found = inst->get_instance(luabind::detail::registered_class<SScriptIdentity>::id);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    return found.first && found.second == 0 ? static_cast<const SScriptIdentity*>(found.first) : nullptr;
}

}  // namespace

std::string DestroyedObjectMessage(const std::type_info& dynamicType, const std::type_info& staticType) {
    lua_State* L = CScriptManager::Instance()->GetState();
    luabind::detail::class_rep* cls = ScriptClassOf(L, dynamicType, staticType);
    std::string name = cls ? ScriptName(cls) : NativeName(dynamicType);
    return "attempt to use a destroyed " + name;
}

std::string ScriptObjectText(const luabind::argument& self) {
    void* address = nullptr;
    luabind::detail::class_rep* cls = nullptr;
    if (!InstanceAddress(self, &address, &cls)) return "?";
    if (!address) return std::string("destroyed ") + cls->name() + " object";
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return std::string(cls->name()) + " object: " + text;
}

bool ScriptObjectEquals(const luabind::argument& a, const luabind::argument& b) {
    const SScriptIdentity* identityA = IdentityOfValue(a);
    const SScriptIdentity* identityB = IdentityOfValue(b);
    if (identityA && identityB) return identityA->token == identityB->token && identityA->object == identityB->object;
    void* addressA = nullptr;
    void* addressB = nullptr;
    luabind::detail::class_rep* cls = nullptr;
    if (!InstanceAddress(a, &addressA, &cls) || !InstanceAddress(b, &addressB, &cls)) return false;
    // Without identities two userdata of one dead object cannot be told apart from two
    // dead objects.
    return addressA && addressA == addressB;
}

}  // namespace Tarrock
