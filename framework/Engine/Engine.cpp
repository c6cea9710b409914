/*
 * Sets up and runs the game core. The constructor creates the core object and makes this engine
 * the one the free callbacks and save-folder hooks reach through gEngine. SetupOak registers those
 * callbacks and passes the file, window and screen settings. Init opens the audio device, the log,
 * the resource pack, the resource manager and the entity manager; Run starts the core's loop,
 * which calls FrameFunc and RenderFunc. The destructor deletes the entities, the audio manager and
 * the resources, then shuts the core down, logging the live counts on the way.
 */
#include "framework/Engine/Engine.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/audio/audio.h"
#include "backend/os/message_box.h"
#include "backend/os/paths.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Entity/EntityManager.h"
#include "framework/Entity/Entity.h"
#include "platform/helpers/oakSprite.h"
#include "platform/log/GameLog.h"
#include "platform/resource/oakResourceManager.h"
#include "platform/utils/TextUtils.h"

namespace {
// Set by the constructor and cleared only by that engine's destructor. Each callback below gives a
// fixed answer when it is null.
PlinthFramework::CEngine* gEngine = nullptr;

bool GfxRestoreCallback() { return gEngine ? gEngine->OnGfxRestore() : true; }
bool FocusLostCallback() { return gEngine ? gEngine->FocusLost() : false; }
bool FocusGainCallback() { return gEngine ? gEngine->OnFocusGain() : false; }
bool ExitCallback() { return gEngine ? gEngine->OnExit() : true; }
bool SessionLockCallback() { return gEngine ? gEngine->OnSessionLock() : true; }
bool SessionUnlockCallback() { return gEngine ? gEngine->OnSessionUnlock() : true; }
}  // namespace

PlinthFramework::CEngine* GetEngine() { return gEngine; }

// Keeps the low byte of each UTF-16 unit, one char per unit, so the result has the input's length.
// Used for the title and version log lines.
std::string NarrowText(const std::u16string& text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i] & 0xFF);
    return out;
}

