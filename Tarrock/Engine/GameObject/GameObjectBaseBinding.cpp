// The script class "CGameObjectBase": objects come from game screens and the play field;
// scripts do not construct them.
#include <luabind/luabind.hpp>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CGameObjectBase;

bool RegisterGameObjectBaseBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CGameObjectBase, bases<Tarrock::CAutoRegisterEntity, Tarrock::CRenderClipper>,
                     Tarrock::ScriptHandle<CGameObjectBase> >("CGameObjectBase")
                  .def("GetName", &CGameObjectBase::GetName)
                  .def("GetAnimation", &CGameObjectBase::GetAnimation)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterGameObjectBaseBinding)
