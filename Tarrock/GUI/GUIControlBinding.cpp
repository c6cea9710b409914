// The script classes "RefCounter" and "GUIControl".
#include <luabind/luabind.hpp>
#include <stdexcept>

#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CGUIControl;

namespace {

void SetActionName(CGUIControl& control, const std::string& name) { control.SetAction(name); }

// The handler is a function; nil or false leaves the action to the global of its name.
void SetActionFunction(CGUIControl& control, const std::string& name, const luabind::object& function) {
    // Same rule as the button handlers: a function, nil or false passes. True, a number, a string
    // or a table throws before the control is touched.
    int type = luabind::type(function);
    if (type != LUA_TFUNCTION && type != LUA_TNIL && !(type == LUA_TBOOLEAN && !luabind::object_cast<bool>(function)))
        throw std::invalid_argument("SetAction: the handler must be a function");
    control.SetAction(name, function);
}

// This shares one script name with SetStringAttribute, and luabind sends a Lua number here and a
// string to the other. Either way, the first value stored under a name stays.
void SetFloatAttribute(CGUIControl& control, const std::string& name, float value) {
    control.SetAttribute(name, value);
}

void SetStringAttribute(CGUIControl& control, const std::string& name, const std::string& value) {
    control.SetAttribute(name, value);
}

// TestPoint is virtual, so through this a script reaches a subclass's own hit test.
bool TestPoint(CGUIControl& control, float x, float y) { return control.TestPoint(x, y); }

}  // namespace

bool RegisterGUIControlBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // RefCounter is registered in the same call, ahead of GUIControl, which names it as a base
    // alongside CEntity.
    module(L)[class_<Tarrock::CRefCounter>("RefCounter"),
              class_<CGUIControl, bases<PlinthFramework::CEntity, Tarrock::CRefCounter>, Tarrock::ScriptHandle<CGUIControl> >(
                  "GUIControl")
                  .def("SetRect", &CGUIControl::SetRect)
                  .def("GetTag", &CGUIControl::GetTag)
                  .def("SetTag", &CGUIControl::SetTag)
                  .def("SetAction", &SetActionName)
                  .def("SetAction", &SetActionFunction)
                  .def("IsEnabled", &CGUIControl::IsEnabled)
                  .def("SetEnabled", &CGUIControl::SetEnabled)
                  .def("SetActionSound", &CGUIControl::SetActionSound)
                  .def("SetAttribute", &SetFloatAttribute)
                  .def("SetAttribute", &SetStringAttribute)
                  .def("GetKeyEquivalent", &CGUIControl::GetKeyEquivalent)
                  .def("SetKeyEquivalent", &CGUIControl::SetKeyEquivalent)
                  .def("TestPoint", &TestPoint)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterGUIControlBinding)
