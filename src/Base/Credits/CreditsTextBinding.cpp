// The script class "CreditsText" and "CreateCreditsText".
#include <luabind/luabind.hpp>

#include "Base/Credits/CreditsText.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

namespace {
// The entity manager holds what this makes.
CCreditsText* CreateCreditsText() { return new CCreditsText(); }
}  // namespace

// Registers the script class CreditsText, with CEntity as its base and ScriptHandle as its holder,
// and the free function CreateCreditsText, in the script manager's state.
bool RegisterCreditsTextBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Scripts read mOffset through GetScrollPosition, the counterpart of SetScrollPosition, so
    // both work on the y of the block's top.
    module(L)[class_<CCreditsText, PlinthFramework::CEntity, Tarrock::ScriptHandle<CCreditsText> >("CreditsText")
                  .def("SetRect", &CCreditsText::SetRect)
                  .def("SetBlackBackgroundMode", &CCreditsText::SetBlackBackgroundMode)
                  .def("SetLoop", &CCreditsText::SetLoop)
                  .def("GetLoop", &CCreditsText::GetLoop)
                  .def("SetScrollPosition", &CCreditsText::SetScrollPosition)
                  .def("GetScrollPosition", &CCreditsText::GetOffset),
              def("CreateCreditsText", &CreateCreditsText)];
    // Always reports success.
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterCreditsTextBinding)
