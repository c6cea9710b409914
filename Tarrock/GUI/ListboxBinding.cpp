// The script classes "GUIEntity", "ListboxEntity" and "ListboxEntityEx", and
// "CreateListBoxEntityEx".
#include <luabind/luabind.hpp>

#include "Tarrock/GUI/ListboxEntityEx.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using PlinthFramework::CGUIEntity;
using PlinthFramework::CListboxEntity;
using Tarrock::CListboxEntityEx;

namespace {

// Each wrapper takes the list box as its first parameter, so luabind binds it as a method of
// ListboxEntityEx, and passes the call on to the member of the same name; the other methods below
// are bound to member pointers directly.
void SetFont(CListboxEntityEx& box, const std::string& name) { box.SetFont(name); }
void SetSelectSprite(CListboxEntityEx& box, const oakSprite* sprite) { box.SetSelectSprite(sprite); }
void SetRectSize(CListboxEntityEx& box, float w, float h) { box.SetRectSize(w, h); }
void RemoveAllItems(CListboxEntityEx& box) { box.RemoveAllItems(); }
void AddItem(CListboxEntityEx& box, const std::string& text, int value) { box.AddItem(text, value); }
void SetSelectedPos(CListboxEntityEx& box, int index) { box.SetSelectedPos(index); }
void SetLineHeight(CListboxEntityEx& box, float height) { box.SetLineHeight(height); }
float GetLineHeight(const CListboxEntityEx& box) { return box.GetLineHeight(); }

}  // namespace

// GUIEntity and ListboxEntity are registered with their bases and no methods of their own. This
// gives luabind the chain from the entity class down to ListboxEntityEx, so a list box converts to
// any of those classes in script calls. Each class is held through its ScriptHandle, and the
// function always reports success.
bool RegisterListboxBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // CreateListBoxEntityEx goes into the same module as a free function; scripts get back a list
    // box that the entity manager owns.
    module(L)[class_<CGUIEntity, PlinthFramework::CEntity, Tarrock::ScriptHandle<CGUIEntity> >("GUIEntity"),
              class_<CListboxEntity, CGUIEntity, Tarrock::ScriptHandle<CListboxEntity> >("ListboxEntity"),
              class_<CListboxEntityEx, CListboxEntity, Tarrock::ScriptHandle<CListboxEntityEx> >("ListboxEntityEx")
                  .def("SetSelectSprite", &SetSelectSprite)
                  .def("SetRectSize", &SetRectSize)
                  .def("SetFont", &SetFont)
                  .def("SetSelectFont", &CListboxEntityEx::SetSelectFont)
                  .def("RemoveAllItems", &RemoveAllItems)
                  .def("AddItem", &AddItem)
                  .def("SetSelectedPos", &SetSelectedPos)
                  .def("GetSelectedName", &CListboxEntityEx::GetSelectedName)
                  .def("SetLineHeight", &SetLineHeight)
                  .def("GetLineHeight", &GetLineHeight)
                  .def("SetDisplaySelectionUnderText", &CListboxEntityEx::SetDisplaySelectionUnderText)
                  .def("SetColor", &CListboxEntityEx::SetColor)
                  .def("SetTextOffsetY", &CListboxEntityEx::SetTextOffsetY),
              def("CreateListBoxEntityEx", &Tarrock::CreateListBoxEntityEx)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterListboxBinding)
