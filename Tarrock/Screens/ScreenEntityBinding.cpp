// The script class "ScreenEntity".
#include <luabind/luabind.hpp>

#include "Tarrock/Screens/ScreenEntity.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CScreenEntity;

namespace {
// Through the virtual operations, so that the scripted screen's overrides answer.
void ScreenDestroy(CScreenEntity& screen) { screen.ScreenDestroy(); }
// This is the entity's immediate hide, with no fade; a script that wants the fade calls
// ScreenHide.
void HideScreen(CScreenEntity& screen) { screen.Hide(); }
// On a plain ScreenEntity this does nothing; only screens that override ButtonPress act on the
// name.
void ButtonPress(CScreenEntity& screen, const std::string& name) { screen.ButtonPress(name); }
}  // namespace

// CGUIControl is bound as the base, so RegisterGUIControlBinding must rank earlier in
// ScriptBindingOrder. Of the fade flags, only IsDestroy reaches scripts; IsShowing and IsHiding do
// not.
bool RegisterScreenEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CScreenEntity, Tarrock::CGUIControl, Tarrock::ScriptHandle<CScreenEntity> >("ScreenEntity")
                  .def("ScreenDestroy", &ScreenDestroy)
                  .def("ScreenHide", &CScreenEntity::ScreenHide)
                  .def("ScreenShow", &CScreenEntity::ScreenShow)
                  .def("Hide", &HideScreen)
                  .def("GetName", &CScreenEntity::GetName)
                  .def("ButtonPress", &ButtonPress)
                  .def("GetFadeSpeedMultiplier", &CScreenEntity::GetFadeSpeedMultiplier)
                  .def("SetFadeSpeedMultiplier", &CScreenEntity::SetFadeSpeedMultiplier)
                  .def("IsDestroy", &CScreenEntity::IsDestroy)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterScreenEntityBinding)
