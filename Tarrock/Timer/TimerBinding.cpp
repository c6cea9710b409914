// The script class "Timer": scripts get timers from their owners and can only clear them.
#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Timer/Timer.h"

bool RegisterTimerBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<Tarrock::Timer, Tarrock::ScriptHandle<Tarrock::Timer> >("Timer")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def("Clear", &Tarrock::Timer::Clear)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterTimerBinding)
