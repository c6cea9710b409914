// The script class "CParticleSystemEntity" and its factory.
#include <luabind/luabind.hpp>

#include "Tarrock/Engine/ParticleSystem/ParticleSystemEntity.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/helpers/oakParticleSystem.h"

using Tarrock::CParticleSystemEntity;

namespace {
// The system is part of its entity: a script's hold on it ends with the entity.
Tarrock::ScriptHandle<oakParticleSystem> ParticleSystemOf(CParticleSystemEntity& entity) {
    return Tarrock::MakeScriptHandle(entity.GetParticleSystem(), entity);
}
}  // namespace

bool RegisterParticleSystemEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Unlike CGameObjectBase, this class can be built from scripts. Such an object skips the
    // factory, so it is not added to the entity manager and has no system. SetParticleSystem is
    // not bound here, and Update and Render return early without a system.
    module(L)[class_<CParticleSystemEntity, PlinthFramework::CEntity, Tarrock::ScriptHandle<CParticleSystemEntity> >(
                  "CParticleSystemEntity")
                  .def(constructor<>())
                  .def("GetParticleSystem", &ParticleSystemOf)
                  .def("SetGeneration", &CParticleSystemEntity::SetGeneration)
                  .def("AffectedByEntityAngle", &CParticleSystemEntity::AffectedByEntityAngle)
                  .def("AffectedByOpacity", &CParticleSystemEntity::AffectedByOpacity),
              def("CreateParticleSystemEntity", &Tarrock::CreateParticleSystemEntity)];
    // No step above can report failure.
    return true;
}

// Queued separately from the other binding files.
OAK_AUTO_REGISTER_BINDING(RegisterParticleSystemEntityBinding)
