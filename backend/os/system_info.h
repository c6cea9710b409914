// What Linux tells about the machine: host, kernel and distribution, locale,
// processor, memory and the OpenGL adapter. Plain queries; nothing is kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace backend::os {

// Empty when the system gives no name.
std::string HostName();

struct OsInfo {
    std::string sysname;  // "Linux"
    std::string release;  // the kernel release, "6.1.0-18-amd64"
    std::string version;  // the kernel's build text, "#1 SMP PREEMPT_DYNAMIC ..."
    std::string machine;  // "x86_64"
    std::string distro;   // PRETTY_NAME of os-release, "Debian GNU/Linux 12 (bookworm)"
};
// False when the kernel could not be asked.
bool QueryOs(OsInfo* out);

// The system's default locale name ("en_US.UTF-8"), as the system's locale
// settings give it, else the environment's; "C" when neither has one.
std::string SystemLocaleName();
// The language and territory that the locale names in its own description
// ("American English (USA)"); empty when the locale is not installed or names none.
std::string LocaleLanguageName(const std::string& locale);

struct CpuInfo {
    std::string vendor;     // "GenuineIntel"; empty when unknown
    std::string modelName;  // "Intel(R) Xeon(R) ..."; empty when unknown
    int family = -1, model = -1, stepping = -1;  // -1 when unknown
    int mhz = 0;
};
CpuInfo QueryCpu();

struct MemoryInfo {
    std::uint64_t totalPhys = 0;
    std::uint64_t availPhys = 0;
    std::uint64_t totalCommit = 0;  // what may be committed in all: RAM and swap
    std::uint64_t availCommit = 0;  // of that, what the kernel has not committed yet
};
MemoryInfo QueryMemory();

struct GlAdapter {
    std::string vendor;
    std::string renderer;
    std::string version;
    int maxTextureUnits = 0;
};
// Creates an OpenGL context of its own, away from any window and from the
// calling thread's current context, reads the adapter's strings and drops it.
// False when no context could be made. Asked once the window's context exists, on
// the display that context uses, it costs a context and no second start of the driver.
bool ProbeGlAdapter(GlAdapter* out);
// Starts that probe on a thread of its own now, for a caller that asks later: the
// next ProbeGlAdapter waits for this one and takes its answer.
void StartGlAdapterProbe();
// Ends the probe StartGlAdapterProbe started, if it runs: no display it tries is tried
// after this, and it has ended when this returns; an answer not taken yet is dropped.
// Whoever started it calls this before the display the probe may use goes away.
void FinishGlAdapterProbe();

// For tests: run on the probe's thread while its context is current; `ending` turns
// true once FinishGlAdapterProbe waits for that probe. Empty: none.
void SetGlAdapterProbeHook(std::function<void(const std::atomic<bool>& ending)> hook);

}  // namespace backend::os
