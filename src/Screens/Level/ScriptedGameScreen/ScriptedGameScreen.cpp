/*
 * Runs the script file, then makes one object of the named class with the screen as its argument,
 * and forwards each event the screen receives to a method of that object through Call. Update
 * calls the base update and the script's update every frame. Only when the mouse has moved does it
 * hit-test the objects and send leave and enter calls; it then reports the left button over
 * whatever object is under the mouse. The object under the mouse is kept as a raw pointer together
 * with a life token, so an object freed between two tests reads as null. The destructor reverses
 * the constructor's order.
 */
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"

#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/ObjectHitTest.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"

namespace {

const int kLeftButton = 1;

}  // namespace

// RunFile comes first so that the class named className is defined by the time CreateObject looks
// it up.
CScriptedGameScreen::CScriptedGameScreen(const std::string& scriptFile, const std::string& className)
    : CGameScreen(className), mScriptFile(scriptFile), mClassName(className) {
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    scripts->RunFile(scriptFile);
    mScriptObject = scripts->CreateObject(className, this);
}

CScriptedGameScreen::~CScriptedGameScreen() {
    // What the script does now happens to a screen that is going: it can no longer reach it.
    EndScriptLife();
    Call("OnDefaultBeforeDestroy");
    mScriptObject = luabind::object();
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    lua_State* L = scripts->GetState();
    // A second full collection can reclaim what the finalizers run by the first one let go of.
    for (int i = 0; i < 2; ++i)
        scripts->RunGuardedOn(
            L, [&] { luabind::object ignored = luabind::call_function<luabind::object>(L, "collectgarbage", "collect"); });
}

CGameObject* CScriptedGameScreen::GetObjectUnderMouse() const {
    // A null token means nothing was set, and a dead token means the object has since been freed;
    // in either case mUnderMouse is never returned.
    return mUnderMouseToken && mUnderMouseToken->alive ? mUnderMouse : nullptr;
}

void CScriptedGameScreen::SetObjectUnderMouse(CGameObject* object) {
    mUnderMouse = object;
    mUnderMouseToken = object ? object->GetLifeToken() : Tarrock::LifeTokenPtr();
}

void CScriptedGameScreen::Update(float dt) {
    CScreenEx::Update(dt);
    Call("OnDefaultUpdate", dt);

    PlinthFramework::CEngine* engine = GetEntityEngine();
    OAK* oak = engine ? engine->mOak : nullptr;
    // With no engine or core, only the update calls happen: there is no hit test and no button
    // handling.
    if (!oak) return;
    float x = 0.0f, y = 0.0f;
    oak->Input_GetMousePos(&x, &y);
    // Exact comparison against the last position, which starts at (0, 0). A mouse that stays still
    // over an object that moves under it keeps the old result.
    if (x != mLastMouseX || y != mLastMouseY) {
        CGameObject* old = GetObjectUnderMouse();
        CGameObject* now = TopObjectAt<CGameObject>(GetObjects(), oakVector(x, y), mIgnored);
        SetObjectUnderMouse(now);
        // Old A, now B: leave A, then enter B. Old A, now null: leave only. Old null, now B: enter
        // only. Same object: no calls. A freed old object reads as null, so it gets no leave call.
        if (old && now != old) {
            Call("OnDefaultObjectMouseLeave", old);
            if (now) Call("OnDefaultObjectMouseEnter", now);
        } else if (!old && now) {
            Call("OnDefaultObjectMouseEnter", now);
        }
        mLastMouseX = x;
        mLastMouseY = y;
    }

    // A leave or enter handler may have ended the object.
    CGameObject* object = GetObjectUnderMouse();
    if (!object) return;
    // A frame that has both a press and a release reports only the press.
    if (oak->Input_KeyDown(kLeftButton)) Call("OnObjectMouseDown", object);
    else if (oak->Input_KeyUp(kLeftButton)) Call("OnDefaultObjectMouseUp", object);
}

void CScriptedGameScreen::OnActivate() {
    CScreenEntity::OnActivate();
    Call("OnDefaultGainFocus");
}

void CScriptedGameScreen::OnDeactivate() {
    CScreenEntity::OnDeactivate();
    Call("OnDefaultLostFocus");
}

void CScriptedGameScreen::ButtonPress(const std::string& name) { Call("OnDefaultButtonPress", name); }

void CScriptedGameScreen::ButtonReleased(const std::string& name) { Call("OnDefaultButtonDepress", name); }

void CScriptedGameScreen::ButtonMouseEnter(const std::string& name) { Call("OnDefaultButtonMouseEnter", name); }

void CScriptedGameScreen::ButtonMouseLeave(const std::string& name) { Call("OnDefaultButtonMouseLeave", name); }

void CScriptedGameScreen::ItemSelected(const std::string& listbox, const std::string& item) {
    Call("OnListboxClicked", listbox, item);
}

CScriptedGameScreen* CreateScriptedScreen(const std::string& scriptFile, const std::string& className) {
    return new CScriptedGameScreen(scriptFile, className);
}
