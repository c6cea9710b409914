// The script class "CScriptedGameScreen" and "CreateScriptedScreen".
#include <luabind/luabind.hpp>

#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

namespace {

// These return by value, so scripts get their own copies of the names and a new reference to the
// script object.
luabind::object AssociatedLuaObject(const CScriptedGameScreen& screen) { return screen.GetAssociatedLuaObject(); }
std::string ScriptFileName(const CScriptedGameScreen& screen) { return screen.GetScriptFileName(); }
std::string ScreenClassName(const CScriptedGameScreen& screen) { return screen.GetScreenClassName(); }

}  // namespace

// Registers the class with CGameScreen as its base and ScriptHandle as its holder, together with
// the free function CreateScriptedScreen; the function always returns true.
bool RegisterScriptedGameScreenBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CScriptedGameScreen, Tarrock::CGameScreen, Tarrock::ScriptHandle<CScriptedGameScreen> >(
                  "CScriptedGameScreen")
                  .def("GetObjectUnderMouse", &CScriptedGameScreen::GetObjectUnderMouse)
                  .def("IgnoreOnTestPoint", &CScriptedGameScreen::IgnoreOnTestPoint)
                  .def("GetScriptFileName", &ScriptFileName)
                  .def("GetScreenClassName", &ScreenClassName)
                  .def("GetAssociatedLuaObject", &AssociatedLuaObject),
              def("CreateScriptedScreen", &CreateScriptedScreen)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterScriptedGameScreenBinding)
