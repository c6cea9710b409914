// The script classes "CScreenEx", "ButtonListener" and "ListboxListener" and the
// function "CreateScreen".
#include <luabind/luabind.hpp>

#include "Tarrock/Entity/MediaEntities.h"

#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CScreenEx;

// The two listener classes are bound before CScreenEx in the same module call. CScreenEx names
// them as bases along with CScreenEntity, and luabind needs every base bound first.
bool RegisterScreenExBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // CreateScreen is a free function. Each call makes a screen with an empty name, which enters
    // the entity manager from its constructor when an engine exists.
    module(L)[class_<PlinthFramework::CListboxListener>("ListboxListener"),
              class_<PlinthFramework::CButtonListener>("ButtonListener"),
              class_<CScreenEx,
                     bases<Tarrock::CScreenEntity, PlinthFramework::CButtonListener, PlinthFramework::CListboxListener>,
                     Tarrock::ScriptHandle<CScreenEx> >("CScreenEx")
                  .def("GetTimer", &CScreenEx::GetTimer)
                  .def("CreateAnimation", &CScreenEx::CreateAnimation)
                  .def("CreateAnimationByRef", &CScreenEx::CreateAnimationByRef)
                  .def("Finish", &CScreenEx::Finish)
                  .def("AttachElement", &CScreenEx::AttachElement),
              def("CreateScreen", &Tarrock::CreateScreen)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterScreenExBinding)
