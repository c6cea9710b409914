/*
 * Builds one-line texts about the operating system, host name, language, processor, memory and
 * graphics adapter from the backend's queries. Each Get function queries the backend and hands the
 * figures to the matching Format function, so the formatting can also be fed fixed figures. A
 * failed query gives "Unknown" where the code checks for it. Two local helpers pull numbers out of
 * version texts: the kernel's build count and the driver's dotted version.
 */
#include "platform/os/SystemInfo.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

std::string HexForm(std::uint32_t value) {
    char buf[16];
    // Always eight zero-padded upper-case hex digits: 42 gives "0x0000002A", 11 bytes with the
    // terminator.
    std::snprintf(buf, sizeof(buf), "0x%08X", value);
    return buf;
}

// The kernel's build count: the number after "#" that opens its version text.
std::uint32_t KernelBuild(const std::string& version) {
    // A text not opening with "#", or only "#", gives 0.
    if (version.size() < 2 || version[0] != '#') return 0;
    // strtoul stops at the first non-digit, so "#1 SMP ..." gives 1, and "#" followed by a
    // non-digit gives 0.
    return static_cast<std::uint32_t>(std::strtoul(version.c_str() + 1, nullptr, 10));
}

// The last group of dotted numbers in a version text ("4.5 (Core Profile) Mesa
// 22.3.6" gives 22, 3, 6, 0): the driver's own version follows the GL version.
void DriverVersion(const std::string& text, int parts[4]) {
    // Zeroed first, so missing parts read 0.
    for (int i = 0; i < 4; ++i) parts[i] = 0;
    size_t last = std::string::npos, lastEnd = 0;
    for (size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            size_t j = i;
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
            // Each later run overwrites this one, so only the last run survives.
            last = i;
            lastEnd = j;
            i = j;
        } else {
            ++i;
        }
    }
    if (last == std::string::npos) return;
    std::string group = text.substr(last, lastEnd - last);
    size_t pos = 0;
    // At most four parts are read; a fifth is dropped, and an empty part such as the one after a
    // trailing dot reads 0 through atoi.
    for (int i = 0; i < 4 && pos < group.size(); ++i) {
        size_t dot = group.find('.', pos);
        if (dot == std::string::npos) dot = group.size();
        parts[i] = std::atoi(group.substr(pos, dot - pos).c_str());
        pos = dot + 1;
    }
}

}  // namespace

bool GetWindowsVersion(std::uint32_t* major, std::uint32_t* minor) {
    // Either output may be null and is then skipped; the call never fails.
    if (major) *major = 10;
    if (minor) *minor = 0;
    return true;
}

std::string FormatOSName(const backend::os::OsInfo& os) {
    // Name, edition, then the release where Windows names its service pack.
    std::string text = os.sysname + " ";
    if (!os.distro.empty()) text += os.distro + " ";
    // Sysname "Linux", an empty distro, release "6.1.0" and version "#1 SMP" give "Linux 6.1.0
    // (Build 0x00000001)".
    return text + os.release + " (Build " + HexForm(KernelBuild(os.version)) + ")";
}

std::string GetOSName() {
    backend::os::OsInfo os;
    if (!backend::os::QueryOs(&os)) return "Unknown";
    return FormatOSName(os);
}

std::string GetComputerNameText() {
    std::string name = backend::os::HostName();
    return name.empty() ? "Unknown" : name;
}

std::string GetLanguageText() {
    std::string locale = backend::os::SystemLocaleName();
    std::string name = backend::os::LocaleLanguageName(locale);
    // Without a readable language name, the raw locale name is shown.
    return name.empty() ? locale : name;
}

std::string FormatProcessorText(const backend::os::CpuInfo& cpu, const std::string& machine) {
    std::string identifier;
    // A negative family or model counts as unknown, and the model name or machine text is used
    // instead.
    if (cpu.family >= 0 && cpu.model >= 0) {
        identifier = (machine.empty() ? "CPU" : machine) + " Family " + std::to_string(cpu.family) + " Model " +
                     std::to_string(cpu.model);
        // Family 6, model 158 and stepping 10 on machine "x86_64" give "x86_64 Family 6 Model 158
        // Stepping 10".
        if (cpu.stepping >= 0) identifier += " Stepping " + std::to_string(cpu.stepping);
    } else if (!cpu.modelName.empty()) {
        identifier = cpu.modelName;
    } else {
        identifier = machine.empty() ? "Unknown" : machine;
    }
    return (cpu.vendor.empty() ? "Unknown" : cpu.vendor) + ", " + identifier + ", ~" + std::to_string(cpu.mhz) +
           " Mhz";
}

std::string GetProcessorText() {
    backend::os::OsInfo os;
    // The result is not checked; only the machine text is used.
    backend::os::QueryOs(&os);
    return FormatProcessorText(backend::os::QueryCpu(), os.machine);
}

std::string FormatMemoryText(const backend::os::MemoryInfo& memory) {
    // Full 64-bit counts: machines with more than 2 GB must not read negative.
    const double mb = 1.0 / (1024.0 * 1024.0);
    char buf[160];
    // 8589934592 bytes of physical memory show as "physical 8192.0 mb".
    std::snprintf(buf, sizeof(buf), "physical %.1f mb (available %.1f mb), virtual %.1f mb (available %.1f mb)",
                  static_cast<double>(memory.totalPhys) * mb, static_cast<double>(memory.availPhys) * mb,
                  static_cast<double>(memory.totalCommit) * mb, static_cast<double>(memory.availCommit) * mb);
    return buf;
}

std::string GetMemoryText() { return FormatMemoryText(backend::os::QueryMemory()); }

std::string FormatVideoText(const backend::os::GlAdapter& adapter) {
    int parts[4];
    // The four parts come from the version text alone, so "4.5 Mesa 22.3.6" shows Version
    // 22.3.6.0.
    DriverVersion(adapter.version, parts);
    std::string driver = adapter.vendor + " OpenGL " + adapter.version;
    return adapter.renderer + ", D3D Driver: " + driver + ", Version: " + std::to_string(parts[0]) + "." +
           std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." + std::to_string(parts[3]) +
           ", MaxSimultaneousTextures: " + std::to_string(adapter.maxTextureUnits);
}

std::string GetVideoText() {
    backend::os::GlAdapter adapter;
    if (!backend::os::ProbeGlAdapter(&adapter)) return "Unknown";
    return FormatVideoText(adapter);
}
