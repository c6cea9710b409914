// The script class "SPlayer": players come from the game manager, never from scripts.
#include <luabind/luabind.hpp>
#include <stdexcept>

#include "Tarrock/Saving/Player.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

namespace {
std::string GetName(const Tarrock::SPlayer& player) { return player.name; }
// The name goes into the player's file name.
void SetName(Tarrock::SPlayer& player, const std::string& name) {
    if (!Tarrock::SPlayer::IsValidName(name)) throw std::invalid_argument("not a valid player name: " + name);
    player.name = name;
}
}  // namespace

bool RegisterPlayerScriptApi() {
    using namespace luabind;
    using Tarrock::SPlayer;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<SPlayer, Tarrock::ScriptHandle<SPlayer> >("SPlayer")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .property("name", &GetName, &SetName)
                  .def_readwrite("gameState", &SPlayer::gameState)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterPlayerScriptApi)