namespace PlinthFramework {

CEngine::CEngine() {
    mOak = oakCreate(OAK_VERSION);
    // From here the static thunks, callbacks and hooks reach this engine.
    gEngine = this;
    // A log row written before Init goes to the save folder's log.
    CGameLog::SetSaveFolderHook([]() { return gEngine ? gEngine->GetSaveFolder() : std::string(); });
    // What the program writes into its save folder it names exactly.
    backend::os::SetSaveFolderHook([]() { return gEngine ? gEngine->GetSaveFolder() : std::string(); });
}

CEngine::~CEngine() {
    // The entity manager goes first, then the audio manager and the resources; the core is
    // released last.
    if (mEntityManager) {
        delete mEntityManager;
        mEntityManager = nullptr;
    }
    int live = CCountBase::GetCount();
    if (mOak) mOak->System_Log("----HINT: EntityManager is destroyed (%d).", live);
    CGameLog::Instance()->Info("EntityManager is destroyed: " + std::to_string(live));

    if (mAudioManager) {
        delete mAudioManager;
        mAudioManager = nullptr;
    }
    // Tracks not yet destroyed, counted by CTrack's constructor and destructor, read after the
    // audio manager is deleted.
    int tracks = CTrack::GetLiveCount();
    if (mOak) mOak->System_Log("----HINT: AudioManager is destroyed (%d).", tracks);
    CGameLog::Instance()->Info("AudioManager is destroyed: " + std::to_string(tracks));

    if (mResourceManager) {
        mResourceManager->PurgeAll();
        delete mResourceManager;
        mResourceManager = nullptr;
        if (mOak) mOak->System_Log("----HINT: ResourceManager is destroyed.");
        CGameLog::Instance()->Info("ResourceManager is destroyed.");
    }

    if (mOak) {
        mOak->System_Shutdown();
        mOak->System_Log("----HINT: OAK is destroyed.");
    }
    CGameLog::Instance()->Info("OAK is destroyed.");
    if (mOak) mOak->Release();
    mOak = nullptr;
    // Cleared only while it still names this engine, so deleting an older engine leaves a newer
    // one reachable.
    if (gEngine == this) gEngine = nullptr;
}

// The core takes plain functions, so these forward to gEngine. FrameFunc returns mQuit, and with
// no engine the thunk returns true.
bool CEngine::FrameFuncThunk() { return gEngine ? gEngine->FrameFunc() : true; }
bool CEngine::RenderFuncThunk() { return gEngine ? gEngine->RenderFunc() : false; }

void CEngine::SetupOak() {
    mOak->System_SetStateFunc(OAK_FRAMEFUNC, &CEngine::FrameFuncThunk);
    mOak->System_SetStateFunc(OAK_RENDERFUNC, &CEngine::RenderFuncThunk);
    mOak->System_SetStateFunc(OAK_GFXRESTOREFUNC, &GfxRestoreCallback);
    mOak->System_SetStateFunc(OAK_FOCUSLOSTFUNC, &FocusLostCallback);
    mOak->System_SetStateFunc(OAK_FOCUSGAINFUNC, &FocusGainCallback);
    mOak->System_SetStateFunc(OAK_EXITFUNC, &ExitCallback);
    mOak->System_SetStateFunc(OAK_SESSIONLOCKFUNC, &SessionLockCallback);
    mOak->System_SetStateFunc(OAK_SESSIONUNLOCKFUNC, &SessionUnlockCallback);

    // Plain concatenation, so mSaveFolder must end with a path separator.
    std::string iniPath = mSaveFolder + mIniFile;
    std::string logPath = mSaveFolder + mLogFile;

    // Seed the save folder's ini from the working directory once; an existing copy is kept.
    std::error_code ec;
    // copy_options::none fails when the target exists and leaves it untouched. The error_code
    // overload reports that, or a missing source, without throwing.
    std::filesystem::copy_file(mIniFile, iniPath, std::filesystem::copy_options::none, ec);

    // Set before the Ini_GetInt reads below.
    mOak->System_SetStateString(OAK_INIFILE, iniPath.c_str());
    mOak->System_SetStateString(OAK_LOGFILE, logPath.c_str());
    if (!mIconFile.empty()) mOak->System_SetStateString(OAK_ICON, mIconFile.c_str());
    mOak->System_SetStateString(OAK_TITLE, mTitle.c_str());

    mOak->System_SetStateInt(OAK_SCREENWIDTH, static_cast<int>(mScreenWidth));
    mOak->System_SetStateInt(OAK_SCREENHEIGHT, static_cast<int>(mScreenHeight));
    mOak->System_SetStateInt(OAK_WIDEWIDTH, static_cast<int>(mDeviceWidth));
    mOak->System_SetStateInt(OAK_WIDEHEIGHT, static_cast<int>(mDeviceHeight));
    mOak->System_SetStateInt(OAK_MINVISIBLEWIDTH, static_cast<int>(mMinVisibleWidth));
    mOak->System_SetStateInt(OAK_MINVISIBLEHEIGHT, static_cast<int>(mMinVisibleHeight));

    // Each setting defaults to 0: full screen, no widescreen, and OAK_HIDEMOUSE on, because
    // SysCursor 0 hides the system cursor.
    mOak->System_SetStateBool(OAK_WINDOWED, mOak->Ini_GetInt("SYSTEM", "Windowed", 0) != 0);
    mOak->System_SetStateBool(OAK_WIDESCREEN, mOak->Ini_GetInt("SYSTEM", "Widescreen", 0) != 0);
    mOak->System_SetStateBool(OAK_HIDEMOUSE, mOak->Ini_GetInt("SYSTEM", "SysCursor", 0) == 0);

    mOak->System_SetStateInt(OAK_FPS, static_cast<int>(mFps));
    // The core's own sound stays off; audio goes through AudioManager and the device opened in
    // Init.
    mOak->System_SetStateBool(OAK_USESOUND, false);
    mOak->System_SetStateBool(OAK_ZBUFFER, true);
}

bool CEngine::Init() {
    // The manager exists even without a device, so later code tests only mAudioManager. A failed
    // open fills soundError for the log.
    mAudioManager = new AudioManager();
    std::string soundError;
    if (backend::audio::AudioDevicePtr device = backend::audio::OpenDevice(nullptr, "global=false", &soundError)) {
        mAudioManager->SetDevice(device);
    } else {
        static const char kCaption[] = "Warning";
        static const char kText[] = "Sound Card not detected. The game will continue without audio.";
        // One line for the user; the sound library's own reasons go to the log.
        std::fputs("no sound device: running silent\n", stderr);
        std::fflush(stderr);
        mOak->System_Log("No sound device: %s", soundError.c_str());
        // No desktop to show the box on: the text goes to the core's log and start-up goes on.
        if (!backend::os::ShowWarningBox(kCaption, kText)) mOak->System_Log("%s: %s", kCaption, kText);
    }

    CGameLog* log = CGameLog::Instance();
    // The run's first rows name the graphics adapter, which takes a GL context to ask;
    // the core asks it on a thread of its own once its window stands. The file is
    // written when Init returns, with the rows of the meantime in their order.
    log->SetFileLater(mSaveFolder + "Log.html");
    // Its destructor opens the log on every return from Init, the failure returns included.
    struct OpenOnReturn {
        CGameLog* log;
        ~OpenOnReturn() { log->Open(); }
    } openOnReturn{log};

    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is kept for it. A result of -1 means failure, and
    // errno says why.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n >= 0) {
        exe[n] = 0;
        log->Info("Executable file path: " + HtmlEscape(exe));
    } else {
        log->Info("Executable file path: Error GetModuleFileName(). GetLastError() returns " +
                  std::to_string(errno));
    }
    std::string title = NarrowText(mTitle), version = NarrowText(mVersion);
    log->Info("Production name: " + HtmlEscape(title) + " ( version: " + HtmlEscape(version) + " )");
    mOak->System_Log("Production name: %s ( version: %s )", title.c_str(), version.c_str());

