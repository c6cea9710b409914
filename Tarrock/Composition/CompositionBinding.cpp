// The script classes "CompositionElement" and "CompositionSequence" and their factories.
#include <luabind/luabind.hpp>

#include "Tarrock/Composition/Composition.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CCompositionElement;
using Tarrock::CCompositionSequence;

namespace {
// Scripts get no result here: a refused parent leaves the link as it was, and the only sign is the
// logged warning.
void SetParentElement(CCompositionElement& e, CCompositionElement* parent) { e.SetParentElement(parent); }
// Lua calls this on the element; a sequence still reaches its own override, which keeps a sequence
// that has a parent element visible as an entity.
void SetElementVisible(CCompositionElement& e, bool visible) { e.SetVisible(visible); }
void SetBlendColor(CCompositionElement& e, std::uint32_t color) { e.SetBlendColor(color); }
// The bool result of AddElement is dropped, so a refused element gives the script no answer.
void AddElement(CCompositionSequence& s, CCompositionElement* e) { s.AddElement(e); }
void RemoveElement(CCompositionSequence& s, CCompositionElement* e) { s.RemoveElement(e); }
// Two wrappers give scripts two PlayFrom forms; the one without a stop-at passes -1, which means
// none.
void PlayFromTo(CCompositionSequence& s, float from, float stopAt) { s.PlayFrom(from, stopAt); }
void PlayFrom(CCompositionSequence& s, float from) { s.PlayFrom(from); }
// Two Rewind forms under one script name; luabind chooses by the argument, so a number seeks to a
// time and a boolean rewinds to the start or the end.
void RewindTo(CCompositionSequence& s, float t) { s.Rewind(t); }
void RewindToEnd(CCompositionSequence& s, bool toEnd) { s.Rewind(toEnd); }
void EndActionByName(CCompositionSequence& s, const std::string& name) { s.SetEndAction(name); }
// With an object, the end action is called as a method of that object; with a name alone, it is
// called as a global function.
void EndActionOfObject(CCompositionSequence& s, const std::string& name, const luabind::object& object) {
    s.SetEndAction(name, object);
}
}  // namespace

// Registers CompositionElement as a subclass of the script entity class, held through
// ScriptHandle, plus the global factory that returns a manager-held element.
bool RegisterCompositionBinding() {
    using namespace luabind;
    // Registers into the script manager's Lua state.
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CCompositionElement, PlinthFramework::CEntity, Tarrock::ScriptHandle<CCompositionElement> >(
                  "CompositionElement")
                  .def("GetTexture", &CCompositionElement::GetTexture)
                  .def("GetEffector", &CCompositionElement::GetEffector)
                  .def("GetParentElement", &CCompositionElement::GetParentElement)
                  .def("SetParentElement", &SetParentElement)
                  .def("SetHotSpot", &CCompositionElement::SetHotSpot)
                  .def("GetHotX", &CCompositionElement::GetHotX)
                  .def("GetHotY", &CCompositionElement::GetHotY)
                  .def("SetVisible", &SetElementVisible)
                  .def("SetBlendColor", &SetBlendColor)
                  .def("SetFrameSynchronizationActive", &CCompositionElement::SetFrameSynchronizationActive),
              def("CreateCompositionElement", &Tarrock::CreateCompositionElement)];
    // Reports success in every case; nothing here checks the registration.
    return true;
}

// CompositionSequence has both the element class and the clipper class as script bases, so element
// and clipping methods work on a sequence.
bool RegisterCompositionSequenceBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<CCompositionSequence, bases<CCompositionElement, Tarrock::CRenderClipper>,
                     Tarrock::ScriptHandle<CCompositionSequence> >("CompositionSequence")
                  .def("Play", &CCompositionSequence::Play)
                  .def("PlayWithDelay", &CCompositionSequence::PlayWithDelay)
                  .def("PlayFrom", &PlayFromTo)
                  .def("PlayFrom", &PlayFrom)
                  .def("AddElement", &AddElement)
                  .def("RemoveElement", &RemoveElement)
                  .def("RegisterParentInfo", &CCompositionSequence::RegisterParentInfo)
                  .def("GetDuration", &CCompositionSequence::GetDuration)
                  .def("SetDuration", &CCompositionSequence::SetDuration)
                  .def("GetSpeed", &CCompositionSequence::GetSpeed)
                  .def("SetSpeed", &CCompositionSequence::SetSpeed)
                  .def("IsCyclic", &CCompositionSequence::IsCyclic)
                  .def("SetCyclic", &CCompositionSequence::SetCyclic)
                  .def("Rewind", &RewindTo)
                  .def("Rewind", &RewindToEnd)
                  .def("IsDestroysOnEnd", &CCompositionSequence::IsDestroysOnEnd)
                  .def("SetDestroysOnEnd", &CCompositionSequence::SetDestroysOnEnd)
                  .def("Pause", &CCompositionSequence::Pause)
                  .def("Resume", &CCompositionSequence::Resume)
                  .def("SetConsiderParentOpacity", &CCompositionSequence::SetConsiderParentOpacity)
                  .def("GetCurrentTime", &CCompositionSequence::GetCurrentTime)
                  .def("SetEndAction", &EndActionByName)
                  .def("SetEndAction", &EndActionOfObject)
                  .def("GetElementByName", &CCompositionSequence::GetElementByName),
              def("CreateCompositionSequence", &Tarrock::CreateCompositionSequence)];
    // Reports success in every case, like the element registration.
    return true;
}

// The element registration is listed first, ahead of the sequence class that names it as a base.
OAK_AUTO_REGISTER_BINDING(RegisterCompositionBinding)
OAK_AUTO_REGISTER_BINDING(RegisterCompositionSequenceBinding)
