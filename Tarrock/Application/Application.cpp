#include "Tarrock/Application/Application.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Tarrock/Console/Console.h"
#include "Tarrock/Render/RenderContext.h"
#include "Tarrock/Resources/ResourcePreloadManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/os/display.h"
#include "backend/os/files.h"
#include "backend/os/message_box.h"
#include "backend/os/paths.h"
#include "backend/os/spawn.h"
#include "backend/os/window.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Entity/Entity.h"
#include "framework/Entity/EntityManager.h"
#include "framework/Entity/MovieRegistry.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/os/DisplayModes.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/Singleton.h"
#include "platform/utils/TextUtils.h"

namespace Tarrock {
namespace {

constexpr int VK_RETURN = 0x0D;

CApplication* App() { return dynamic_cast<CApplication*>(GetEngine()); }

bool ModeSwitchedThunk() {
    if (CApplication* app = App()) app->OnDisplayModeChanged();
    return false;
}

bool CanSwitchModeThunk() {
    CApplication* app = App();
    return app ? app->CanToggleDisplayMode() : true;
}

// The shortest decimal text that reads back as the same float: 1024 for 1024.0.
std::string FloatText(float v) {
    char buf[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
        // 1920 reads back from "1.92e+03" too; the plain form comes at a higher precision.
        if (std::strtof(buf, nullptr) == v && std::strchr(buf, 'e') == nullptr) break;
    }
    return buf;
}

// An http or https address with nothing in it that is not part of one.
bool IsWebAddress(const std::string& text) {
    std::string lower;
    for (char c : text.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t schemeEnd = lower.rfind("http://", 0) == 0 ? 7 : (lower.rfind("https://", 0) == 0 ? 8 : 0);
    if (schemeEnd == 0 || text.size() <= schemeEnd) return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

CApplication::CApplication() { mIniFile = "app.ini"; }

CApplication::~CApplication() {
    DestroyEntities();
    if (CRenderContext::GetDefault() == mRenderContext) CRenderContext::SetDefault(nullptr);
    delete mRenderContext;
    mRenderContext = nullptr;
    // The loader may be in the middle of a load through the core: it must be gone
    // before the engine releases the core. The preloader itself stays until exit.
    if (CResourcePreloadManager* preloader = CResourcePreloadManager::Existing()) {
        preloader->Stop();
        preloader->Join();
    }
    mFactory.reset();
    mCursor.reset();
    // Objects the scripts own are finalised with their Lua state; some hold textures
    // of the core, which the engine's destructor releases next.
    CScriptManager::Shutdown();
}

// ---- start-up ----

bool CApplication::ReadDesktopArea() {
    backend::os::DisplayInfo display = backend::os::QueryDisplay();
    mDesktopWidth = display.workWidth;
    mDesktopHeight = display.workHeight;
    return display.available;
}

bool CApplication::Init() {
    bool haveDisplay = ReadDesktopArea();
    mOak->System_SetStateFunc(OAK_MODESWITCHEDFUNC, &ModeSwitchedThunk);
    mOak->System_SetStateFunc(OAK_CANSWITCHMODEFUNC, &CanSwitchModeThunk);
    SetupOak();
    // Without any display there is no resolution to judge: the core's start-up says
    // what is missing instead of a message about the screen's size.
    if (haveDisplay) {
        if (!CheckResolution()) {
            ShowMessageDirect(Text("ERRORS"), Text("RESOLUTION_NOT_SUPPORTED"));
            return false;
        }
        ApplyWindowPolicy();
        ForceWidescreenOn();
        ForceWidescreenOff();
        ApplyFullscreenPolicy();
    }
    if (!CEngine::Init()) return false;

    CGameLog* log = CGameLog::Instance();
    log->Debug("mDeviceWidth = " + FloatText(mDeviceWidth));
    log->Debug("mDeviceHeight = " + FloatText(mDeviceHeight));
    mRenderContext = new CRenderContext();
    CRenderContext::SetDefault(mRenderContext);
    mOak->System_SetStateBool(OAK_ZBUFFER, false);
    mOak->System_SetStateInt(OAK_FPS, 0);
    CResourcePreloadManager::Instance();
    return true;
}

void CApplication::Run() {
    CEngine::Run();
    DestroyEntities();
}

void CApplication::DestroyEntities() {
    if (!mEntityManager) return;
    delete mEntityManager;
    mEntityManager = nullptr;
}

// ---- the resolution policy ----

bool CApplication::IsFullScreen() const { return !mOak->System_GetStateBool(OAK_WINDOWED); }
bool CApplication::IsWidescreen() const { return mOak->System_GetStateBool(OAK_WIDESCREEN); }
void CApplication::SetWidescreen(bool widescreen) { mOak->System_SetStateBool(OAK_WIDESCREEN, widescreen); }
bool CApplication::GetDontSuspend() const { return mOak->System_GetStateBool(OAK_DONTSUSPEND); }
void CApplication::SetDontSuspend(bool dontSuspend) { mOak->System_SetStateBool(OAK_DONTSUSPEND, dontSuspend); }

bool CApplication::IsDisplayModeSupported() const {
    return ::IsDisplayModeSupported(static_cast<int>(mScreenWidth), static_cast<int>(mScreenHeight)) ||
           ::IsDisplayModeSupported(static_cast<int>(mDeviceWidth), static_cast<int>(mDeviceHeight));
}

bool CApplication::IsResolutionWithinDesktop() const {
    return mScreenWidth <= mDesktopWidth && mScreenHeight <= mDesktopHeight;
}

bool CApplication::CheckResolution() {
    if (IsResolutionWithinDesktop() || IsDisplayModeSupported()) return true;
    CGameLog::Instance()->Error("Resolution is not supported.");
    return false;
}

void CApplication::ApplyWindowPolicy() {
    if (mModeSwitchGuard) return;
    mForcedFullScreen = !IsResolutionWithinDesktop();
    if (!mForcedFullScreen || IsFullScreen()) return;
    mModeSwitchGuard = true;
    ShowMessageDirect(Text("WARNING"), Text("FORCING_FULLSCREEN"));
    SetFullScreen(true, false);
    mModeSwitchGuard = false;
}

void CApplication::ForceWidescreenOn() {
    if (mModeSwitchGuard || !IsFullScreen() ||
        ::IsDisplayModeSupported(static_cast<int>(mScreenWidth), static_cast<int>(mScreenHeight)))
        return;
    mModeSwitchGuard = true;
    mOak->System_SetStateBool(OAK_WIDESCREEN, true);
    mModeSwitchGuard = false;
}

void CApplication::ForceWidescreenOff() {
    if (mModeSwitchGuard || !IsFullScreen() ||
        ::IsDisplayModeSupported(static_cast<int>(mDeviceWidth), static_cast<int>(mDeviceHeight)))
        return;
    mModeSwitchGuard = true;
    mOak->System_SetStateBool(OAK_WIDESCREEN, false);
    mModeSwitchGuard = false;
}

void CApplication::ApplyFullscreenPolicy() {
    if (!IsFullScreen() || IsDisplayModeSupported()) return;
    ShowMessageDirect(Text("WARNING"), Text("FORCING_WINDOW"));
    SetFullScreen(false, false);
}

bool CApplication::CanToggleDisplayMode() {
    if (!IsFullScreen() || !mForcedFullScreen) return true;
    ShowMessage(Text("WARNING"), Text("CANNOT_SWITCH_WINDOWED"));
    return false;
}

void CApplication::SetFullScreen(bool fullScreen, bool quiet) {
    if (fullScreen == IsFullScreen()) return;
    if (fullScreen && !IsDisplayModeSupported()) {
        if (!quiet) ShowMessage(Text("WARNING"), Text("FULLSCREEN_NOT_SUPPORTED"));
        return;
    }
    if (!fullScreen && mForcedFullScreen) {
        if (!quiet) ShowMessage(Text("WARNING"), Text("CANNOT_SWITCH_WINDOWED"));
        return;
    }
    oakCallback maySwitch = mOak->System_GetStateFunc(OAK_CANSWITCHMODEFUNC);
    if (maySwitch && maySwitch()) mOak->System_SetStateBool(OAK_WINDOWED, !fullScreen);
}

// ---- messages and the desktop ----

std::string CApplication::Text(const std::string& key) { return CSingleton<StringTable>::Instance()->Get(key); }

void CApplication::ShowMessage(const std::string& title, const std::string& text) { ShowMessageDirect(title, text); }

void CApplication::ShowMessageDirect(const std::string& title, const std::string& text) {
    if (backend::os::ShowWarningBox(title, text)) return;
    // Nobody could see a box: the logs keep the message and nothing waits.
    if (mOak) mOak->System_Log("%s: %s", title.c_str(), text.c_str());
    CGameLog::Instance()->Warning(HtmlEscape(title + ": " + text));
}

void CApplication::Minimize() {
    backend::os::MinimizeWindow(static_cast<SDL_Window*>(mOak->System_GetStateHwnd(OAK_HWND)));
}

void CApplication::OpenUrlFromFile(const std::string& path) {
    // Only a regular file is read: a pipe or device in its place is refused at once.
    std::FILE* in = backend::os::OpenRegularFileStream(backend::os::ResolvePath(path));
    if (!in) return;
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line += static_cast<char>(c);
    std::fclose(in);
    line = std::string(WithoutByteOrderMark(line));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // The file is data: whatever else it names is not opened.
    if (!IsWebAddress(line)) {
        CGameLog::Instance()->Warning("Not a web address, not opened: " + HtmlEscape(path));
        return;
    }
    backend::os::SpawnProgram({"xdg-open", line});
}

void CApplication::SetFactory(CFactoryBase* factory) { mFactory.reset(factory); }

boost::shared_ptr<CFactoryBase> CApplication::GetFactory() const { return mFactory; }

// ---- frames ----

bool CApplication::OnFrame(float dt) {
    if (mCursor && mCursor->mAnimation && mCursor->mAnimation->IsPlaying()) mCursor->mAnimation->Update(dt);
    if (mCursorOutsideWindow) UpdateCursorOutsideWindow();
    if (mModeSwitchPressed) {
        mModeSwitchPressed = false;
        mOak->System_ToggleFullscreen();
    }
    return false;
}

void CApplication::OnFrameInput() {
    TakeModeSwitchKeys();
    if (CConsole* console = CConsole::Existing()) console->TakeKeys();
}

void CApplication::TakeModeSwitchKeys() {
    // Alt+Enter switches the display mode and does nothing else: its Enter is no Enter for
    // a text field, a console line or a control whose key is Enter, so its press, its
    // character, its repeats and its release leave the frame before anyone reads them.
    // Alt counts as it was when Enter went down: the event says so, whatever is held now.
    // Either Alt key will do. AltGr (the right Alt on many layouts) types its characters
    // with other keys, which stay as they are; with Enter it types nothing.
    oakInputEvent event;
    for (int i = 0; mOak->Input_PeekEvent(i, &event);) {
        const bool enterKey = event.key == VK_RETURN && (event.type == INPUT_KEYDOWN || event.type == INPUT_KEYUP);
        const bool press = enterKey && event.type == INPUT_KEYDOWN && !(event.flags & OAKINP_REPEAT);
        // A press decides for its whole hold: Alt let go before Enter leaves its repeats
        // and its release the switch's all the same.
        if (press) mEnterHeldForModeSwitch = (event.flags & OAKINP_ALT) != 0;
        if (!enterKey || !mEnterHeldForModeSwitch) {
            ++i;
            continue;
        }
        mOak->Input_TakeEvent(i, &event);
        if (press) mModeSwitchPressed = true;
        if (event.type == INPUT_KEYUP) mEnterHeldForModeSwitch = false;
    }
}

bool CApplication::OnRender() {
    if (CRenderContext* context = CRenderContext::GetDefault()) context->NextFrame();
    if (mCursor && mDrawCustomCursor) mCursor->Draw(mCursorMode, mMouseX, mMouseY);
    return false;
}

// ---- focus ----

void CApplication::PauseMovies(bool resume) {
    if (!mEntityManager) return;
    // A movie's Stop or Go may touch the list; walk the entities as they were.
    const std::vector<PlinthFramework::CEntity*> entities = mEntityManager->GetUpdateList();
    for (PlinthFramework::CEntity* e : entities) {
        if (!PlinthFramework::IsMovieEntity(e)) continue;
        PlinthFramework::CEntity* parent = e->GetParent();
        if (!parent || parent->IsPaused()) continue;
        if (resume) e->Go();
        else e->Stop();
    }
}

bool CApplication::FocusLost() {
    mDrawCustomCursor = false;
    PauseMovies(false);
    if (mAudioManager) mAudioManager->PauseCurrentMusic();
    mDeviceLostAtFocusLoss = mOak->Gfx_CheckDeviceLost();
    return false;
}

bool CApplication::OnFocusGain() {
    mDrawCustomCursor = true;
    if (mSkipResolutionCheck) {
        mSkipResolutionCheck = false;
    } else if (!mDeviceLostAtFocusLoss && !mQuit) {
        ReadDesktopArea();
        if (CheckResolution()) {
            ApplyWindowPolicy();
            ApplyFullscreenPolicy();
        } else {
            Terminate();
            ShowMessageDirect(Text("ERRORS"), Text("RESOLUTION_NOT_SUPPORTED"));
        }
    }
    if (mAudioManager) mAudioManager->ResumeCurrentMusic();
    PauseMovies(true);
    return false;
}

bool CApplication::OnSessionUnlock() {
    mSkipResolutionCheck = true;
    return false;
}

// ---- cursor ----

void CApplication::RefreshCursor() { backend::os::RefreshCursor(); }

void CApplication::ApplyCursorMode(ECursorDisplayMode mode) {
    auto* core = static_cast<OAK_Impl*>(mOak);
    switch (mode) {
    case CURSOR_HIDDEN:
        mOak->System_SetStateBool(OAK_HIDEMOUSE, true);
        core->System_SetCursor(nullptr);
        break;
    case CURSOR_ANIMATED:
        mOak->System_SetStateBool(OAK_HIDEMOUSE, true);
        break;
    case CURSOR_SYSTEM_CUSTOM:
        mOak->System_SetStateBool(OAK_HIDEMOUSE, false);
        core->System_SetCursor(mCursor ? mCursor->mSystemCursor : nullptr);
        break;
    case CURSOR_SYSTEM_ARROW:
    case CURSOR_ARROW_WITH_ICON:
        mOak->System_SetStateBool(OAK_HIDEMOUSE, false);
        core->System_SetCursor(nullptr);
        break;
    default:
        break;
    }
}

void CApplication::SetCursorMode(ECursorDisplayMode mode) {
    if (mode == mCursorMode) return;
    mCursorMode = mode;
    ApplyCursorMode(mode);
    RefreshCursor();
}

void CApplication::SetCursor(const boost::shared_ptr<CCursor>& cursor) {
    if (cursor == mCursor) return;
    mCursor = cursor;
    auto* core = static_cast<OAK_Impl*>(mOak);
    if (mCursor && mCursor->mSystemCursor && mCursorMode == CURSOR_SYSTEM_CUSTOM)
        core->System_SetCursor(mCursor->mSystemCursor);
    else
        core->System_SetCursor(nullptr);
    RefreshCursor();
}

void CApplication::UpdateCursorOutsideWindow() {
    if (mOak->Input_IsMouseOver()) {
        if (mCursorIsOutside) {
            mCursorIsOutside = false;
            mCursorMode = mSavedCursorMode;
            ApplyCursorMode(mSavedCursorMode);
            RefreshCursor();
        }
        return;
    }
    if (!mCursorIsOutside) {
        mCursorIsOutside = true;
        mSavedCursorMode = mCursorMode;
        if (mSavedCursorMode != CURSOR_HIDDEN) {
            mCursorMode = CURSOR_HIDDEN;
            mOak->System_SetStateBool(OAK_HIDEMOUSE, true);
            static_cast<OAK_Impl*>(mOak)->System_SetCursor(nullptr);
            RefreshCursor();
        }
    }
    ShowArrowOutsideClient();
}

void CApplication::ShowArrowOutsideClient() {
    if (backend::os::PointerInClientArea(static_cast<SDL_Window*>(mOak->System_GetStateHwnd(OAK_HWND)))) return;
    mOak->System_SetStateBool(OAK_HIDEMOUSE, false);
    static_cast<OAK_Impl*>(mOak)->System_SetCursor(nullptr);
    if (mCursorMode != CURSOR_SYSTEM_ARROW) RefreshCursor();
}

}  // namespace Tarrock
