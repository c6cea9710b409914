// The script class "CPlayField" and the two functions of the track-object-under-mouse flag.
#include <luabind/luabind.hpp>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/PlayField/PlayField.h"
#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

namespace {

// An iterator over the objects as they are now: a script that deletes objects while it
// walks them walks the list it started with, never a list that changes under it.
luabind::object ObjectsIterator(const CPlayField& field) {
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    luabind::object objects = luabind::newtable(L);
    int index = 1;
    for (CGameObject* object : field.GetObjects()) objects[index++] = object;
    int top = lua_gettop(L);
    if (luaL_loadstring(L, "local t = ... local i = 0 return function() i = i + 1 return t[i] end") != 0) {
        lua_settop(L, top);
        throw std::runtime_error("GetObjects: the iterator could not be made");
    }
    luabind::object maker(luabind::from_stack(L, -1));
    lua_settop(L, top);
    // Unguarded: a script calls this, and a failure goes back to that script as its error.
    return luabind::call_function<luabind::object>(maker, objects);
}

// The tool by value, and the virtual Go and Stop.
std::string GetTool(const CPlayField& field) { return field.GetTool(); }
void Go(CPlayField& field) { field.Go(); }
void Stop(CPlayField& field) { field.Stop(); }

}  // namespace

bool RegisterPlayFieldBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CPlayField, PlinthFramework::CEntity, Tarrock::ScriptHandle<CPlayField> >("CPlayField")
                  .def(constructor<Tarrock::CGameScreen*>())
                  .def("GetName", &CPlayField::GetName)
                  .def("CreateObject", &CPlayField::CreateObject)
                  .def("HasObject", &CPlayField::HasObject)
                  .def("GetObject", &CPlayField::GetObject)
                  .def("GetObjects", &ObjectsIterator)
                  .def("DeleteObject", &CPlayField::DeleteObject)
                  .def("RemoveObject", &CPlayField::RemoveObject)
                  .def("FindObjectByPos", &CPlayField::FindObjectByPos)
                  .def("GetObjectUnderMouse", &CPlayField::GetObjectUnderMouse)
                  .def("GetLevelScreen", &CPlayField::GetLevelScreen)
                  .def("SetTool", &CPlayField::SetTool)
                  .def("GetTool", &GetTool)
                  .def("OnToolFound", &CPlayField::OnToolFound)
                  .def("IgnoreOnTestPoint", &CPlayField::IgnoreOnTestPoint)
                  .def("DoNotIgnoreOnTestPoint", &CPlayField::DoNotIgnoreOnTestPoint)
                  .def("IsIgnoredOnTestPoint", &CPlayField::IsIgnoredOnTestPoint)
                  .def("UpdateObjectUnderMouse", &CPlayField::UpdateObjectUnderMouse)
                  .def("Go", &Go)
                  .def("Stop", &Stop)
                  .def("ShowWrongObjectEffect", &CPlayField::ShowWrongObjectEffect)
                  .def("GetTimer", &CPlayField::GetTimer)
                  .def("GetMaxObjectZ", &CPlayField::GetMaxObjectZ),
              def("GetTrackObjectUnderMouse", &CPlayField::GetTrackObjectUnderMouse),
              def("SetTrackObjectUnderMouse", &CPlayField::SetTrackObjectUnderMouse)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterPlayFieldBinding)
