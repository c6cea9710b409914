// The core's life between System_Initiate and System_Shutdown: the window, the
// frame loop with its timing gate, the window procedure and the text log.
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "backend/os/time_source.h"
#include "backend/gfx/device.h"
#include "backend/os/files.h"
#include "backend/os/heap.h"
#include "backend/os/kept_blocks.h"
#include "backend/os/message_box.h"
#include "backend/os/system_info.h"
#include "backend/os/window.h"
#include "backend/video/video.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/utils/TextUtils.h"

namespace {

constexpr std::uint32_t kStyleWindowed = 0x90CA0000;
constexpr std::uint32_t kStyleFullscreen = 0x90000000;
constexpr std::uint32_t kStyleChild = 0x50000000;

constexpr int VK_F4 = 0x73;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;

std::uint32_t Now() { return backend::os::Time().NowMs(); }

void KernelVersion(long* major, long* minor, long* build) {
    *major = *minor = *build = 0;
    struct utsname u;
    if (uname(&u) == 0) std::sscanf(u.release, "%ld.%ld.%ld", major, minor, build);
}

void MemoryKb(long* totalKb, long* availKb) {
    *totalKb = *availKb = 0;
    struct sysinfo si;
    if (sysinfo(&si) == 0) {
        *totalKb = static_cast<long>(static_cast<unsigned long long>(si.totalram) * si.mem_unit / 1024);
        *availKb = static_cast<long>(static_cast<unsigned long long>(si.freeram) * si.mem_unit / 1024);
    }
    // The kernel's own estimate of what is available counts reclaimable caches too.
    std::ifstream mi("/proc/meminfo");
    std::string key;
    long value = 0;
    std::string unit;
    while (mi >> key >> value >> unit) {
        if (key == "MemAvailable:") {
            *availKb = value;
            break;
        }
    }
}

}  // namespace

unsigned oakFrameLimiter::NextDelay(unsigned workMs, unsigned fixedMs) {
    float m = mSmoothed;
    float d = static_cast<float>(workMs);
    float rate;
    if (m * 1.1f < d && m > 15.0f) rate = 0.4f;
    else if (m > d && m * 0.75f < d) rate = 0.001f;
    else rate = 0.05f;
    m = m + rate * (d - m);
    mSmoothed = m;
    int g = static_cast<int>(m);
    if (g != 0) g = static_cast<int>(g / (1.0 - (1000 % g) / 1000.0));
    return g > static_cast<int>(fixedMs) ? static_cast<unsigned>(g) - fixedMs : 0;
}

std::string OAK_Impl::_TitleUtf8() const { return Tarrock::WideToUtf8(szWinTitle); }

namespace {
// While a line repeats, a line saying how many times it came is written this often.
constexpr std::uint64_t kLogRepeatsPerCount = 10000;

std::string RepeatLine(std::uint64_t repeats) {
    return "(the line above came " + std::to_string(repeats) + " more time" + (repeats == 1 ? "" : "s") + ")";
}
}  // namespace

void OAK_Impl::_SetLogLimit(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(logMutex);
    logLimit = bytes;
}

void OAK_Impl::_LogLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (szLogFile.empty() || logFull) return;
    std::string text;
    std::size_t counted = 0;  // the count of the line before, ahead of the new line in text
    if (line == logLastLine && !logLastLine.empty()) {
        if (++logRepeats < kLogRepeatsPerCount) return;
        text = RepeatLine(logRepeats) + "\n";
        logRepeats = 0;
    } else {
        if (logRepeats > 0) text = RepeatLine(logRepeats) + "\n";
        counted = text.size();
        logRepeats = 0;
        logLastLine = line;
        text += line + "\n";
    }
    if (logBytes + text.size() > logLimit) {
        logFull = true;
        counted = 0;
        text = "The log of this run reached its limit of " + std::to_string(logLimit) +
               " bytes: later lines are left out.\n";
    }
    // Opened for each line: a pipe or device put in the file's place meanwhile is refused.
    int fd = backend::os::OpenRegularFileForWriting(szLogFile, O_WRONLY | O_CREAT);
    if (fd < 0) {
        SayLogNotKept(szLogFile, errno, &logNotKeptSaid);
        return;
    }
    // Written straight to the file, unbuffered, behind the last whole line: a failure
    // shows at the write that met it, and what it left can be cut off again.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        return;
    }
    std::size_t written = 0;
    int error = backend::os::WriteAllAt(fd, end, text, &written);
    if (error == 0) {
        if (::close(fd) == 0 || errno == EINTR) {
            logBytes += text.size();
            return;
        }
        // A network file system may say only now that the bytes did not reach the file.
        error = errno;
        written = 0;
        fd = backend::os::OpenRegularFileForWriting(szLogFile, O_WRONLY);
    }
    // A full disk: the run's lines end with the last whole one (a count that went in whole
    // ahead of the new line stays), and the line saying why follows when there is room.
    logFull = true;
    SayLogNotKept(szLogFile, error, &logNotKeptSaid);
    if (fd < 0) return;
    const std::size_t whole = (counted > 0 && written >= counted) ? counted : 0;
    backend::os::EndFileAt(fd, end + static_cast<off_t>(whole),
                           {"The log of this run stops here: writing to its file failed (" +
                            std::error_code(error, std::generic_category()).message() +
                            "): later lines are left out.\n"});
    ::close(fd);
}

