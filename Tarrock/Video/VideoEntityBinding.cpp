// The script class "CVideoEntity" and its two factories.
#include <luabind/luabind.hpp>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Video/VideoEntity.h"

using Tarrock::CVideoEntity;

namespace {
// SetEndAction is overloaded, so taking its member address would be ambiguous; each overload gets
// its own free function, and both are registered under one script name, chosen by how many
// arguments the script passes.
void SetEndAction(CVideoEntity& e, const std::string& name) { e.SetEndAction(name); }
void SetEndActionOn(CVideoEntity& e, const std::string& name, const luabind::object& object) {
    e.SetEndAction(name, object);
}
// Taking the entity as CVideoEntity& fixes the script self type to this class even for members
// declared in CEntity, such as Destroy, whose member address would otherwise have the base class
// type.
void Update(CVideoEntity& e, float dt) { e.Update(dt); }
void Destroy(CVideoEntity& e) { e.Destroy(); }
// Registered as two overloads of one script name, for a mutable and a const entity; both return
// the same animation pointer.
Tarrock::CAnimation* GetAnimation(CVideoEntity& e) { return e.GetAnimation(); }
const Tarrock::CAnimation* GetAnimationConst(const CVideoEntity& e) { return e.GetAnimation(); }
}  // namespace

// Builds the script class on the script manager's Lua state: it derives from CEntity for scripts,
// instances are held through ScriptHandle as luabind's holder type, and the two factories are
// added as free functions in the same module.
bool RegisterVideoEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Scripts see IsVideoPaused as "IsPaused"; the factories return null after a logged warning
    // when the clip cannot be made, so scripts must check for nil.
    module(L)[class_<CVideoEntity, PlinthFramework::CEntity, Tarrock::ScriptHandle<CVideoEntity> >("CVideoEntity")
                  .def("PlayVideo", &CVideoEntity::PlayVideo)
                  .def("PauseVideo", &CVideoEntity::PauseVideo)
                  .def("StopVideo", &CVideoEntity::StopVideo)
                  .def("Update", &Update)
                  .def("RestartVideo", &CVideoEntity::RestartVideo)
                  .def("UpdateToNextFrame", &CVideoEntity::UpdateToNextFrame)
                  .def("SetOnFirstFrame", &CVideoEntity::SetOnFirstFrame)
                  .def("SetOnLastFrame", &CVideoEntity::SetOnLastFrame)
                  .def("IsDone", &CVideoEntity::IsDone)
                  .def("SetSoftEdges", &CVideoEntity::SetSoftEdges)
                  .def("SetSoftSizeXY", &CVideoEntity::SetSoftSizeXY)
                  .def("SetBlendMode", &CVideoEntity::SetBlendMode)
                  .def("SetMask", &CVideoEntity::SetMask)
                  .def("GetAnimation", &GetAnimation)
                  .def("GetAnimation", &GetAnimationConst)
                  .def("Seek", &CVideoEntity::Seek)
                  .def("GetDuration", &CVideoEntity::GetDuration)
                  .def("GetTimePosition", &CVideoEntity::GetTimePosition)
                  .def("IsPlaying", &CVideoEntity::IsPlaying)
                  .def("IsPaused", &CVideoEntity::IsVideoPaused)
                  .def("SetLoop", &CVideoEntity::SetLoop)
                  .def("SetHideOnStop", &CVideoEntity::SetHideOnStop)
                  .def("SetPlaybackSpeed", &CVideoEntity::SetPlaybackSpeed)
                  .def("SetNumPrecachedFrames", &CVideoEntity::SetNumPrecachedFrames)
                  .def("SetNumWorkerThreads", &CVideoEntity::SetNumWorkerThreads)
                  .def("DestroyVideo", &CVideoEntity::DestroyVideo)
                  .def("Destroy", &Destroy)
                  .def("SetAutoDestroy", &CVideoEntity::SetAutoDestroy)
                  .def("SetEndAction", &SetEndAction)
                  .def("SetEndAction", &SetEndActionOn),
              def("CreateVideoEntity", &Tarrock::CreateVideoEntity),
              def("CreateStreamVideoEntity", &Tarrock::CreateStreamVideoEntity)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterVideoEntityBinding)