    // When the core fails to start, Init returns at once; the audio manager already made is left
    // for the destructor.
    if (!mOak->System_Initiate()) {
        mOak->System_Log("ERORR: Error OAK creating.");
        log->Error("Error OAK creating.");
        return false;
    }
    mOak->System_Log("----HINT: OAK is created.");
    log->Info("OAK is created.");

    if (mAudioManager) {
        mOak->System_Log("----HINT: AudioManager is created.");
        log->Info("AudioManager is created.");
        // The ini volumes are read only with a device. The defaults 1.0 and 0.8 equal the
        // manager's own.
        if (mAudioManager->GetDevice()) {
            mAudioManager->SetSoundVolume(mOak->Ini_GetFloat("SYSTEM", "SoundVolume", 1.0f));
            mAudioManager->SetMusicVolume(mOak->Ini_GetFloat("SYSTEM", "MusicVolume", 0.8f));
            mOak->System_Log("----HINT: Audio device is created.");
            log->Info("Audio device is created.");
        } else {
            mOak->System_Log("-WARNING: Audio device is NOT created.");
            log->Warning("Audio device is NOT created.");
        }
    }

    // An empty pack name means no pack. A pack that fails to attach ends Init with false.
    if (!mPackName.empty()) {
        if (!mOak->Resource_AttachPack(mPackName.c_str(), mPackPassword.c_str())) {
            mOak->System_Log("ERORR: Error ResPack attaching.");
            log->Error("Error ResPack attaching.");
            // The program stops here: the user hears why, not only the logs.
            backend::os::ReportStartupFailure(Tarrock::WideToUtf8(mTitle), "cannot attach the resource pack \"" + mPackName +
                                                                      "\": it is missing, unreadable, no zip archive or too large; app.log says which");
            return false;
        }
    }

