/*
 * The game's application object. The constructor fixes a 1024 by 768 logical screen and picks a
 * display mode. It then runs Constants.lua, whose IS_COLLECTORS_EDITION global decides the save
 * folder and title. Init cleans up stale temporary saves and loads the strings before the base
 * init. After that it creates the game manager, loads the players, exposes globals to the scripts
 * and calls InitResources and then StartApplication. Each frame applies any delayed cursor change
 * and advances the game timer. The focus, display-mode and exit hooks pass the events on to script
 * functions once mStarted is set.
 */
#include "Base/GameApp/GameApp.h"

#include "Screens/Level/GameObject/GameObject.h"

#include <utf8.h>

#include "Tarrock/Console/Console.h"
#include "Tarrock/Entity/MouseHolder.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/files.h"
#include "backend/os/system_cursor.h"
#include "framework/Engine/Engine.h"
#include "platform/fonts/oakFont.h"
#include "platform/log/GameLog.h"
#include "platform/os/DisplayModes.h"
#include "platform/os/SaveFolder.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/resource/oakResourceManager.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/Singleton.h"

const char* const GameApp::kMainFont = "data/Font/main.fnt";
const char* const GameApp::kMenuFont = "data/Font/menu_font.fnt";
const char* const GameApp::kComicsFont = "data/Font/comics_font.fnt";

namespace {

// Set by the constructor and read by GetGameApp. The destructor clears it only if it still points
// at that object, so a later instance is not unset.
GameApp* gGameApp = nullptr;

// The folder of the players' files below the save folder, as the game manager names them.
const char kPlayersFolder[] = "data/";

const char16_t kTitle[] = u"Gloamfall: Wexmoor";
const char16_t kCollectorsSuffix[] = u" Collector's Edition";

// Converts UTF-8 to UTF-16. If the text is not valid UTF-8, each byte becomes one code unit of the
// same value, so a lone byte 0xE9 gives U+00E9.
std::u16string WideText(const std::string& text) {
    std::u16string wide;
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(wide));
    } catch (const std::exception&) {
        // Drops whatever the converter appended before it threw, so the fallback starts from
        // empty.
        wide.clear();
        for (unsigned char c : text) wide += static_cast<char16_t>(c);
    }
    return wide;
}

// The shape that stands in for each of the game's named cursors; the default arrow for
// names the game does not know.
bool CursorShape(const std::string& name, backend::os::SystemCursorShape* shape) {
    using backend::os::SystemCursorShape;
    // Built once on the first call. Door cursors share one shape per axis or diagonal.
    static const std::map<std::string, SystemCursorShape> shapes = {
        {"CursorDefault", SystemCursorShape::Arrow},         {"CursorActive", SystemCursorShape::Hand},
        {"CursorGlass", SystemCursorShape::Crosshair},       {"CursorDoorLeft", SystemCursorShape::SizeWE},
        {"CursorDoorRight", SystemCursorShape::SizeWE},      {"CursorDoorUp", SystemCursorShape::SizeNS},
        {"CursorDoorDown", SystemCursorShape::SizeNS},       {"CursorDoorRightUp", SystemCursorShape::SizeNESW},
        {"CursorDoorLeftDown", SystemCursorShape::SizeNESW}, {"CursorDoorRightDown", SystemCursorShape::SizeNWSE},
        {"CursorDoorLeftUp", SystemCursorShape::SizeNWSE},
    };
    auto found = shapes.find(name);
    // An unknown name gives false and leaves *shape untouched, so the caller creates no system
    // cursor.
    if (found == shapes.end()) return false;
    *shape = found->second;
    return true;
}

// With adjust, the font object the resource manager returns gets scale 0.7 and tracking -2; Init
// asks for this only for the main font.
void KeepFont(const char* path, bool adjust) {
    Tarrock::CResourceManager::FontHandle font = Tarrock::CResourceManager::GetInstance()->GetFont(path, true);
    if (!font) {
        CGameLog::Instance()->Warning(std::string("Can't load font ") + path);
        return;
    }
    if (adjust) {
        font.GetValue()->SetScale(0.7f);
        font.GetValue()->SetTracking(-2.0f);
    }
}

}  // namespace

GameApp* GetGameApp() { return gGameApp; }

// Any value other than nil or false counts as true, including 0. The pop keeps the Lua stack
// balanced. This is meaningful only after Constants.lua has run in the constructor.
bool GameApp::IsCollectorsEdition() {
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    lua_getglobal(L, "IS_COLLECTORS_EDITION");
    bool collectors = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return collectors;
}

