// The script class "CGameObjectBase" and the point conversions: objects come from game
// screens and the play field; scripts do not construct them.
#include <luabind/luabind.hpp>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "Tarrock/Engine/ParticleSystem/ParticleSystemEntity.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CGameObjectBase;

namespace {

// The entity's virtual update, so that a derived class's own update runs.
void UpdateObject(CGameObjectBase& object, float dt) { object.Update(dt); }

}  // namespace

// Registers the game-object class and five free point functions in a single module call. It always
// reports true.
bool RegisterGameObjectBaseBinding() {
    using namespace luabind;
    // This is the script manager singleton's state, the same state that every binding here
    // registers into.
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Both bases are declared, so a game object in a script also answers CAutoRegisterEntity and
    // CRenderClipper methods. With no constructor bound, scripts can only receive these objects.
    module(L)[class_<CGameObjectBase, bases<Tarrock::CAutoRegisterEntity, Tarrock::CRenderClipper>,
                     Tarrock::ScriptHandle<CGameObjectBase> >("CGameObjectBase")
                  .def("GetName", &CGameObjectBase::GetName)
                  .def("GetAnimation", &CGameObjectBase::GetAnimation)
                  .def("SetAnimation", &CGameObjectBase::SetAnimation)
                  .def("AddParticleSystem", &CGameObjectBase::AddParticleSystem)
                  .def("HasParticleSystem", &CGameObjectBase::HasParticleSystem)
                  .def("GetParticleSystem", &CGameObjectBase::GetParticleSystem)
                  .def("DeleteParticleSystem", &CGameObjectBase::DeleteParticleSystem)
                  .def("ResetParticleSystem", &CGameObjectBase::ResetParticleSystem)
                  .def("Update", &UpdateObject),
              def("TextureToScreen", &Tarrock::TextureToScreen),
              def("ScreenToTexture", &Tarrock::ScreenToTexture),
              def("LocalToScreen", &Tarrock::LocalToScreen),
              def("ScreenToLocal", &Tarrock::ScreenToLocal),
              def("IsIntersect", &Tarrock::IsIntersect)];
    // Nothing above can report failure, so the result carries no information.
    return true;
}

// Hands the registration function to the binding queue, which decides when it runs.
OAK_AUTO_REGISTER_BINDING(RegisterGameObjectBaseBinding)
