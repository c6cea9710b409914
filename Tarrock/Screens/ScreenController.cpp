#include "Tarrock/Screens/ScreenController.h"

#include <algorithm>

#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/heap.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace Tarrock {

namespace {

EntityManager* Manager() {
    PlinthFramework::CEngine* engine = GetEngine();
    return engine ? engine->mEntityManager : nullptr;
}

}  // namespace

CScreenController::~CScreenController() { DetachScreens(); }

void CScreenController::SetCurrentScreen(CScreenEx* screen) {
    if (screen == mCurrentScreen) return;
    EntityManager* m = Manager();
    if (mCurrentScreen && m) m->RemoveFocus(mCurrentScreen);
    mCurrentScreen = screen;
    if (!screen) return;
    // The frame that built the screen is long already: the heap the screen before it and
    // the loading freed is given back at its end.
    backend::os::GiveBackFreedHeapAfterThisFrame();
    if (mScreenStack.empty() || mScreenStack.back() != screen) mScreenStack.push_back(screen);
    screen->SetDelegate(this);
    if (m) m->PushFocus(screen);
}

void CScreenController::ScreenDidFinish(CScreenEx* screen) {
    CScriptManager* scripts = CScriptManager::Instance();
    lua_State* L = scripts->GetState();
    luabind::object fn = luabind::globals(L)["ScreenDidFinish"];
    int type = luabind::type(fn);
    if (type == LUA_TNIL || (type == LUA_TBOOLEAN && !luabind::object_cast<bool>(fn))) return;
    // A screen that finishes in its destructor is out of the scripts' reach already: the
    // function gets it as a destroyed screen, still equal to the handles they keep of it.
    scripts->RunGuardedOn(
        L, [&] { luabind::object ignored = luabind::call_function<luabind::object>(fn, screen); },
        CScriptManager::CastFailure::Drop);
}

void CScreenController::ScreenDestroyed(CScreenEx* screen) {
    mScreenStack.erase(std::remove(mScreenStack.begin(), mScreenStack.end(), screen), mScreenStack.end());
    if (screen != mCurrentScreen) return;
    if (!mScreenStack.empty()) SetCurrentScreen(mScreenStack.back());
    else mCurrentScreen = nullptr;
}

void CScreenController::DetachScreens() {
    for (CScreenEx* screen : mScreenStack)
        if (screen->GetDelegate() == this) screen->SetDelegate(nullptr);
    mScreenStack.clear();
    mCurrentScreen = nullptr;
}

}  // namespace Tarrock
