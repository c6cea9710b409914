/*
 * Reads facts about the machine from uname, sysinfo and gethostname, from text files under /etc,
 * /proc and /sys, and from glibc locale data. It finds the OpenGL adapter with a throwaway EGL
 * context. That probe runs on its own std::async thread, and its future sits in gStarted from
 * StartGlAdapterProbe until ProbeGlAdapter or FinishGlAdapterProbe takes it. The only state shared
 * with that thread is the test hook and gProbeEnding, which stops further display attempts.
 */
#include "backend/os/system_info.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace backend::os {
namespace {

std::string Trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// KEY=value lines as os-release and the locale settings write them; quotes removed.
std::map<std::string, std::string> ReadAssignments(const char* path) {
    // A missing file gives an empty map, which QueryOs takes as the cue to try its second file; a
    // repeated key keeps its last value.
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string value = Trim(line.substr(eq + 1));
        // Quotes are removed only when the same kind opens and closes the value: "a b" becomes a
        // b, while "a b' stays as it is.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        out[Trim(line.substr(0, eq))] = value;
    }
    return out;
}

// Reads the leading decimal digits, so "2400.000" gives 2400; the fallback comes back only when no
// number starts the text.
int ToInt(const std::string& text, int fallback) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() ? static_cast<int>(v) : fallback;
}

// Set while a started probe is being finished: it tries no further display.
std::atomic<bool> gProbeEnding{false};
// Held only while the hook is copied: RunProbeHook calls the copy unlocked, so a hook may call
// SetGlAdapterProbeHook without deadlocking.
std::mutex gProbeHookMutex;
std::function<void(const std::atomic<bool>&)> gProbeHook;

void RunProbeHook() {
    std::function<void(const std::atomic<bool>&)> hook;
    {
        std::lock_guard<std::mutex> lock(gProbeHookMutex);
        hook = gProbeHook;
    }
    if (hook) hook(gProbeEnding);
}

std::string GlString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// One attempt on one EGL display; leaves the display as it found it.
bool ProbeDisplay(EGLDisplay display, GlAdapter* out) {
    if (display == EGL_NO_DISPLAY) return false;
    // A display that someone else initialised stays initialised after the probe.
    bool ours = eglQueryString(display, EGL_VERSION) == nullptr;
    EGLint major = 0, minor = 0;
    // An uninitialised display answers null to eglQueryString, so ours marks a display that this
    // probe initialises and must terminate.
    if (ours && !eglInitialize(display, &major, &minor)) return false;

    bool ok = false;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    // EGL keeps the bound API per thread, so binding desktop OpenGL here leaves other threads'
    // choice alone.
    if (eglBindAPI(EGL_OPENGL_API)) {
        const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // A failed choice counts as no config: the context is then asked for with
        // EGL_NO_CONFIG_KHR, and the pbuffer fallback is never tried.
        if (!eglChooseConfig(display, attribs, &config, 1, &count)) count = 0;
        context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context != EGL_NO_CONTEXT) {
            // Without a surfaceless context, a 1x1 off-screen surface.
            bool current = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
            if (!current && count > 0) {
                const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
                surface = eglCreatePbufferSurface(display, config, size);
                current = surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context);
            }
            if (current) {
                out->vendor = GlString(GL_VENDOR);
                out->renderer = GlString(GL_RENDERER);
                out->version = GlString(GL_VERSION);
                GLint units = 0;
                glGetIntegerv(0x8872 /* GL_MAX_TEXTURE_IMAGE_UNITS */, &units);
                out->maxTextureUnits = units;
                ok = !out->renderer.empty();
                // Runs before the unbind, so a test hook sees the context current and can hold the
                // probe while watching ending change.
                RunProbeHook();
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
        }
    }
    // Placed after the unbind so the surface and context are truly released; the context goes even
    // if it never became current, and only a display this probe initialised is terminated.
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (ours) eglTerminate(display);
    return ok;
}

bool ProbeOnThisThread(GlAdapter* out) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    bool ok = false;
    // SDL's off-screen video opens the first EGL device: once its window stands, a
    // context there costs a context and not a second start of the driver.
    const char* video = std::getenv("SDL_VIDEODRIVER");
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    // Taken only when SDL_VIDEODRIVER is exactly "offscreen" and both extension entry points
    // exist; just the first device is asked for.
    if (getPlatformDisplay && queryDevices && video && std::string(video) == "offscreen" && !gProbeEnding) {
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        if (queryDevices(1, &device, &count) && count > 0)
            ok = ProbeDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr), out);
    }
    // Off-screen next: needs no display server, as in a headless run.
    if (!ok && getPlatformDisplay && !gProbeEnding)
        ok = ProbeDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), out);
    if (!ok && !gProbeEnding) ok = ProbeDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY), out);
    // Drops the EGL state this thread built up, whichever attempt succeeded.
    eglReleaseThread();
    return ok;
}

}  // namespace

std::string HostName() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps the zeroed last byte, so a cut-short name still
    // ends in a null.
    if (gethostname(name, sizeof(name) - 1) != 0) return std::string();
    return name;
}

bool QueryOs(OsInfo* out) {
    struct utsname u;
    if (uname(&u) != 0) return false;
    out->sysname = u.sysname;
    out->release = u.release;
    out->version = u.version;
    out->machine = u.machine;
    auto release = ReadAssignments("/etc/os-release");
    if (release.empty()) release = ReadAssignments("/usr/lib/os-release");
    // Without PRETTY_NAME, NAME is used; without both, operator[] yields an empty string.
    out->distro = release.count("PRETTY_NAME") ? release["PRETTY_NAME"] : release["NAME"];
    return true;
}

