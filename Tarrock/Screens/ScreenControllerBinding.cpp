// The script class "ScreentController" (spelled so): scripts reach the controller through
// the game manager.
#include <luabind/luabind.hpp>

#include "Tarrock/Screens/ScreenController.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CScreenController;

// Binds the controller under the name ScreentController, spelled as it stands, which is the name
// scripts must use.
bool RegisterScreenControllerBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // __tostring and __eq come from the shared script-object helpers, not from the controller.
    // SetCurrentScreen called with nil makes no screen current.
    module(L)[class_<CScreenController, Tarrock::ScriptHandle<CScreenController> >("ScreentController")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def("SetCurrentScreen", &CScreenController::SetCurrentScreen)
                  .def("GetCurrentScreen", &CScreenController::GetCurrentScreen)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterScreenControllerBinding)
