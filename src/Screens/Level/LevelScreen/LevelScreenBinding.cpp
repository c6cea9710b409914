// The script class "CLevelScreen" and "load_level".
#include <luabind/luabind.hpp>

#include "Screens/Level/LevelScreen/LevelScreen.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

// Makes the level screen a script class deriving from CGameScreen and held by
// Tarrock::ScriptHandle. The constructor takes the level name and then the script file. load_level
// is bound as a free function.
bool RegisterLevelScreenBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CLevelScreen, Tarrock::CGameScreen, Tarrock::ScriptHandle<CLevelScreen> >("CLevelScreen")
                  .def(constructor<const std::string&, const std::string&>())
                  .def("GetPanel", &CLevelScreen::GetPanel)
                  .def("GetInventory", &CLevelScreen::GetInventory)
                  .def("DestroySelf", &CLevelScreen::DestroySelf),
              def("load_level", &load_level)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterLevelScreenBinding)
