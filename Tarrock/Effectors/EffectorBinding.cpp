// The script classes of the effectors: "PlinthAnimationEffector", "AnimationEffector",
// "AutoRegAnimationEffector" and "FramesEffector", with their factories.
#include <luabind/luabind.hpp>

#include "Tarrock/Effectors/AnimationEffectorEx.h"
#include "Tarrock/Effectors/FramesEffector.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using PlinthFramework::CAnimationEffector;
using PlinthFramework::CEntity;
using Tarrock::CAnimationEffectorEx;
using Tarrock::CAutoRegisterAnimationEffector;
using Tarrock::CFramesEffector;

namespace {
// The effector classes are not script entities: the entity operations they offer are
// reached through these.
void AttachEffector(CAnimationEffectorEx& e, CEntity* parent) { e.AttachTo(parent); }
void StopEffector(CAnimationEffectorEx& e) { e.Stop(); }
void GoEffector(CAnimationEffectorEx& e) { e.Go(); }
bool IsEffectorPaused(const CAnimationEffectorEx& e) { return e.IsPaused(); }
void DestroyEffector(CAnimationEffectorEx& e) { e.Destroy(); }
// A qualified call does not dispatch virtually: scripts get CAnimationEffector's own Play and
// Resume even where a subclass overrides them.
void PlayEffector(CAnimationEffectorEx& e) { e.CAnimationEffector::Play(); }
void ResumeEffector(CAnimationEffectorEx& e) { e.CAnimationEffector::Resume(); }
// The two AttachTo routes of the auto-register class: by name through
// CAutoRegisterAnimationEffector's entity search, or, in AttachToEntity, straight to
// CEntity::AttachTo by a qualified call.
void AttachByName(CAutoRegisterAnimationEffector& e, const std::string& name) { e.AttachTo(name); }
void AttachToEntity(CAutoRegisterAnimationEffector& e, CEntity* parent) { e.CEntity::AttachTo(parent); }
void DetachEffector(CAutoRegisterAnimationEffector& e) { e.Detach(); }
// Frames effectors attach only through AttachToGameObject, which refuses objects without an
// animation of their own.
void AttachFrames(CFramesEffector& e, CEntity* object) { e.AttachToGameObject(object); }
}  // namespace

// Binds the framework base class and its extension into the script manager's Lua state and always
// returns true. The base gets only printing, equality and SetAnimationTime; the rest of the
// effector interface is bound on AnimationEffector.
bool RegisterEffectorBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // One module block holds both classes; AnimationEffector names CAnimationEffector as its base,
    // and each class is held by a ScriptHandle of its own type. SetAnimationTime is bound in both.
    module(L)[class_<CAnimationEffector, Tarrock::ScriptHandle<CAnimationEffector> >("PlinthAnimationEffector")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def("SetAnimationTime", &CAnimationEffector::SetAnimationTime),
              class_<CAnimationEffectorEx, CAnimationEffector, Tarrock::ScriptHandle<CAnimationEffectorEx> >(
                  "AnimationEffector")
                  .def(constructor<>())
                  .def("AttachTo", &AttachEffector)
                  .def("SetMode", &CAnimationEffector::SetMode)
                  .def("SetKey", &CAnimationEffector::SetKey)
                  .def("Play", &PlayEffector)
                  .def("Resume", &ResumeEffector)
                  .def("Stop", &StopEffector)
                  .def("Go", &GoEffector)
                  .def("IsPaused", &IsEffectorPaused)
                  .def("Destroy", &DestroyEffector)
                  .def("SetLifeTime", &CAnimationEffectorEx::SetLifeTime)
                  .def("GetAnimationTime", &CAnimationEffector::GetAnimationTime)
                  .def("SetAnimationTime", &CAnimationEffector::SetAnimationTime)
                  .def("PlayAt", &CAnimationEffectorEx::PlayAt)
                  .def("SetToStart", &CAnimationEffectorEx::SetToStart)
                  .def("SetToFinish", &CAnimationEffectorEx::SetToFinish)
                  .def("EraseAllKeys", &CAnimationEffector::EraseAllKeys)
                  .def("SetCurrentTime", &CAnimationEffector::SetCurrentTime)
                  .def("IsSmoothMode", &CAnimationEffector::IsSmoothMode)
                  .def("SetSmoothMode", &CAnimationEffector::SetSmoothMode)
                  .def("IsDestroysOnEnd", &CAnimationEffector::IsDestroysOnEnd)
                  .def("SetDestroysOnEnd", &CAnimationEffector::SetDestroysOnEnd)
                  .def("SetKeysMode", &CAnimationEffector::SetKeysMode)];
    return true;
}

// Its class names CAnimationEffectorEx, which RegisterEffectorBinding binds as AnimationEffector,
// as its base; it also adds the free CreateAnimationEffector.
bool RegisterAutoRegisterAnimationEffectorBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CAutoRegisterAnimationEffector, CAnimationEffectorEx,
                     Tarrock::ScriptHandle<CAutoRegisterAnimationEffector> >("AutoRegAnimationEffector")
                  .def(constructor<>())
                  .def("AttachTo", &AttachToEntity)
                  .def("AttachTo", &AttachByName)
                  .def("Detach", &DetachEffector),
              def("CreateAnimationEffector", &Tarrock::CreateAnimationEffector)];
    return true;
}

bool RegisterFramesEffectorBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // No constructor is bound, so scripts get a frames effector only through CreateFramesEffector,
    // which hands it to the entity manager when there is one.
    module(L)[class_<CFramesEffector, Tarrock::ScriptHandle<CFramesEffector> >("FramesEffector")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def("AttachToGameObject", &AttachFrames)
                  .def("SetMode", &CFramesEffector::SetMode)
                  .def("Play", &CFramesEffector::Play)
                  .def("SetKey", &CFramesEffector::SetKey),
              def("CreateFramesEffector", &Tarrock::CreateFramesEffector)];
    return true;
}

// Each of the three registration functions is handed to OAK_AUTO_REGISTER_BINDING; all of them
// bind into the same Lua state taken from the script manager.
OAK_AUTO_REGISTER_BINDING(RegisterEffectorBinding)
OAK_AUTO_REGISTER_BINDING(RegisterAutoRegisterAnimationEffectorBinding)
OAK_AUTO_REGISTER_BINDING(RegisterFramesEffectorBinding)
