// The script class "GameApp" (an "Engine") and "GetGameApp".
#include <luabind/luabind.hpp>

#include "Base/GameApp/GameApp.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

namespace {

// SetCustomCursor is overloaded, so a plain member pointer to it would be ambiguous; these two
// free functions give luabind one target for each overload, and scripts reach both under the same
// name, told apart by argument count.
void SetCustomCursorNow(GameApp& app, const std::string& name) { app.SetCustomCursor(name); }
void SetCustomCursorLater(GameApp& app, const std::string& name, float delay) { app.SetCustomCursor(name, delay); }
// Numbers outside the five modes are ignored.
void SetCursorModeNumber(GameApp& app, int mode) { app.SetCursorMode(mode); }
// The cursor mode reaches scripts as a plain int.
int GetCursorModeNumber(GameApp& app) { return static_cast<int>(app.GetCursorMode()); }
// Calls GameApp's own IsFullScreen, which asks the application.
bool IsFullScreenNow(GameApp& app) { return app.IsFullScreen(); }
void OpenUrl(GameApp& app, const std::string& file) { app.OpenUrlFromFile(file); }
void MinimizeWindow(GameApp& app) { app.Minimize(); }

}  // namespace

// Registers the class with CEngine as its base and adds the free function GetGameApp; it never
// reports failure.
bool RegisterGameAppBinding() {
    using namespace luabind;
    // Every binding goes into the one state that the script manager singleton holds.
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    module(L)[class_<GameApp, PlinthFramework::CEngine, Tarrock::ScriptHandle<GameApp> >("GameApp")
                  .def("SetCustomCursor", &SetCustomCursorNow)
                  .def("SetCustomCursor", &SetCustomCursorLater)
                  .def("SetCursorMode", &SetCursorModeNumber)
                  .def("GetCursorMode", &GetCursorModeNumber)
                  .def("GetCurrentTime", &GameApp::GetCurrentTime)
                  .def("Exit", &GameApp::Exit)
                  .def("PerformExit", &GameApp::PerformExit)
                  .def("IsFullScreen", &IsFullScreenNow)
                  .def("OpenUrlFromFile", &OpenUrl)
                  .def("Minimize", &MinimizeWindow)
                  .def("SetTrackMouseNotOverWindow", &GameApp::SetTrackMouseNotOverWindow)
                  .def("PushDebugInfoString", &GameApp::PushDebugInfoString),
              def("GetGameApp", &GetGameApp)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterGameAppBinding)
