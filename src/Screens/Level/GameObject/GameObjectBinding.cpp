// The script class "CGameObject": a game object with nothing of its own to add.
#include <luabind/luabind.hpp>

#include "Screens/Level/GameObject/GameObject.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

bool RegisterGameObjectBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CGameObject, Tarrock::CGameObjectBase, Tarrock::ScriptHandle<CGameObject> >("CGameObject")];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterGameObjectBinding)
