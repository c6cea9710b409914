// The script class "CButtonEntity" and "CreateButton". A button enters the entity
// manager when it is built, so the manager owns it whichever way a script makes it.
#include <luabind/luabind.hpp>
#include <stdexcept>

#include "Tarrock/GUI/ButtonEntity.h"
#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using PlinthFramework::CButtonListener;
using Tarrock::CButtonEntity;

namespace {

// A handler is a function; nil or false leaves it to the global of its name.
void CheckHandler(const luabind::object& function, const char* what) {
    // Anything but a function, nil or false is refused. True, a number, a string or a table throws
    // std::invalid_argument, and the message starts with the given name, as in
    // "SetEventHandlerOnEnter: the handler must be a function".
    int type = luabind::type(function);
    if (type != LUA_TFUNCTION && type != LUA_TNIL && !(type == LUA_TBOOLEAN && !luabind::object_cast<bool>(function)))
        throw std::invalid_argument(std::string(what) + ": the handler must be a function");
}

// This is the one-argument form of the script method: only the name reaches the button, with no
// function beside it.
void OnEnterName(CButtonEntity& b, const std::string& name) { b.SetEventHandlerOnEnter(name); }
void OnEnterFunction(CButtonEntity& b, const std::string& name, const luabind::object& f) {
    // The check runs before the setter, so a refused handler throws and leaves the button's
    // earlier name and handler as they were.
    CheckHandler(f, "SetEventHandlerOnEnter");
    b.SetEventHandlerOnEnter(name, f);
}
void OnLeaveName(CButtonEntity& b, const std::string& name) { b.SetEventHandlerOnLeave(name); }
void OnLeaveFunction(CButtonEntity& b, const std::string& name, const luabind::object& f) {
    CheckHandler(f, "SetEventHandlerOnLeave");
    b.SetEventHandlerOnLeave(name, f);
}

// These share their script names with the sprite-pointer forms below, and luabind picks by the
// argument's type. A string reaches these; a sprite object reaches UpSprite and the others.
void UpByName(CButtonEntity& b, const std::string& n) { b.SetSpriteUp(n); }
void OverByName(CButtonEntity& b, const std::string& n) { b.SetSpriteOver(n); }
void DownByName(CButtonEntity& b, const std::string& n) { b.SetSpriteDown(n); }
void UpSprite(CButtonEntity& b, oakSprite* s) { b.SetSpriteUp(s); }
void OverSprite(CButtonEntity& b, oakSprite* s) { b.SetSpriteOver(s); }
void DownSprite(CButtonEntity& b, oakSprite* s) { b.SetSpriteDown(s); }

// The button's own copies, on their own life: a script's handle ends with the copy,
// when the sprite is replaced or the button goes.
oakSprite* GetUp(CButtonEntity& b) { return b.GetSpriteUp(); }
oakSprite* GetOver(CButtonEntity& b) { return b.GetSpriteOver(); }
oakSprite* GetDown(CButtonEntity& b) { return b.GetSpriteDown(); }

// Returns the name as a std::string value, which luabind hands to the script as a Lua string.
std::string GetName(const CButtonEntity& b) { return b.GetName(); }
bool IsPressed(const CButtonEntity& b) { return b.IsPressed(); }

// Both CreateButton forms pass straight to Tarrock::CreateButton, which puts the new button in the
// entity manager. They differ only in taking sprites or sprite names.
CButtonEntity* CreateFromSprites(oakSprite* up, oakSprite* over, oakSprite* down, const std::string& name,
                                 CButtonListener* listener) {
    return Tarrock::CreateButton(up, over, down, name, listener);
}
CButtonEntity* CreateFromNames(const std::string& up, const std::string& over, const std::string& down,
                               const std::string& name, CButtonListener* listener) {
    return Tarrock::CreateButton(up, over, down, name, listener);
}

}  // namespace

bool RegisterButtonEntityBinding() {
    using namespace luabind;
    // The state comes from the script manager's single instance, the same state every binding here
    // registers into.
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Declaring CGUIControl as the base lets a script call GUIControl methods such as SetAction
    // and SetRect on a button. The two constructors mirror the two CreateButton forms, taking
    // sprite names or sprites.
    module(L)[class_<CButtonEntity, Tarrock::CGUIControl, Tarrock::ScriptHandle<CButtonEntity> >("CButtonEntity")
                  .def(constructor<const std::string&, const std::string&, const std::string&, const std::string&,
                                   CButtonListener*>())
                  .def(constructor<oakSprite*, oakSprite*, oakSprite*, const std::string&, CButtonListener*>())
                  .def("GetCaption", &CButtonEntity::GetCaption)
                  .def("GetName", &GetName)
                  .def("SetMouseOverScale", &CButtonEntity::SetMouseOverScale)
                  .def("SetTitle", &CButtonEntity::SetTitle)
                  .def("GetTitle", &CButtonEntity::GetTitle)
                  .def("SetSpriteUp", &UpByName)
                  .def("SetSpriteOver", &OverByName)
                  .def("SetSpriteDown", &DownByName)
                  .def("SetSpriteUp", &UpSprite)
                  .def("SetSpriteOver", &OverSprite)
                  .def("SetSpriteDown", &DownSprite)
                  .def("SetPressed", &CButtonEntity::SetPressed)
                  .def("SetOver", &CButtonEntity::SetOver)
                  .def("IsPressed", &IsPressed)
                  .def("GetSpriteUp", &GetUp)
                  .def("GetSpriteOver", &GetOver)
                  .def("GetSpriteDown", &GetDown)
                  .def("UseRectAndTextureTestpoint", &CButtonEntity::UseRectAndTextureTestpoint)
                  .def("UseRectTestpointOnly", &CButtonEntity::UseRectTestpointOnly)
                  .def("DisableIfHidden", &CButtonEntity::DisableIfHidden)
                  .def("IsMouseOver", &CButtonEntity::IsMouseOver)
                  .def("SetEventHandlerOnEnter", &OnEnterName)
                  .def("SetEventHandlerOnEnter", &OnEnterFunction)
                  .def("SetEventHandlerOnLeave", &OnLeaveName)
                  .def("SetEventHandlerOnLeave", &OnLeaveFunction),
              def("CreateButton", &CreateFromSprites),
              def("CreateButton", &CreateFromNames)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterButtonEntityBinding)
