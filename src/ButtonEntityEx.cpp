/*
 * Extends the button entity with three script-visible animation slots, one each for up, over and
 * down, and draws the slot that matches the button's state. The constructor passes the animations
 * to the base class and also keeps them in its own slots. Render reads only those slots on each
 * draw, picks one by DrawState, and tints it just for that draw. Scripts build buttons either
 * through the registered constructor or through CreateButtonEx.
 */
#include "ButtonEntityEx.h"

#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CAnimation;

CButtonEntityEx::CButtonEntityEx(CAnimation* up, CAnimation* over, CAnimation* down, const std::string& name,
                                 PlinthFramework::CButtonListener* listener)
    : CButtonEntity(up, over, down, name, listener) {
    // Render reads these slots and not what the base class was given. Get yields null for a slot
    // never set or whose animation is gone.
    mUp.Assign(up);
    mOver.Assign(over);
    mDown.Assign(down);
}

CButtonEntityEx::~CButtonEntityEx() = default;

void CButtonEntityEx::Render() {
    CAnimation* up = mUp.Get();
    CAnimation* over = mOver.Get();
    CAnimation* down = mDown.Get();
    // With all three slots empty there is nothing to draw, and mCurrent keeps its previous value.
    if (!up && !over && !down) return;
    CAnimation* animation = up;
    const EState state = DrawState();
    if (state == kDown)
        animation = down;
    else if (state == kOver)
        animation = over;
    // This is recorded before the null check, so a state without an animation leaves mCurrent
    // null.
    mCurrent = animation;
    // A state without its animation (never given, or freed by its script) shows nothing.
    if (!animation) return;
    // The color at index 0 is saved, replaced by DrawColor's result for this draw, and restored
    // afterwards. The animation therefore keeps its own color between draws.
    const std::uint32_t before = animation->GetColor(0);
    animation->SetColor(DrawColor(before));
    animation->RenderEx(GetScrX(), GetScrY(), GetScrAngle(), GetScrScaleX(), GetScrScaleY());
    animation->SetColor(before);
}

CButtonEntityEx* CreateButtonEx(CAnimation* up, CAnimation* over, CAnimation* down, const std::string& name,
                                PlinthFramework::CButtonListener* listener) {
    // A factory for scripts alongside the constructor; the button is made with new and returned as
    // it is.
    return new CButtonEntityEx(up, over, down, name, listener);
}

bool RegisterButtonEntityExBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CButtonEntityEx, Tarrock::CButtonEntity, Tarrock::ScriptHandle<CButtonEntityEx> >(
                  "CButtonEntityEx")
                  .def(constructor<CAnimation*, CAnimation*, CAnimation*, const std::string&,
                                   PlinthFramework::CButtonListener*>())
                  .def("SetAnimationOver", &CButtonEntityEx::SetAnimationOver)
                  .def("SetAnimationDown", &CButtonEntityEx::SetAnimationDown)
                  .def("SetAnimationUp", &CButtonEntityEx::SetAnimationUp)
                  .def("GetAnimationDown", &CButtonEntityEx::GetAnimationDown)
                  .def("GetAnimationOver", &CButtonEntityEx::GetAnimationOver)
                  .def("GetAnimationUp", &CButtonEntityEx::GetAnimationUp),
              def("CreateButtonEx", &CreateButtonEx)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterButtonEntityExBinding)