    if (!mResourceScript.empty()) {
        mResourceManager = new oakResourceManager(mResourceScript.c_str());
        mOak->System_Log("----HINT: ResourceManager is created. Resource file: %s", mResourceScript.c_str());
        log->Info("ResourceManager is created. Resource file: " + HtmlEscape(mResourceScript));
        std::vector<oakResourceManager::NotLoaded> notLoaded;
        // A failed init group is logged resource by resource, but Init goes on.
        if (mResourceManager->PrecacheInitGroup(&notLoaded)) {
            mOak->System_Log("----HINT: Init resource group is loaded.");
            log->Info("Init resource group is loaded.");
        } else {
            // Which of many resources failed, so that an author need not search for it.
            for (const oakResourceManager::NotLoaded& res : notLoaded) {
                // tried tells a resource that failed apart from one skipped after an earlier
                // failure.
                const std::string line = "Init resource " + res.name + " (" + oakResourceManager::KindName(res.kind) +
                                         (res.tried ? ") did not load." : ") was not loaded, as one before it did not load.");
                mOak->System_Log("-WARNING: %s", line.c_str());
                log->Warning(HtmlEscape(line));
            }
            mOak->System_Log("-WARNING: Init resource group is NOT loaded.");
            log->Warning("Init resource group is NOT loaded.");
        }
    } else {
        mOak->System_Log("-WARNING: Resource file is not used.");
        log->Warning("Resource file is not used.");
    }

    // Created last, so it exists only when Init returns true.
    mEntityManager = new EntityManager();
    mOak->System_Log("----HINT: EntityManager is created.");
    log->Info("EntityManager is created.");
    return true;
}

void CEngine::Run() {
    if (!mOak) return;
    mOak->Random_Seed(0);
    // Enters the core's loop, which calls the thunks registered in SetupOak.
    mOak->System_Start();
}

bool CEngine::FrameFunc() {
    // dt is the core's frame time times mTimeScale, e.g. 0.016 × 0.5 = 0.008. A scale of 0 freezes
    // entity updates, audio fades and OnFrame.
    float dt = mOak->Timer_GetDelta() * mTimeScale;
    mOak->Input_GetMousePos(&mMouseX, &mMouseY);
    OnFrameInput();
    // Entities update before the audio manager, then OnFrame. mQuit goes back to the core.
    if (mEntityManager) mEntityManager->Update(dt);
    if (mAudioManager) mAudioManager->Update(dt);
    OnFrame(dt);
    return mQuit;
}

bool CEngine::RenderFunc() {
    // A failed BeginScene skips the frame. Both paths return false.
    if (!mOak->Gfx_BeginScene(0)) return false;
    mOak->Gfx_Clear(0xFF000000);
    if (mEntityManager) mEntityManager->Render();
    OnRender();
    // The engine's own cursor, only where it replaces a hidden system cursor.
    if (mOak->System_GetStateBool(OAK_HIDEMOUSE) && mOak->Input_IsMouseOver() && mDrawCursor && mResourceManager) {
        // A sprite name the resource manager does not find draws nothing.
        if (oakSprite* cursor = mResourceManager->GetSprite(mCursorSprite.c_str())) cursor->Render(mMouseX, mMouseY);
    }
    mOak->Gfx_EndScene();
    return false;
}

void CEngine::DrawRectFrame(float x, float y, float w, float h, int thickness, std::uint32_t color) {
    // Draws thickness rectangles centred on (x, y), each one pixel further out. Width 10 and
    // thickness 2 give widths 10 and 12.
    for (int i = 0; i < thickness; ++i) {
        float left = x - w / 2 - i, right = x + w / 2 + i, top = y - h / 2 - i, bottom = y + h / 2 + i;
        mOak->Gfx_RenderLine(left - 1, top, right, top, color, 0.5f);
        mOak->Gfx_RenderLine(left, bottom, right, bottom, color, 0.5f);
        mOak->Gfx_RenderLine(left, top, left, bottom, color, 0.5f);
        mOak->Gfx_RenderLine(right, top, right, bottom, color, 0.5f);
    }
}

}  // namespace PlinthFramework
