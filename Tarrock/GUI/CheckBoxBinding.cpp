// The script class "CheckBox" and "CreateCheckBox".
#include <luabind/luabind.hpp>

#include "Tarrock/GUI/CheckBox.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CCheckBox;

bool RegisterCheckBoxBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // No constructor is bound, so a script gets a check box only through CreateCheckBox, which
    // puts it in the entity manager. CGUIControl as the base gives it SetAction, SetRect and the
    // other GUIControl methods.
    module(L)[class_<CCheckBox, Tarrock::CGUIControl, Tarrock::ScriptHandle<CCheckBox> >("CheckBox")
                  .def("GetState", &CCheckBox::GetState)
                  .def("SetState", &CCheckBox::SetState)
                  .def("SetOnTexture", &CCheckBox::SetOnTexture)
                  .def("SetOffTexture", &CCheckBox::SetOffTexture),
              def("CreateCheckBox", &Tarrock::CreateCheckBox)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterCheckBoxBinding)