GameApp::GameApp() {
    gGameApp = this;
    mScreenWidth = 1024.0f;
    mScreenHeight = 768.0f;
    mDeviceWidth = mScreenWidth;
    mDeviceHeight = mScreenHeight;
    // Device size starts equal to the logical size; ChooseDisplayMode may change it.
    ChooseDisplayMode(mScreenWidth, mScreenHeight, &mDeviceWidth, &mDeviceHeight, true);

    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    // Nothing to show a console on yet: a failing constants script is said on
    // standard error and in the HTML log.
    scripts->SetConsoleReports(false);
    // Set before Constants.lua runs, so that script can use them.
    scripts->SetGlobal("SCR_W", mScreenWidth);
    scripts->SetGlobal("SCR_H", mScreenHeight);
    scripts->RunFile("data/Scripts/Constants.lua");
    bool collectors = IsCollectorsEdition();

    // Each edition gets its own save folder, so the two keep separate settings and players.
    mSaveFolder = ChooseSaveFolder(collectors ? "Karvo Game Studios\\Gloamfall\\CE\\" : "Karvo Game Studios\\Gloamfall\\SE\\",
                                   ".");
    mIconId = 101;
    mIconFile = "data/Icon.png";
    // The version text is the build date and time. The u prefix on the first piece makes the whole
    // joined literal char16_t.
    mVersion = u"(" __DATE__ " " __TIME__ ")";
    mTitle = kTitle;
    // Init may replace the whole title from the string table.
    if (collectors) mTitle += kCollectorsSuffix;
    mResourceScript = "data\\Resource\\main.res";
    // Scenes make their objects through the application: the game decides their class.
    SetFactory(new Tarrock::CFactory());
}

GameApp::~GameApp() {
    // Screens are detached while the manager still exists; the cursor cache and then the manager
    // are released after.
    if (mGameManager) mGameManager->DetachScreens();
    mCursors.clear();
    mGameManager.reset();
    if (gGameApp == this) gGameApp = nullptr;
}

bool GameApp::Init() {
    // A save killed midway leaves its temporary file beside the file it was to replace,
    // in the save folder (the settings, the console history) or the players' folder.
    // Another copy of the game may be saving into the same folders right now: only the
    // stale ones go, as before every save.
    backend::os::RemoveStaleTemporaryFiles(mSaveFolder);
    backend::os::RemoveStaleTemporaryFiles(mSaveFolder + kPlayersFolder);

    StringTable* strings = Tarrock::CSingleton<StringTable>::Instance();
    strings->Load("data\\text\\Strings.txt");
    const char* titleKey = IsCollectorsEdition() ? "TITLE_CE" : "TITLE_SE";
    // A TITLE_CE or TITLE_SE entry replaces the title built in the constructor; without one, that
    // title stays.
    if (strings->Has(titleKey)) mTitle = WideText(strings->Get(titleKey));

    // If the base init fails, this returns false with console reports still off.
    if (!CApplication::Init()) return false;
    Tarrock::CScriptManager::Instance()->SetConsoleReports(true);

    if (strings->IsCorrupted())
        CGameLog::Instance()->Warning("strings.txt is corrupted, last valid string:\n" + strings->GetLastValid());

    CApplication::SetCursorMode(Tarrock::CURSOR_ANIMATED);

    mGameManager.reset(new CGameManager());
    mGameManager->SetDisplay(this);
    mGameManager->SetProfilesFile("data\\users.xml");
    mGameManager->LoadPlayers();
    // Once this is set, ShowMessage goes through the scripts and the focus and display-mode hooks
    // call script functions.
    mStarted = true;

    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    // APP and MouseHolder exist before InitResources and StartApplication run.
    scripts->SetGlobal("APP", this);
    Tarrock::CConsole::Instance()->Hide();
    scripts->SetGlobal("MouseHolder", Tarrock::CMouseHolder::Instance());

    KeepFont(kMainFont, true);
    KeepFont(kMenuFont, false);
    KeepFont(kComicsFont, false);

    scripts->CallFunction("InitResources");
    // The loop keeps running without the focus; FocusLost turns this off again one timer second
    // later.
    mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    mOak->System_SetStateBool(OAK_TEXTURECLAMP, false);
    mDrawCursor = false;
    // Sets the first cursor through the cache.
    SetCustomCursor("CursorDefault");
    scripts->CallFunction("StartApplication");
    return true;
}

bool GameApp::OnFrame(float dt) {
    if (!mPendingCursorName.empty()) {
        // The countdown runs on frame time: a delay of 0.5 with frames of 0.2 ends on the third
        // frame (0.3, 0.1, -0.1).
        mPendingCursorDelay -= dt;
        if (mPendingCursorDelay <= 0.0f) {
            mPendingCursorDelay = 0.0f;
            std::string name;
            // Swapping the name out empties the request before SetCustomCursor runs, so it fires
            // only once. A later delayed request replaces a pending one.
            name.swap(mPendingCursorName);
            SetCustomCursor(name);
        }
    }
    // This also runs the FocusLost callback that lets the loop suspend.
    if (mGameManager) mGameManager->UpdateGameTimer(dt);
    return CApplication::OnFrame(dt);
}

