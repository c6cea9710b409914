// The script class "Text" (the text field) and "CreateTextField".
#include <luabind/luabind.hpp>

#include "Tarrock/GUI/TextField.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CTextField;

// Binds no constructor, so scripts get fields only through CreateTextField, and those fields
// belong to the entity manager. Update, Render, Accepts and the caret state are not bound;
// tracking can be set but not read.
bool RegisterTextFieldBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // CGUIControl is the only base, so scripts can call CGUIControl's bound methods on a field.
    // ScriptHandle<CTextField> is the holder type luabind keeps for script-side objects.
    module(L)[class_<CTextField, Tarrock::CGUIControl, Tarrock::ScriptHandle<CTextField> >("Text")
                  .def("GetText", &CTextField::GetText)
                  .def("SetText", &CTextField::SetText)
                  .def("IsEditable", &CTextField::IsEditable)
                  .def("SetEditable", &CTextField::SetEditable)
                  .def("GetMaxLength", &CTextField::GetMaxLength)
                  .def("SetMaxLength", &CTextField::SetMaxLength)
                  .def("SetTracking", &CTextField::SetTracking)
                  .def("GetAcceptsSeparatorCharacters", &CTextField::GetAcceptsSeparatorCharacters)
                  .def("SetAcceptsSeparatorCharacters", &CTextField::SetAcceptsSeparatorCharacters)
                  .def("GetAcceptsEuropeanCharacters", &CTextField::GetAcceptsEuropeanCharacters)
                  .def("SetAcceptsEuropeanCharacters", &CTextField::SetAcceptsEuropeanCharacters)
                  .def("GetAcceptsCyrillicCharacters", &CTextField::GetAcceptsCyrillicCharacters)
                  .def("SetAcceptsCyrillicCharacters", &CTextField::SetAcceptsCyrillicCharacters),
              def("CreateTextField", &Tarrock::CreateTextField)];
    // Always true.
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterTextFieldBinding)
