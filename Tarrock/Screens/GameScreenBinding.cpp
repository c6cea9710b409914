// The script class "CGameScreen".
#include <luabind/luabind.hpp>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "Tarrock/Screens/GameScreen.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CGameScreen;

// Adds the class to the script manager's Lua state. luabind needs CScreenEx bound first, and
// RegisterScreenExBinding ranks earlier in ScriptBindingOrder. The result is always true.
bool RegisterGameScreenBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Scripts call the methods by their C++ names. CreateObject takes a name, an animation, three
    // coordinates, an angle in degrees and two scales, and gives nil when no object is made.
    module(L)[class_<CGameScreen, Tarrock::CScreenEx, Tarrock::ScriptHandle<CGameScreen> >("CGameScreen")
                  .def("GetObject", &CGameScreen::GetObject)
                  .def("CreateObject", &CGameScreen::CreateObject)
                  .def("HasObject", &CGameScreen::HasObject)
                  .def("DeleteObject", &CGameScreen::DeleteObject)
                  .def("RemoveObject", &CGameScreen::RemoveObject)
                  .def("UnregisterGameObject", &CGameScreen::UnregisterGameObject)
                  .def("RegisterGameObject", &CGameScreen::RegisterGameObject)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterGameScreenBinding)