void OAK_Impl::System_Log(const char* format, ...) {
    if (szLogFile.empty() || !format) return;
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, ap2);
        text.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    _LogLine(text);
}

void OAK_Impl::_ReportStartupFailure(const std::string& cause) {
    _LogLine(cause);
    // The HTML log only once the engine opened it; a bare core writes no file of its own.
    CGameLog* log = CGameLog::Instance();
    if (!log->GetPath().empty()) log->Error(HtmlEscape(cause));
    backend::os::ReportStartupFailure(_TitleUtf8(), cause);
}

bool OAK_Impl::System_Initiate() {
    std::time_t tt = std::time(nullptr);
    std::tm lt;
    localtime_r(&tt, &lt);
    long major, minor, build, totalKb, availKb;
    KernelVersion(&major, &minor, &build);
    MemoryKb(&totalKb, &availKb);

    System_Log("OAK Started..\n");
    System_Log("OAK version: %X.%X", OAK_VERSION >> 8, OAK_VERSION & 0xFF);
    System_Log("Date: %02d.%02d.%d, %02d:%02d:%02d\n", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900, lt.tm_hour,
               lt.tm_min, lt.tm_sec);
    System_Log("Application: %s", _TitleUtf8().c_str());
    System_Log("OS: Linux %ld.%ld.%ld", major, minor, build);
    System_Log("Memory: %ldK total, %ldK free\n", totalKb, availKb);

    if (!backend::os::InitVideo()) {
        _PostError("Can't register window class");
        _ReportStartupFailure(backend::os::Window::LastError());
        return false;
    }

    // Window rectangles and styles per mode. SDL decorates outside the client area,
    // so the frame and caption add nothing to the size we ask for.
    int desktopW = 0, desktopH = 0;
    backend::os::PrimaryDisplaySize(&desktopW, &desktopH);
    int outerW = nScreenWidth, outerH = nScreenHeight;
    d3dppW.window.left = (desktopW - outerW) / 2;
    d3dppW.window.top = (desktopH - outerH) / 2;
    d3dppW.window.right = d3dppW.window.left + outerW;
    d3dppW.window.bottom = d3dppW.window.top + outerH;
    d3dppW.window.style = kStyleWindowed;
    d3dppFS.window = {0, 0, nScreenWidth, nScreenHeight, kStyleFullscreen};
    d3dppWide.window = {0, 0, nWideWidth, nWideHeight, kStyleFullscreen};
    if (hwndParent) {
        d3dppW.window = {0, 0, nScreenWidth, nScreenHeight, kStyleChild};
        bWindowed = true;
    }
    // The mode is settled before the window opens, so that it opens in that mode.
    _GfxChooseMode();

    backend::os::WindowDesc desc;
    desc.titleUtf8 = _TitleUtf8();
    if (bWindowed) {
        desc.x = d3dppW.window.left;
        desc.y = d3dppW.window.top;
        desc.width = nScreenWidth;
        desc.height = nScreenHeight;
    } else {
        desc.width = bWidescreen ? nWideWidth : nScreenWidth;
        desc.height = bWidescreen ? nWideHeight : nScreenHeight;
        desc.fullscreen = true;
    }
    window.reset(backend::os::Window::Create(desc));
    if (!window) {
        _PostError("Can't create window");
        _ReportStartupFailure("cannot create the " + std::to_string(desc.width) + "x" + std::to_string(desc.height) +
                              (desc.fullscreen ? " full-screen" : "") +
                              " window for an OpenGL 3.3 core context: " + backend::os::Window::LastError() +
                              "; " + kTryOpenGL);
        return false;
    }
    // The log's first rows name the adapter, which takes a GL context of its own to ask.
    // The window has started the driver: the probe's context now costs a context only,
    // and it is made beside the device's instead of keeping the log waiting after it.
    backend::os::StartGlAdapterProbe();

    _ApplyIcon();
    // No session-change notifications on this platform: the lock callbacks stay unused.
    _SetTimerResolution(true);
    Random_Seed(0);
    _UpdatePowerStatus();
    _InputInit();
    szStartupCause.clear();
    if (!_GfxInit()) {
        _ReportStartupFailure(szStartupCause.empty() ? szError : szStartupCause);
        System_Shutdown();
        return false;
    }
    if (!_SoundInit()) {
        _ReportStartupFailure(szError);
        System_Shutdown();
        return false;
    }
    System_Log("Init done.\n");

    fTime = 0.0f;
    fFPS = 0.0f;
    t0 = t0fps = Now();
    cfps = 0;
    dt = 0;
    // No low-level keyboard hook: the desktop's own Win+Tab handling stays in force.
    nLoopDepth = 0;
    return true;
}

