// The script classes "Sprite" and "AnimEntity" and their factories. An object made with
// the class's own constructor belongs to the script; one from a factory to the entity manager.
#include <luabind/luabind.hpp>

#include "Tarrock/Entity/MediaEntities.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/helpers/oakAnimation.h"

using Tarrock::CAnimExEntity;
using Tarrock::CSpriteExEntity;

namespace {
// A member pointer to an overloaded function cannot be taken without a cast, so these wrappers
// pick one overload by their parameter types.
void SetSpriteByName(CSpriteExEntity& e, const std::string& name) { e.SetSprite(name); }
// The two wrappers are registered under the single name SetColor, and luabind chooses between them
// by whether the script passes a number or a string.
void SetColorNumber(CSpriteExEntity& e, std::uint32_t color) { e.SetColor(color); }
void SetColorText(CSpriteExEntity& e, const std::string& color) { e.SetColor(color); }
// This lets the animation getter be bound as a free function taking the entity by reference.
oakAnimation* AnimationOf(CAnimExEntity& e) { return e.GetAnimation(); }
}  // namespace

bool RegisterEntityMediaBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // AttachTo comes from the base CEntity, so scripts can parent a sprite. AnimEntity does not
    // bind it.
    module(L)[class_<CSpriteExEntity, PlinthFramework::CEntity, Tarrock::ScriptHandle<CSpriteExEntity> >("Sprite")
                  .def(constructor<>())
                  .def("AttachTo", &PlinthFramework::CEntity::AttachTo)
                  .def("SetSprite", &SetSpriteByName)
                  .def("SetHotSpot", &CSpriteExEntity::SetHotSpot)
                  .def("GetTextureRect", &CSpriteExEntity::GetTextureRect)
                  .def("SetTextureRect", &CSpriteExEntity::SetTextureRect)
                  .def("SetColor", &SetColorNumber)
                  .def("SetColor", &SetColorText),
              def("CreateSpriteEntity", &Tarrock::CreateSpriteEntity)];
    return true;
}

bool RegisterAnimEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // SetXY and SetPosXY, and SetZ and SetPosZ, are aliases for the same methods, so both
    // spellings work in scripts.
    module(L)[class_<CAnimExEntity, PlinthFramework::CEntity, Tarrock::ScriptHandle<CAnimExEntity> >("AnimEntity")
                  .def(constructor<>())
                  .def("SetAnimRef", &CAnimExEntity::SetAnimRef)
                  .def("SetHotSpot", &CAnimExEntity::SetHotSpot)
                  .def("Play", &CAnimExEntity::Play)
                  .def("SetFrame", &CAnimExEntity::SetFrame)
                  .def("SetFlip", &CAnimExEntity::SetFlip)
                  .def("SetXY", &CAnimExEntity::SetPosXY)
                  .def("SetPosXY", &CAnimExEntity::SetPosXY)
                  .def("SetScaleXY", &CAnimExEntity::SetScaleXY)
                  .def("SetZ", &CAnimExEntity::SetPosZ)
                  .def("SetPosZ", &CAnimExEntity::SetPosZ)
                  .def("SetColor", &CAnimExEntity::SetColor)
                  .def("SetBlendMode", &CAnimExEntity::SetBlendMode)
                  .def("SetMode", &CAnimExEntity::SetMode)
                  // The animation may be the resource manager's or the entity's own; a
                  // script's hold on it ends with the entity.
                  .def("GetAnimation", &AnimationOf),
              def("CreateAnimationEntity", &Tarrock::CreateAnimationEntity)];
    return true;
}

// Each class has its own registration function, and both are queued.
OAK_AUTO_REGISTER_BINDING(RegisterEntityMediaBinding)
OAK_AUTO_REGISTER_BINDING(RegisterAnimEntityBinding)
