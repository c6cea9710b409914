// The script classes "CGameStateRecord" and "CGameState", and DEFAULT_TAG_NAME.
#include <luabind/luabind.hpp>
#include <luabind/shared_ptr_converter.hpp>

#include "Tarrock/Saving/GameState.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CGameState;
using Tarrock::DEFAULT_TAG_NAME;

namespace {

// Each wrapper fixes one argument count; the number in its name is how many arguments follow the
// object. The shorter forms get DEFAULT_TAG_NAME through the default parameter.
void AddState3(CGameState& s, const std::string& name, const std::string& value, const std::string& tag) {
    s.AddState(name, value, tag);
}
void AddState2(CGameState& s, const std::string& name, const std::string& value) { s.AddState(name, value); }
void SetState3(CGameState& s, const std::string& name, const std::string& value, const std::string& tag) {
    s.SetState(name, value, tag);
}
void SetState2(CGameState& s, const std::string& name, const std::string& value) { s.SetState(name, value); }
bool HasState2(const CGameState& s, const std::string& name, const std::string& tag) { return s.HasState(name, tag); }
bool HasState1(const CGameState& s, const std::string& name) { return s.HasState(name); }
// Scripts share the record: it stays valid for them even after its state is removed.
CGameState::RecordPtr GetState2(const CGameState& s, const std::string& name, const std::string& tag) {
    return s.GetStateRecord(name, tag);
}
// Both GetState forms return the shared pointer from GetStateRecord, not the reference that
// GetState gives, so on a miss a script gets its own new empty record.
CGameState::RecordPtr GetState1(const CGameState& s, const std::string& name) { return s.GetStateRecord(name); }
void RemoveState2(CGameState& s, const std::string& name, const std::string& tag) { s.RemoveState(name, tag); }
void RemoveState1(CGameState& s, const std::string& name) { s.RemoveState(name); }
void RemoveStateValue3(CGameState& s, const std::string& name, const std::string& value, const std::string& tag) {
    s.RemoveStateValue(name, value, tag);
}
void RemoveStateValue2(CGameState& s, const std::string& name, const std::string& value) {
    s.RemoveStateValue(name, value);
}
void Clear1(CGameState& s, const std::string& tag) { s.Clear(tag); }
// An empty tag tells Clear to drop every tag, so Clear() with no argument empties the whole state.
void Clear0(CGameState& s) { s.Clear(std::string()); }
std::string GetPath(const CGameState& s) { return s.GetPath(); }

}  // namespace

// Reads the Lua state from the script manager, registers two classes and one global, and always
// returns true.
bool RegisterGameStateScriptApi() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // The record class is held by boost::shared_ptr, matching RecordPtr, so records returned by
    // GetState are shared with the game state. Scripts can also construct a detached empty record.
    // Only the adding and reading members of the record are exposed. Names defined twice are
    // overloads that luabind picks by argument count. "Save" is SaveAs and needs a path; "Load"
    // reads from a path but keeps the stored path.
    module(L)[class_<CGameStateRecord, boost::shared_ptr<CGameStateRecord> >("CGameStateRecord")
                  .def(constructor<>())
                  .def("AddValue", &CGameStateRecord::AddValue)
                  .def("HasValue", &CGameStateRecord::HasValue)
                  .def("GetSize", &CGameStateRecord::GetSize)
                  .def("Get", &CGameStateRecord::Get),
              class_<CGameState, Tarrock::ScriptHandle<CGameState> >("CGameState")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def(constructor<const std::string&>())
                  .def("AddState", &AddState3)
                  .def("AddState", &AddState2)
                  .def("SetState", &SetState3)
                  .def("SetState", &SetState2)
                  .def("HasState", &HasState2)
                  .def("HasState", &HasState1)
                  .def("GetState", &GetState2)
                  .def("GetState", &GetState1)
                  .def("RemoveState", &RemoveState2)
                  .def("RemoveState", &RemoveState1)
                  .def("RemoveStateValue", &RemoveStateValue3)
                  .def("RemoveStateValue", &RemoveStateValue2)
                  .def("Clear", &Clear1)
                  .def("Clear", &Clear0)
                  .def("GetPath", &GetPath)
                  .def("Save", &CGameState::SaveAs)
                  .def("Load", &CGameState::Load)];
    // The global holds a copy of the tag string taken at registration.
    globals(L)["DEFAULT_TAG_NAME"] = DEFAULT_TAG_NAME;
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterGameStateScriptApi)