bool OAK_Impl::System_Start() {
    if (!window) {
        _PostError("System_Start: System_Initiate wasn't called");
        return false;
    }
    if (!procFrameFunc) {
        _PostError("System_Start: No frame function defined");
        return false;
    }
    ++nLoopDepth;
    bActive = true;

    for (;;) {
        if (bQuitting) break;
        if (!hwndParent) {
            backend::os::Message msg;
            if (window && window->PeekMessage(msg)) {
                if (msg.type == backend::os::MsgType::Quit) {
                    bQuitting = true;
                    break;
                }
                _WndProc(msg);
                continue;
            }
        }
        _UpdateMouse();
        if (!bActive && !bDontSuspend) {
            // A game put aside while its loads ran keeps none of their memory.
            backend::os::ReleaseKeptBlocksOnceLoadsStop();
            backend::os::Time().SleepMs(1);
            continue;
        }
        std::uint32_t now;
        do {
            now = Now();
            dt = now - t0;
        } while (dt < 1);

        if (dt >= nFixedDelta + nLimiterDelay) {
            fDeltaTime = dt / 1000.0f;
            if (fDeltaTime > 0.2f) fDeltaTime = nFixedDelta ? nFixedDelta / 1000.0f : 0.01f;
            ++cfps;
            fTime += fDeltaTime;
            t0 = Now();
            if (t0 - t0fps >= 500) {
                fFPS = cfps * 1000.0f / static_cast<float>(t0 - t0fps);
                cfps = 0;
                t0fps = t0;
                _UpdatePowerStatus();
            }
            if (procFrameFunc()) break;
            if (procRenderFunc) procRenderFunc();
            _FrameDone();
            if (bFrameLimiter) {
                if (!frameLimiter) frameLimiter.reset(new oakFrameLimiter());
                nLimiterDelay = frameLimiter->NextDelay(Now() - t0, nFixedDelta);
            }
            if (hwndParent) break;
            _InputClearFrame();
        } else if (nFixedDelta && dt + 3 < nFixedDelta) {
            backend::os::Time().SleepMs(1);
        }
        if (fReturnToFullscreen > 0.0f && Timer_GetTime() >= fReturnToFullscreen) {
            System_ToggleFullscreen();
            fReturnToFullscreen = -1.0f;
        }
    }

    _InputClearFrame();
    if (--nLoopDepth == 0) bActive = false;
    return true;
}

void OAK_Impl::_FrameDone() {
    // Blocks kept for loads to reuse stay while loads keep coming, and go once they stop.
    backend::os::ReleaseKeptBlocksOnceLoadsStop();
    // The frames destroyed clips left for clips to come last no longer than the frame.
    if (backend::video::VideoManager* videos = backend::video::VideoManager::Current()) videos->ReleaseSparePixels();
    // A screen built in this frame: what the one before it and the loading freed.
    backend::os::GiveBackFreedHeapIfAsked();
}

