// The script class "CTextEntity" and its two factories. A text a script builds with the
// class constructor belongs to the script; the factories' texts belong to the entity
// manager.
#include <luabind/luabind.hpp>

#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CTextEntity;

namespace {

// Width and WidthOf are free functions so that both GetWidth overloads can be bound under one
// script name, and luabind tells them apart by their arguments: text:GetWidth() measures the
// entity's own text, and text:GetWidth(s) measures s.
float Width(CTextEntity& text) { return text.GetWidth(); }
float WidthOf(CTextEntity& text, const std::string& s) { return text.GetWidth(s); }
// Taking the entity by reference lets luabind bind this as a method of CTextEntity that forwards
// the bool to the entity's SetVisible.
void SetVisible(CTextEntity& text, bool visible) { text.SetVisible(visible); }

}  // namespace

// Registers the class and both factory functions in the script manager's Lua state.
bool RegisterTextEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Naming CGUIControl and CRenderClipper as bases lets scripts call their bound methods, such
    // as SetClippingRect, on a CTextEntity. The third argument is the holder type luabind keeps
    // for each object made through the bound constructor.
    module(L)[class_<CTextEntity, bases<Tarrock::CGUIControl, Tarrock::CRenderClipper>,
                     Tarrock::ScriptHandle<CTextEntity> >("CTextEntity")
                  .def(constructor<const std::string&>())
                  .def("SetFont", &CTextEntity::SetFont)
                  .def("SetText", &CTextEntity::SetText)
                  .def("GetText", &CTextEntity::GetText)
                  .def("EnableClipping", &CTextEntity::EnableClipping)
                  .def("SetTextAlignment", &CTextEntity::SetTextAlignment)
                  .def("GetHeight", &CTextEntity::GetHeight)
                  .def("GetTextHeight", &CTextEntity::GetTextHeight)
                  .def("GetWidth", &Width)
                  .def("GetWidth", &WidthOf)
                  .def("SetTracking", &CTextEntity::SetTracking)
                  .def("GetTracking", &CTextEntity::GetTracking)
                  .def("SetBorderSize", &CTextEntity::SetBorderSize)
                  .def("SetColor", &CTextEntity::SetColor)
                  .def("SetScale", &CTextEntity::SetScale)
                  .def("GetScale", &CTextEntity::GetScale)
                  .def("SetVisible", &SetVisible)
                  .def("SetSpacing", &CTextEntity::SetSpacing)
                  .def("GetSpacing", &CTextEntity::GetSpacing)
                  .def("ExplodeText", &CTextEntity::ExplodeText)
                  .def("SetAutoScale", &CTextEntity::SetAutoScale)
                  .def("SetHighlightColor", &CTextEntity::SetHighlightColor),
              def("CreateTextEntity", &Tarrock::CreateTextEntity),
              def("CreateTextEntityWOLocalization", &Tarrock::CreateTextEntityWOLocalization)];
    // Always true; nothing above reports a failure.
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterTextEntityBinding)