bool GameApp::OnRender() {
    CApplication::OnRender();
    return false;
}

bool GameApp::FocusLost() {
    CApplication::FocusLost();
    if (mStarted) {
        Tarrock::CScriptManager::Instance()->CallFunction("AppFocusLost");
        mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
        // The scripts get about a second of game time to react before the loop suspends.
        OAK* core = mOak;
        if (mGameManager)
            mGameManager->GetGameTimer().Add([core]() { core->System_SetStateBool(OAK_DONTSUSPEND, false); }, 1.0f,
                                             std::string(), false, 0.0f, -1.0f, false);
    }
    return false;
}

bool GameApp::OnFocusGain() {
    CApplication::OnFocusGain();
    if (mStarted) Tarrock::CScriptManager::Instance()->CallFunction("AppFocusGain");
    return false;
}

bool GameApp::OnExit() {
    Terminate();
    return false;
}

void GameApp::Terminate() {
    mQuit = true;
    // Only a frame reads the quit flag, and a loop resting without the focus runs no
    // frames: it must run again to end, or a close or SIGTERM waits for the focus.
    mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    // The windowed state is written to the ini as 1 or 0 before the players are saved.
    mOak->Ini_SetInt("SYSTEM", "Windowed", mOak->System_GetStateBool(OAK_WINDOWED) ? 1 : 0);
    if (mGameManager) mGameManager->SavePlayers();
}

void GameApp::ShowMessage(const std::string& title, const std::string& text) {
    if (!mStarted) {
        CApplication::ShowMessage(title, text);
        return;
    }
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    lua_State* L = scripts->GetState();
    // Through an object result: the void form raises its errors from a destructor.
    scripts->RunGuardedOn(
        L, [&] { luabind::object ignored = luabind::call_function<luabind::object>(L, "DisplayMessage", title, text); });
}

void GameApp::OnDisplayModeChanged() {
    if (mStarted) Tarrock::CScriptManager::Instance()->CallFunction("FullScreenChange");
    CApplication::OnDisplayModeChanged();
    // The preference is read after the base handler, so it follows the new mode.
    if (mGameManager)
        if (Tarrock::SPlayer* player = mGameManager->GetCurrPlayer()) player->preferences.fullScreen = CApplication::IsFullScreen();
}

void GameApp::SetCustomCursor(const std::string& name) {
    // Asking again for the current cursor does nothing.
    if (mCursor && mCursor->mName == name) return;
    boost::shared_ptr<Tarrock::CCursor> cursor;
    auto cached = mCursors.find(name);
    if (cached != mCursors.end()) {
        cursor = cached->second;
    } else {
        cursor.reset(new Tarrock::CCursor());
        cursor->mName = name;
        if (mResourceManager) cursor->mAnimation = mResourceManager->GetAnimation(name.c_str());
        if (cursor->mAnimation) cursor->mAnimation->Play();
        else CGameLog::Instance()->Warning("No cursor animation " + HtmlEscape(name));
        backend::os::SystemCursorShape shape;
        if (CursorShape(name, &shape)) cursor->mSystemCursor = backend::os::CreateSystemCursor(shape);
        cursor->mShowIcon = false;
        // Cached even without an animation, so the warning for a name is logged only once.
        mCursors[name] = cursor;
    }
    SetCursor(cursor);
}

void GameApp::SetCustomCursor(const std::string& name, float delay) {
    mPendingCursorName = name;
    mPendingCursorDelay = delay;
}

float GameApp::GetCurrentTime() { return mOak->Timer_GetTime(); }

bool GameApp::Exit() { return OnExit(); }

void GameApp::PerformExit() { Terminate(); }

void GameApp::SetTrackMouseNotOverWindow(bool track) { mCursorOutsideWindow = track; }

// Appended with no separator.
void GameApp::PushDebugInfoString(const std::string& text) { mDebugInfo += text; }

void GameApp::SetCursorMode(int mode) {
    // Plain ints outside CURSOR_HIDDEN to CURSOR_ARROW_WITH_ICON are ignored.
    if (mode < Tarrock::CURSOR_HIDDEN || mode > Tarrock::CURSOR_ARROW_WITH_ICON) return;
    CApplication::SetCursorMode(static_cast<Tarrock::ECursorDisplayMode>(mode));
}

bool GameApp::IsWidescreenModeSupported() {
    // Cross-multiplied check that the device is wider in aspect than the logical screen. For 1920
    // by 1080, 1920 * 768 = 1474560 is more than 1024 * 1080 = 1105920, so it is true. A 4:3
    // device is equal and gives false; the 0.5 margin absorbs float rounding.
    return mDeviceWidth * mScreenHeight > mScreenWidth * mDeviceHeight + 0.5f && IsDisplayModeSupported();
}