void OAK_Impl::System_Shutdown() {
    System_Log("\nFinishing..");
    // The adapter probe may hold a context on the window's display: it ends before
    // anything of the display goes.
    backend::os::FinishGlAdapterProbe();
    _SetTimerResolution(false);
    _ResourceCloseSearch();
    _ClearQueue();
    _SoundDone();
    _GfxDone();
    window.reset();
    System_Log("The End.");
}

void OAK_Impl::_SetTimerResolution(bool) {
    // Sleeping here is already millisecond-accurate; there is no resolution to raise.
}

void OAK_Impl::_FocusChange(bool active) {
    bActive = active;
    if (bActive) {
        if (procFocusGainFunc) procFocusGainFunc();
    } else {
        if (procFocusLostFunc) procFocusLostFunc();
    }
}

void OAK_Impl::_CloseWindow() {
    // The window disappears at once; the device and its context stay valid until
    // System_Shutdown, so whatever runs before then can still draw.
    bActive = false;
    if (window) {
        window->Hide();
        backend::os::Message destroy;
        destroy.type = backend::os::MsgType::Destroy;
        window->PostMessage(destroy);
    }
}

void OAK_Impl::_WndProc(const backend::os::Message& msg) {
    using backend::os::MsgType;
    switch (msg.type) {
    case MsgType::Create:
        break;
    case MsgType::Destroy:
        if (window) window->PostQuit(0);
        break;
    case MsgType::Size:
        if (pD3DDevice && hwndParent) _GfxResizeChild();
        break;
    case MsgType::Activate: {
        bool active = msg.active && !msg.minimized;
        if (pD3DDevice && active != bActive) _FocusChange(active);
        if (active && bWinTab && bWindowed) {
            fReturnToFullscreen = Timer_GetTime() + 1.0f;
        } else if (!active && bWinTab && bWindowed && fReturnToFullscreen > 0.0f) {
            if (window) window->Minimize();
            fReturnToFullscreen = -1.0f;
        } else {
            fReturnToFullscreen = -1.0f;
        }
        break;
    }
    case MsgType::Paint:
        if (pD3DDevice) {
            if (procRenderFunc && bWindowed) procRenderFunc();
        }
        break;
    case MsgType::KeyDown:
        if (msg.key == VK_LWIN || msg.key == VK_RWIN) break;
        _BuildEvent(INPUT_KEYDOWN, msg.key, msg.repeat ? OAKINP_REPEAT : 0, -1, -1, msg);
        break;
    case MsgType::SysKeyDown:
        if (msg.key == VK_F4) {
            if (procExitFunc && !procExitFunc()) break;
            // Alt+F4 becomes the close command, as the default processing would make it.
            if (window) {
                backend::os::Message close;
                close.type = MsgType::SysCommandClose;
                window->PostMessage(close);
            }
            break;
        }
        _BuildEvent(INPUT_KEYDOWN, msg.key, msg.repeat ? OAKINP_REPEAT : 0, -1, -1, msg);
        break;
    case MsgType::KeyUp:
    case MsgType::SysKeyUp:
        _BuildEvent(INPUT_KEYUP, msg.key, 0, -1, -1, msg);
        break;
    case MsgType::SysCommandClose:
        if (procExitFunc && !procExitFunc()) break;
        _CloseWindow();
        break;
    case MsgType::MouseMove:
        _BuildEvent(INPUT_MOUSEMOVE, 0, 0, msg.x, msg.y, msg);
        break;
    case MsgType::ButtonDown:
        if (window) window->Focus();
        _BuildEvent(INPUT_MBUTTONDOWN, msg.button, 0, msg.x, msg.y, msg);
        break;
    case MsgType::ButtonUp:
        _BuildEvent(INPUT_MBUTTONUP, msg.button, 0, msg.x, msg.y, msg);
        break;
    case MsgType::ButtonDblClk:
        _BuildEvent(INPUT_MBUTTONDOWN, msg.button, OAKINP_REPEAT, msg.x, msg.y, msg);
        break;
    case MsgType::MouseWheel:
        _BuildEvent(INPUT_MOUSEWHEEL, msg.wheelDelta / 120, 0, msg.x, msg.y, msg);
        break;
    case MsgType::SessionChange:
        if (msg.sessionEvent == 7 && procSessionLockFunc) procSessionLockFunc();
        if (msg.sessionEvent == 8 && procSessionUnlockFunc) procSessionUnlockFunc();
        break;
    case MsgType::Quit:
        break;
    }
}
