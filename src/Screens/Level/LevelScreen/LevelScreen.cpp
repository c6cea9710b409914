/*
 * Builds and runs one level screen. The constructor creates the play field, the inventory and
 * panel screens, runs the level script and makes the level object, then saves players, schedules
 * texture loading and logs the time taken. Children are reached only through their life tokens,
 * since scripts may destroy them first. Button and mouse events go to the level object, and
 * activation pauses and resumes the children and the timer in mirrored order. load_level ties it
 * together and sends errors from OnDefaultLoaded back to Lua.
 */
#include "Screens/Level/LevelScreen/LevelScreen.h"

#include <cstdint>
#include <cstdio>
#include <luabind/luabind.hpp>

#include "Base/GameManager/GameManager.h"
#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/PlayField/PlayField.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Console/Console.h"
#include "Tarrock/Resources/ResourcePreloadManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/time_source.h"

namespace {

// Milliseconds as seconds the way people write them: "1.5", "0.043", "2"; a double's
// shortest round trip would show 0.043 as 0.042999999999999997.
std::string SecondsText(std::uint32_t ms) {
    char text[24];
    // The integer split avoids float rounding: 43 ms prints "0.043", 1500 prints "1.500" and 2000
    // prints "2.000".
    std::snprintf(text, sizeof(text), "%u.%03u", static_cast<unsigned>(ms / 1000), static_cast<unsigned>(ms % 1000));
    std::string seconds(text);
    // Trailing zeros go: "1.500" becomes "1.5", "2.000" becomes "2." and "0.000" becomes "0." (the
    // '.' stops the search).
    seconds.erase(seconds.find_last_not_of('0') + 1);
    // Then a bare point goes, so "2." gives "2" and zero milliseconds gives "0".
    if (seconds.back() == '.') seconds.pop_back();
    return seconds;
}

// The level's texture group, "" after a script error.
std::string LevelResourcePath(const std::string& levelName) {
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    lua_State* L = scripts->GetState();
    std::string group;
    // On a script error the assignment never runs and group stays empty.
    scripts->RunGuardedOn(L, [&] { group = luabind::call_function<std::string>(L, "GetLevelResourcePath", levelName); });
    return group;
}

}  // namespace

CLevelScreen::CLevelScreen(const std::string& levelName, const std::string& scriptFile)
    : CGameScreen(levelName), mLevelClass{levelName, scriptFile} {
    // Unsigned subtraction below stays correct across one wrap of the millisecond counter.
    const std::uint32_t started = backend::os::Time().NowMs();

    // The play field is built before the script runs, because its constructor publishes the
    // "play_field" global that the level script may use.
    mPlayField = new CPlayField(this);
    mPlayField->SetName(scriptFile);
    mPlayField->AttachTo(this);
    // The token lets the getters return null once a script has destroyed the child.
    mPlayFieldLife = mPlayField->GetLifeToken();

    mInventory = new CScriptedGameScreen("data/Scripts/Screens/Inventory.lua", "CInventory");
    mInventory->AttachTo(this);
    mInventoryLife = mInventory->GetLifeToken();
    mPanel = new CScriptedGameScreen("data/Scripts/Screens/Panel.lua", "CPanel");
    mPanel->AttachTo(this);
    mPanelLife = mPanel->GetLifeToken();

    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    scripts->RunFile(scriptFile);
    // The level object exists only after RunFile has defined its class; the screen is its
    // constructor argument.
    mLevelObject = scripts->CreateObject(levelName, this);

    CGameManager* manager = CGameManager::Current();
    if (manager) manager->SavePlayers();

    const std::string group = LevelResourcePath(levelName);
    CResourcePreloadManager* preload = CResourcePreloadManager::Instance();
    preload->TouchGroup(group);
    preload->PurgeGroups();
    preload->ScheduleLoading();

    Tarrock::SPlayer* player = manager ? manager->GetCurrPlayer() : nullptr;
    // Areas are tinted only when a current player exists and has showAreas set.
    if (CPlayField* field = GetPlayField()) field->ShowAreas(player && player->showAreas);

    const std::uint32_t elapsed = backend::os::Time().NowMs() - started;
    Tarrock::CConsole::Print("Time loading '" + scriptFile + "':   " + SecondsText(elapsed));
}

