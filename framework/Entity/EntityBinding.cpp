// The script classes "CEntity" and "CAutoRegisterEntity".
#include <luabind/luabind.hpp>

#include "Tarrock/Entity/AutoRegisterEntity.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Entity/Entity.h"

using PlinthFramework::CEntity;
using Tarrock::CAutoRegisterEntity;

namespace {
// Scripts reach "GetPosition" through "CEntity", but only an auto-registering
// receiver is accepted; every entity answers "GetPos".
oakVector AutoRegisterEntityPosition(const CAutoRegisterEntity& entity) { return entity.GetPosition(); }
}  // namespace

// Registers the script classes "CEntity" and "CAutoRegisterEntity" and the global function
// "CreateAutoRegisterEntity" in a single module call.
bool RegisterEntityBinding() {
    using namespace luabind;
    // The classes go into the Lua state held by the script manager's instance.
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Each entity crosses into scripts wrapped in a ScriptHandle, and __tostring and __eq come
    // from the shared script-object helpers rather than from CEntity. Hide, Show, Stop, Go and
    // Destroy are virtual, so a script call reaches a subclass override. The bound setters keep
    // their C++ side effects: SetX and SetScale walk the children, SetZ and SetLayer flag the
    // render order, and Show, Hide and SetVisible redo render-list membership. Because
    // "CAutoRegisterEntity" names "CEntity" as its base, every method here also works on it.
    module(L)[class_<CEntity, Tarrock::ScriptHandle<CEntity> >("CEntity")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def("SetX", &CEntity::SetX)
                  .def("SetY", &CEntity::SetY)
                  .def("SetXY", &CEntity::SetXY)
                  .def("SetScrXY", &CEntity::SetScrXY)
                  .def("SetScrX", &CEntity::SetScrX)
                  .def("SetScrY", &CEntity::SetScrY)
                  .def("SetScale", &CEntity::SetScale)
                  .def("GetScale", &CEntity::GetScale)
                  .def("GetScaleX", &CEntity::GetScaleX)
                  .def("GetScaleY", &CEntity::GetScaleY)
                  .def("SetScaleX", &CEntity::SetScaleX)
                  .def("SetScaleY", &CEntity::SetScaleY)
                  .def("GetScrScaleX", &CEntity::GetScrScaleX)
                  .def("GetScrScaleY", &CEntity::GetScrScaleY)
                  .def("SetScrScaleX", &CEntity::SetScrScaleX)
                  .def("SetScrScaleY", &CEntity::SetScrScaleY)
                  .def("GetX", &CEntity::GetX)
                  .def("GetY", &CEntity::GetY)
                  .def("GetScrX", &CEntity::GetScrX)
                  .def("GetScrY", &CEntity::GetScrY)
                  .def("GetPosition", &AutoRegisterEntityPosition)
                  .def("GetPos", &CEntity::GetPos)
                  .def("SetAngle", &CEntity::SetAngle)
                  .def("SetScrAngle", &CEntity::SetScrAngle)
                  .def("GetAngle", &CEntity::GetAngle)
                  .def("GetScrAngle", &CEntity::GetScrAngle)
                  .def("IsVisible", &CEntity::IsVisible)
                  .def("SetVisible", &CEntity::SetVisible)
                  .def("SetActive", &CEntity::SetActive)
                  .def("Show", &CEntity::Show)
                  .def("Hide", &CEntity::Hide)
                  .def("IsHidden", &CEntity::IsHidden)
                  .def("SetOpacity", &CEntity::SetOpacity)
                  .def("GetOpacity", &CEntity::GetOpacity)
                  .def("GetScrOpacity", &CEntity::GetScrOpacity)
                  .def("GetZ", &CEntity::GetZ)
                  .def("SetZ", &CEntity::SetZ)
                  .def("GetScrZ", &CEntity::GetScrZ)
                  .def("SetScrZ", &CEntity::SetScrZ)
                  .def("AttachTo", &CEntity::AttachTo)
                  .def("Detach", &CEntity::Detach)
                  .def("HasChilds", &CEntity::HasChilds)
                  .def("Go", &CEntity::Go)
                  .def("Stop", &CEntity::Stop)
                  .def("IsPaused", &CEntity::IsPaused)
                  .def("IsActive", &CEntity::IsActive)
                  .def("SetLayer", &CEntity::SetLayer)
                  .def("GetLayer", &CEntity::GetLayer)
                  .def("SetName", &CEntity::SetName)
                  .def("GetName", &CEntity::GetName)
                  .def("Destroy", &CEntity::Destroy)
                  .def("DestroyChildren", &CEntity::DestroyChildren)
                  .def("DestroyEffectors", &CEntity::DestroyEffectors)
                  .def("GetParent", &CEntity::GetParent),
              class_<CAutoRegisterEntity, CEntity, Tarrock::ScriptHandle<CAutoRegisterEntity> >("CAutoRegisterEntity"),
              def("CreateAutoRegisterEntity", &Tarrock::CreateAutoRegisterEntity)];
    // Nothing in the registration reports failure, so the result is always true.
    return true;
}

// The function is handed to the platform's automatic binding registration rather than being called
// in this file.
OAK_AUTO_REGISTER_BINDING(RegisterEntityBinding)
