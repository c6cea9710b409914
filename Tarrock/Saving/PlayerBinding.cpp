// The script class "SPlayer": players come from the game manager, never from scripts.
#include <luabind/luabind.hpp>

#include "Tarrock/Saving/Player.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

bool RegisterPlayerScriptApi() {
    using namespace luabind;
    using Tarrock::SPlayer;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<SPlayer, Tarrock::ScriptHandle<SPlayer> >("SPlayer")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def_readwrite("name", &SPlayer::name)
                  .def_readwrite("gameState", &SPlayer::gameState)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterPlayerScriptApi)