CLevelScreen::~CLevelScreen() {
    // What the script does now happens to a screen that is going: it can no longer reach it.
    EndScriptLife();
    CallScriptMethod(mLevelObject, "OnDefaultDestroy");
    mLevelObject = luabind::object();
}

Tarrock::CScriptManager::ScriptClass CLevelScreen::ScriptClassOf(const luabind::object& object) const {
    // Only the level object gets the level class; any other object gets an empty ScriptClass.
    return SameObject(object, mLevelObject) ? mLevelClass : Tarrock::CScriptManager::ScriptClass();
}

void CLevelScreen::Update(float dt) {
    CScreenEx::Update(dt);
    CResourcePreloadManager::Instance()->Update(dt);
}

void CLevelScreen::OnDeactivate() {
    // Children are stopped before the timer pauses and the base deactivates; OnActivate runs the
    // same steps in reverse.
    if (CPlayField* field = GetPlayField()) field->Stop();
    for (CScriptedGameScreen* screen : {GetPanel(), GetInventory()}) {
        if (!screen) continue;
        screen->OnDeactivate();
        screen->Stop();
    }
    GetTimer().SetPaused(true);
    CScreenEntity::OnDeactivate();
}

void CLevelScreen::OnActivate() {
    CScreenEntity::OnActivate();
    GetTimer().SetPaused(false);
    if (CPlayField* field = GetPlayField()) field->Go();
    for (CScriptedGameScreen* screen : {GetPanel(), GetInventory()})
        if (screen) screen->Go();
}

// Unlike enter and leave, a press always goes through CallScriptMethod, defined or not.
void CLevelScreen::ButtonPress(const std::string& name) { CallScriptMethod(mLevelObject, "OnDefaultButtonPress", name); }

void CLevelScreen::ButtonMouseEnter(const std::string& name) { CallIfDefined("OnButtonEnter", name); }

void CLevelScreen::ButtonMouseLeave(const std::string& name) { CallIfDefined("OnButtonLeave", name); }

void CLevelScreen::CallIfDefined(const char* method, const std::string& argument) {
    // With no level object, or a nil one, there is nothing to look up.
    if (!mLevelObject.is_valid() || luabind::type(mLevelObject) == LUA_TNIL) return;
    bool defined = false;
    // An object whose lookup fails has no such handler.
    Tarrock::CScriptManager::Instance()->RunGuarded(
        [&] { defined = luabind::type(mLevelObject[method]) == LUA_TFUNCTION; });
    if (defined) Tarrock::CScriptManager::Instance()->CallMethod(mLevelObject, method, argument);
}

void CLevelScreen::DestroySelf() {
    Destroy();
    CPlayField* field = GetPlayField();
    if (!field) return;
    // Particle systems are reset at once, while the objects are still listed.
    for (CGameObject* object : field->GetObjects()) object->ResetParticleSystem();
}

void load_level(const std::string& levelName, const std::string& scriptFile) {
    CLevelScreen* level = new CLevelScreen(levelName, scriptFile);
    CGameManager* manager = CGameManager::Current();
    // Without a game manager the level is built but not made current.
    if (manager) manager->SetCurrentScreen(level);

    luabind::object object = level->GetLevelObject();
    if (!object.is_valid() || luabind::type(object) == LUA_TNIL) return;
    // Not the manager's guard: the error goes back to the script that asked for the level.
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Stack from top = n: the traceback at n+1, then the method at n+2 with the object as its one
    // argument at n+3. A missing method fails the call as a call of nil.
    const int top = lua_gettop(L);
    lua_pushcfunction(L, &Tarrock::CScriptManager::Traceback);
    object.push(L);
    lua_getfield(L, -1, "OnDefaultLoaded");
    lua_insert(L, -2);
    // On success only the traceback is left, and restoring top clears it.
    if (lua_pcall(L, 1, 0, top + 1) == 0) {
        lua_settop(L, top);
        return;
    }
    // Reported here, then handed on to the script that asked for the level.
    lua_pushvalue(L, -1);
    Tarrock::CScriptManager::Instance()->ReportError();
    // The stack is trimmed back to the message, and removing the traceback leaves the message on
    // top for luabind::error.
    lua_settop(L, top + 2);
    lua_remove(L, top + 1);
    throw luabind::error(L);
}
