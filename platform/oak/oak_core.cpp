// The core's single instance, its states and its small system operations.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "backend/gfx/device.h"
#include "backend/os/files.h"
#include "backend/os/spawn.h"
#include "backend/os/window.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"

namespace {
// Keeps one shared OAK_Impl for the whole process: oakCreate makes it on first use and counts each
// hand-out, and Release deletes it when the count returns to zero, after shutting the system down
// if a window exists and removing every resource pack. The state setters route each named state to
// a field. Settings that touch the device, window or sound are applied at once when that part
// exists, while sizes and the sample rate are accepted only before it exists. The getters mirror
// the setters and answer false, zero or null for states they do not handle. Errors go through
// _PostError, which logs them and keeps the latest for System_GetErrorMessage.
OAK_Impl* gInstance = nullptr;
// Counts oakCreate calls not yet matched by Release. AdoptInstance sets it to zero, so an adopted
// core is deleted by Release only after at least one oakCreate has added a reference.
int gRefCount = 0;

// Returns the folder of the running executable, read through the /proc/self/exe link, always
// ending in a slash: "/opt/game/run" gives "/opt/game/". When the link cannot be read, the current
// working directory is used instead.
std::string ProgramFolder() {
    char buf[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for the one set below; a result of
    // -1 or 0 takes the fallback.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string path;
    if (n > 0) {
        buf[n] = 0;
        path = std::filesystem::path(buf).parent_path().string();
    } else {
        path = std::filesystem::current_path().string();
    }
    // Callers can append a file name directly; an empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}
}  // namespace

// A caller built for another OAK_VERSION gets null and adds no reference. Every successful call
// adds one reference, whether it created the instance or returned the existing one, so each needs
// its own Release.
OAK* oakCreate(int ver) {
    if (ver != OAK_VERSION) return nullptr;
    if (!gInstance) gInstance = new OAK_Impl();
    ++gRefCount;
    return gInstance;
}

// Null before the first oakCreate and again after the last Release.
OAK_Impl* OAK_Impl::Instance() { return gInstance; }

// Installs a core made elsewhere, but only when no instance exists and core is non-null; the
// reference count starts again from zero.
bool OAK_Impl::AdoptInstance(OAK_Impl* core) {
    if (gInstance || !core) return false;
    gInstance = core;
    gRefCount = 0;
    return true;
}
int OAK_Impl::RefCount() { return gRefCount; }

// Calls past the count are ignored. On the last one the system is shut down while the window still
// exists, the packs are removed, and only then is gInstance deleted and cleared.
void OAK_Impl::Release() {
    if (gRefCount <= 0) return;
    if (--gRefCount == 0) {
        if (window) System_Shutdown();
        Resource_RemoveAllPacks();
        delete gInstance;
        gInstance = nullptr;
    }
}

// Records the program folder as the application path and starts from the windowed present set.
// With no device yet, the stencil flag is only stored, and the stencil-mode call changes nothing,
// since that setter acts only once a device exists.
OAK_Impl::OAK_Impl() {
    szAppPath = ProgramFolder();
    d3dpp = &d3dppW;
    System_SetStateBool(OAK_STENCIL, false);
    System_SetStateInt(OAK_STENCILMODE, 0);
}

OAK_Impl::~OAK_Impl() = default;

// The text reaches the log before szError is replaced, and the replacement happens under logMutex.
void OAK_Impl::_PostError(const std::string& error) {
    _LogLine(error);
    // The texture loader's thread reports its failures here too.
    std::lock_guard<std::mutex> lock(logMutex);
    szError = error;
}

const char* OAK_Impl::System_GetErrorMessage() { return szError.c_str(); }

bool OAK_Impl::System_IsActive() { return bActive; }

// A null or empty text starts nothing and returns false; otherwise the result is whether
// RunProgram succeeded.
bool OAK_Impl::System_Launch(const char* url) {
    if (!url || !*url) return false;
    // The text goes to the desktop's opener as one argument: it is never parsed by a shell.
    return backend::os::RunProgram({"xdg-open", url});
}

// ---- states ----

void OAK_Impl::System_SetStateBool(oakBoolState state, bool value) {
    switch (state) {
    case OAK_WINDOWED: {
        // Before the device exists the value is only stored, parent window or not.
        if (!pD3DDevice) {
            bWindowed = value;
            break;
        }
        // Nothing changes while a scene is open, while the window lives inside a parent window, or
        // when the value is already current.
        if (bSceneOpen || hwndParent || value == bWindowed) break;
        if (!System_IsModeAvailable(value, bWidescreen)) {
            // Entering full screen takes the other kind of full screen when the one asked
            // for has no display mode, as the device's creation does: a display without a
            // mode of the logical size still has the wide one.
            if (value || !System_IsModeAvailable(false, !bWidescreen)) break;
            bWidescreen = !bWidescreen;
        }
        // The window comes back where it was when it left.
        if (bWindowed && window) {
            int x = 0, y = 0;
            window->GetPosition(&x, &y);
            // The window keeps its width and height while its corner moves to (x, y): left 100 and
            // right 900 at x 50 give left 50 and right 850.
            d3dppW.window.right = x + (d3dppW.window.right - d3dppW.window.left);
            d3dppW.window.bottom = y + (d3dppW.window.bottom - d3dppW.window.top);
            d3dppW.window.left = x;
            d3dppW.window.top = y;
        }
        // previous is what a failed switch goes back to; the retry finds bWindowed already
        // changed, so it does not stop at the equality test.
        bool previous = bWindowed;
        bWindowed = value;
        // A failed restore marks that mode unavailable, so going back cannot loop.
        if (!_GfxApplyDisplayMode()) System_SetStateBool(OAK_WINDOWED, previous);
        break;
    }
    case OAK_ZBUFFER:
        bZBuffer = value;
        if (pD3DDevice) _GfxApplyZEnable();
        break;
    case OAK_TEXTUREFILTER:
        bTextureFilter = value;
        if (pD3DDevice) _GfxApplyFilter();
        break;
    case OAK_USESOUND:
        // Sound starts or stops only on a real change and only once a window exists; before that
        // the flag is just stored for later.
        if (bUseSound != value) {
            bUseSound = value;
            if (window) {
                if (bUseSound) _SoundInit();
                else _SoundDone();
            }
        }
        break;
    case OAK_DONTSUSPEND:
        bDontSuspend = value;
        break;
    case OAK_HIDEMOUSE:
        bHideMouse = value;
        break;
    case OAK_WIDESCREEN:
        // In full screen with a device, a change applies only when a mode of the asked kind
        // exists, and a failed switch is undone the same way as for OAK_WINDOWED.
        if (pD3DDevice && !bWindowed) {
            if (value == bWidescreen || !System_IsModeAvailable(false, value)) break;
            bool previous = bWidescreen;
            bWidescreen = value;
            if (!_GfxApplyDisplayMode()) System_SetStateBool(OAK_WIDESCREEN, previous);
            break;
        }
        // In a window it takes effect when full screen is entered.
        bWidescreen = value;
        break;
    case OAK_TEXTURECLAMP:
        bTextureClamp = value;
        if (pD3DDevice) _GfxApplyClamp();
        break;
    case OAK_FRAMELIMITER:
        bFrameLimiter = value;
        // Turning the limiter off also sets nLimiterDelay back to 0.
        if (!value) nLimiterDelay = 0;
        break;
    case OAK_STENCIL:
        bStencil = value;
        if (pD3DDevice) _GfxApplyStencilEnable();
        break;
    default:
        break;
    }
}

void OAK_Impl::System_SetStateFunc(oakFuncState state, oakCallback value) {
    switch (state) {
    case OAK_FRAMEFUNC: procFrameFunc = value; break;
    case OAK_RENDERFUNC: procRenderFunc = value; break;
    case OAK_FOCUSLOSTFUNC: procFocusLostFunc = value; break;
    case OAK_FOCUSGAINFUNC: procFocusGainFunc = value; break;
    case OAK_GFXRESTOREFUNC: procGfxRestoreFunc = value; break;
    case OAK_EXITFUNC: procExitFunc = value; break;
    case OAK_MODESWITCHEDFUNC: procModeSwitchedFunc = value; break;
    case OAK_CANSWITCHMODEFUNC: procCanSwitchModeFunc = value; break;
    case OAK_SESSIONLOCKFUNC: procSessionLockFunc = value; break;
    case OAK_SESSIONUNLOCKFUNC: procSessionUnlockFunc = value; break;
    default: break;
    }
}

void OAK_Impl::System_SetStateHwnd(oakHwndState state, oakHwnd value) {
    // A parent window can only be given before the window exists; later calls are ignored.
    if (state == OAK_HWNDPARENT && !window) hwndParent = value;
}

void OAK_Impl::System_SetStateInt(oakIntState state, int value) {
    switch (state) {
    case OAK_SCREENWIDTH:
        // Sizes, depth and the visible minimums are read when the device is created, so they are
        // accepted only before it exists and ignored afterwards.
        if (!pD3DDevice) nScreenWidth = value;
        break;
    case OAK_SCREENHEIGHT:
        if (!pD3DDevice) nScreenHeight = value;
        break;
    case OAK_SCREENBPP:
        if (!pD3DDevice) nScreenBPP = value;
        break;
    case OAK_SAMPLERATE:
        // The sample rate can change only while sound has not started, that is while hBass is
        // unset.
        if (!hBass) nSampleRate = value;
        break;
    case OAK_FXVOLUME:
        nFXVolume = value;
        // Volumes are always stored, and pushed to the running sound at once when there is one.
        if (hBass) _SoundApplyVolumes();
        break;
    case OAK_MUSVOLUME:
        nMusVolume = value;
        if (hBass) _SoundApplyVolumes();
        break;
    case OAK_STREAMVOLUME:
        nStreamVolume = value;
        if (hBass) _SoundApplyVolumes();
        break;
    case OAK_FPS: {
        // The frame rate cannot change while a scene is open.
        if (bSceneOpen) break;
        int old = nOakFPS;
        nOakFPS = value;
        // The device is restored only when the value moves between negative and non-negative.
        if (pD3DDevice && ((old < 0) != (value < 0))) _GfxApplyVSync(value == OAK_FPS_VSYNC);
        // Whole milliseconds per frame, truncated: 60 gives 16, and 0 or any negative value gives
        // 0.
        nFixedDelta = value > 0 ? static_cast<unsigned>(1000.0 / value) : 0;
        break;
    }
    case OAK_WIDEWIDTH:
        if (!pD3DDevice) nWideWidth = value;
        break;
    case OAK_WIDEHEIGHT:
        if (!pD3DDevice) nWideHeight = value;
        break;
    case OAK_MINVISIBLEWIDTH:
        if (!pD3DDevice) nMinVisibleWidth = value;
        break;
    case OAK_MINVISIBLEHEIGHT:
        if (!pD3DDevice) nMinVisibleHeight = value;
        break;
    case OAK_STENCILMODE:
        if (pD3DDevice && value != nStencilMode) {
            nStencilMode = value;
            _GfxApplyStencilMode();
        }
        break;
    default:
        break;
    }
}

void OAK_Impl::System_SetStateString(oakStringState state, const char* value) {
    switch (state) {
    case OAK_ICON:
        // A null icon is stored as empty text, which System_GetStateString reports as null.
        szIcon = value ? value : "";
        if (window) _ApplyIcon();
        break;
    case OAK_TITLE:
        // The title is wide text: see the char16_t overload.
        break;
    case OAK_INIFILE:
        // The name is made into a path by Resource_MakePath; null clears it.
        if (value) szIniFile = Resource_MakePath(value);
        else szIniFile.clear();
        break;
    case OAK_LOGFILE: {
        // A new file starts the run's count afresh.
        std::lock_guard<std::mutex> lock(logMutex);
        logBytes = 0;
        logFull = false;
        logLastLine.clear();
        logRepeats = 0;
        logNotKeptSaid = false;
        if (value) {
            szLogFile = Resource_MakePath(value);
            // A pipe or device in the file's place is no log: refused at once, never waited on.
            const int fd = backend::os::OpenRegularFileForWriting(szLogFile, O_WRONLY | O_CREAT | O_TRUNC);
            // On failure the errno of the open goes to SayLogNotKept and the name is cleared, so
            // System_GetStateString reports no log file. A successful trial open empties an
            // existing file, and its descriptor is closed at once.
            if (fd < 0) {
                SayLogNotKept(szLogFile, errno, &logNotKeptSaid);
                szLogFile.clear();
            } else {
                ::close(fd);
            }
        } else {
            szLogFile.clear();
        }
        break;
    }
    default:
        break;
    }
}

void OAK_Impl::System_SetStateString(oakStringState state, const char16_t* value) {
    // Only the title is wide text; other states are ignored here. Null becomes an empty title, and
    // a live window receives it as UTF-8.
    if (state != OAK_TITLE) return;
    szWinTitle = value ? value : u"";
    if (window) window->SetTitle(_TitleUtf8());
}

bool OAK_Impl::System_GetStateBool(oakBoolState state) {
    switch (state) {
    case OAK_WINDOWED: return bWindowed;
    case OAK_ZBUFFER: return bZBuffer;
    case OAK_TEXTUREFILTER: return bTextureFilter;
    case OAK_USESOUND: return bUseSound;
    case OAK_DONTSUSPEND: return bDontSuspend;
    case OAK_HIDEMOUSE: return bHideMouse;
    case OAK_WIDESCREEN: return bWidescreen;
    case OAK_TEXTURECLAMP: return bTextureClamp;
    case OAK_FRAMELIMITER: return bFrameLimiter;
    case OAK_STENCIL: return bStencil;
    default: return false;
    }
}

oakCallback OAK_Impl::System_GetStateFunc(oakFuncState state) {
    switch (state) {
    case OAK_FRAMEFUNC: return procFrameFunc;
    case OAK_RENDERFUNC: return procRenderFunc;
    case OAK_FOCUSLOSTFUNC: return procFocusLostFunc;
    case OAK_FOCUSGAINFUNC: return procFocusGainFunc;
    case OAK_EXITFUNC: return procExitFunc;
    case OAK_GFXRESTOREFUNC: return procGfxRestoreFunc;
    case OAK_MODESWITCHEDFUNC: return procModeSwitchedFunc;
    case OAK_CANSWITCHMODEFUNC: return procCanSwitchModeFunc;
    case OAK_SESSIONLOCKFUNC: return procSessionLockFunc;
    case OAK_SESSIONUNLOCKFUNC: return procSessionUnlockFunc;
    default: return nullptr;
    }
}

oakHwnd OAK_Impl::System_GetStateHwnd(oakHwndState state) {
    switch (state) {
    // Null while no window exists.
    case OAK_HWND: return window ? static_cast<oakHwnd>(window->Handle()) : nullptr;
    case OAK_HWNDPARENT: return hwndParent;
    default: return nullptr;
    }
}

int OAK_Impl::System_GetStateInt(oakIntState state) {
    switch (state) {
    case OAK_SCREENWIDTH: return nScreenWidth;
    case OAK_SCREENHEIGHT: return nScreenHeight;
    case OAK_SCREENBPP: return nScreenBPP;
    case OAK_SAMPLERATE: return nSampleRate;
    case OAK_FXVOLUME: return nFXVolume;
    case OAK_MUSVOLUME: return nMusVolume;
    case OAK_STREAMVOLUME: return nStreamVolume;
    case OAK_FPS: return nOakFPS;
    case OAK_POWERSTATUS: return nPowerStatus;
    case OAK_WIDEWIDTH: return nWideWidth;
    case OAK_WIDEHEIGHT: return nWideHeight;
    case OAK_MINVISIBLEWIDTH: return nMinVisibleWidth;
    case OAK_MINVISIBLEHEIGHT: return nMinVisibleHeight;
    case OAK_STENCILMODE: return nStencilMode;
    default: return 0;
    }
}

const char* OAK_Impl::System_GetStateString(oakStringState state) {
    switch (state) {
    // Empty texts are reported as null, so a cleared name and a never-set one look alike.
    case OAK_ICON: return szIcon.empty() ? nullptr : szIcon.c_str();
    case OAK_INIFILE: return szIniFile.empty() ? nullptr : szIniFile.c_str();
    case OAK_LOGFILE: return szLogFile.empty() ? nullptr : szLogFile.c_str();
    default: return nullptr;
    }
}

const char16_t* OAK_Impl::System_GetStateWString(oakStringState state) {
    // The title is never null: an unset title is empty text.
    return state == OAK_TITLE ? szWinTitle.c_str() : nullptr;
}