std::string SystemLocaleName() {
    // Only LANG is read from the files, /etc/default/locale first; LC_ALL counts only from the
    // environment, where it comes ahead of LANG.
    for (const char* file : {"/etc/default/locale", "/etc/locale.conf"}) {
        auto settings = ReadAssignments(file);
        if (!settings["LANG"].empty()) return settings["LANG"];
    }
    for (const char* var : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) return value;
    }
    return "C";
}

std::string LocaleLanguageName(const std::string& locale) {
    locale_t loc = newlocale(LC_ALL_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
    if (!loc) return std::string();
    // Both strings are copied before freelocale, since the pointers nl_langinfo_l returns belong
    // to loc.
    std::string language = nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, loc);
    std::string territory = nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, loc);
    freelocale(loc);
    if (language.empty()) return std::string();
    return territory.empty() ? language : language + " (" + territory + ")";
}

CpuInfo QueryCpu() {
    CpuInfo cpu;
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // The first processor's block describes the machine.
    while (std::getline(in, line) && !Trim(line).empty()) {
        // Each block in /proc/cpuinfo ends with a blank line, which stops the loop; keys are
        // trimmed, so a key padded with tabs still matches exactly, and "model" stays apart from
        // "model name".
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        if (key == "vendor_id") cpu.vendor = value;
        else if (key == "model name") cpu.modelName = value;
        else if (key == "cpu family") cpu.family = ToInt(value, -1);
        else if (key == "model") cpu.model = ToInt(value, -1);
        else if (key == "stepping") cpu.stepping = ToInt(value, -1);
        else if (key == "cpu MHz") cpu.mhz = ToInt(value, 0);
    }
    // Used when cpu MHz is missing or reads 0; cpuinfo_max_freq is in kHz, so 3600000 gives 3600,
    // and a missing file leaves mhz at 0.
    if (cpu.mhz == 0) {
        std::ifstream freq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
        long khz = 0;
        if (freq >> khz) cpu.mhz = static_cast<int>(khz / 1000);
    }
    return cpu;
}

MemoryInfo QueryMemory() {
    MemoryInfo mem;
    struct sysinfo si;
    if (sysinfo(&si) == 0) {
        std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        mem.totalPhys = si.totalram * unit;
        mem.availPhys = si.freeram * unit;
        mem.totalCommit = (si.totalram + si.totalswap) * unit;
        mem.availCommit = (si.freeram + si.freeswap) * unit;
    }
    // Available memory counts reclaimable caches too. What may be committed is
    // RAM and swap together, as Windows counts RAM and page file; what is left of
    // it is that less what the kernel has committed.
    std::ifstream in("/proc/meminfo");
    std::map<std::string, std::uint64_t> kb;
    std::string key, unit;
    std::uint64_t value = 0;
    // Lines read like "MemAvailable:   8123456 kB": the key keeps its colon, values are in kB, and
    // getline drops the unit. Reading ends at a line whose second field is not a number.
    while (in >> key >> value) {
        kb[key] = value;
        std::getline(in, unit);
    }
    if (kb.count("MemAvailable:")) mem.availPhys = kb["MemAvailable:"] * 1024;
    if (kb.count("Committed_AS:")) {
        std::uint64_t used = kb["Committed_AS:"] * 1024;
        // Clamped: a totalCommit of 20 GiB less a Committed_AS of 8 GiB leaves 12 GiB, while a
        // commit past RAM and swap gives 0 rather than wrapping.
        mem.availCommit = used < mem.totalCommit ? mem.totalCommit - used : 0;
    }
    return mem;
}

namespace {

struct ProbeAnswer {
    bool ok = false;
    GlAdapter adapter;
};

std::mutex gStartedMutex;
std::future<ProbeAnswer> gStarted;

// A thread of its own has no current context to disturb or to inherit.
std::future<ProbeAnswer> LaunchProbe() {
    // std::launch::async forces a real thread rather than deferring the probe to whichever thread
    // calls get.
    return std::async(std::launch::async, [] {
        ProbeAnswer answer;
        answer.ok = ProbeOnThisThread(&answer.adapter);
        return answer;
    });
}

}  // namespace

void StartGlAdapterProbe() {
    std::lock_guard<std::mutex> lock(gStartedMutex);
    // While a started probe is untaken, another call starts nothing, so the assignment below never
    // replaces a running probe.
    if (gStarted.valid()) return;
    // Cleared so that a flag left by an earlier FinishGlAdapterProbe does not make the new probe
    // skip every display.
    gProbeEnding = false;
    gStarted = LaunchProbe();
}

void FinishGlAdapterProbe() {
    std::future<ProbeAnswer> probe;
    {
        std::lock_guard<std::mutex> lock(gStartedMutex);
        // Moved out under the lock, so a later ProbeGlAdapter finds nothing and launches a fresh
        // probe rather than taking this dropped one.
        probe = std::move(gStarted);
    }
    if (!probe.valid()) return;
    // Set before waiting: displays not yet tried are skipped, but an attempt under way runs to its
    // end, and the hook sees ending true.
    gProbeEnding = true;
    probe.wait();
}

void SetGlAdapterProbeHook(std::function<void(const std::atomic<bool>& ending)> hook) {
    std::lock_guard<std::mutex> lock(gProbeHookMutex);
    gProbeHook = std::move(hook);
}

bool ProbeGlAdapter(GlAdapter* out) {
    std::future<ProbeAnswer> probe;
    {
        std::lock_guard<std::mutex> lock(gStartedMutex);
        probe = std::move(gStarted);
    }
    // Without a started probe, one is launched now; either way get blocks until it ends, and out
    // changes only on success.
    if (!probe.valid()) {
        gProbeEnding = false;
        probe = LaunchProbe();
    }
    const ProbeAnswer answer = probe.get();
    if (answer.ok) *out = answer.adapter;
    return answer.ok;
}

}  // namespace backend::os
