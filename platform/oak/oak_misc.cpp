// Timer readings, random numbers, the ini file and the power status.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/os/files.h"
#include "backend/os/power.h"
#include "backend/os/time_source.h"
#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"
#include "platform/utils/TextUtils.h"

float OAK_Impl::Timer_GetTime() { return fTime; }
float OAK_Impl::Timer_GetDelta() { return fDeltaTime; }
float OAK_Impl::Timer_GetFPS() { return fFPS; }

// ---- power status ----

int OAK_Impl::_PowerStatusFrom(const backend::os::PowerInfo& info) {
    using backend::os::PowerState;
    switch (info.state) {
    case PowerState::NoBattery:
    case PowerState::Charging:
    case PowerState::Charged:
        return OAKPWR_AC;
    case PowerState::OnBattery:
        return info.percent >= 0 ? info.percent : OAKPWR_UNSUPPORTED;
    default:
        return OAKPWR_UNSUPPORTED;
    }
}

void OAK_Impl::_UpdatePowerStatus() { nPowerStatus = _PowerStatusFrom(backend::os::ReadPowerInfo()); }

// ---- random numbers ----

namespace {
// Shared by the whole program, like the generator it stands for.
std::uint32_t gSeed = 0;

std::uint32_t NextSeed() {
    gSeed = gSeed * 214013u + 2531011u;
    return gSeed;
}
}  // namespace

void OAK_Impl::Random_Seed(int seed) {
    gSeed = seed ? static_cast<std::uint32_t>(seed) : backend::os::Time().NowMs();
}

int OAK_Impl::Random_Int(int min, int max) {
    std::uint32_t s = NextSeed();
    // An empty or reversed range has nothing to draw from.
    long long range = static_cast<long long>(max) - min + 1;
    if (range <= 0) return min;
    std::uint32_t offset = static_cast<std::uint32_t>((s ^ (s >> 15)) % static_cast<unsigned long long>(range));
    return static_cast<int>(static_cast<std::uint32_t>(min) + offset);
}

float OAK_Impl::Random_Float(float min, float max) {
    std::uint32_t s = NextSeed();
    return min + (max - min) * (static_cast<float>(s >> 16) * (1.0f / 65535.0f));
}

// ---- ini file ----
//
// The usual ini rules: "[section]" lines open sections, "key=value" lines follow;
// names compare without regard to case, spaces around names and values do not
// count, a value in matching quotes loses them, ";" starts a comment line. Writes
// go to the file at once and keep everything else in it as it was; a file that is
// there but cannot be read is never written.

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

struct IniText {
    // The byte-order marks the file starts with, all of them: an editor that adds one to
    // a file that had one already must not hide the first section's line from us. A
    // write puts them back as they were.
    std::string marks;
    std::vector<std::string> lines;  // without line ends
    std::string eol = "\n";
    bool finalEol = true;
};

// The most a settings file can sensibly hold: a few dozen short lines are the usual. A
// larger file is no settings file of ours, and each lookup would read the whole of it.
constexpr size_t kMostSettingsBytes = 1 << 20;

// A file that is not there reads as an empty one. False for one that is there but
// cannot be read, with the reason in *reason: a pipe or device in the settings file's
// place is refused at once, as are a file without leave to read it, a read error and a
// file larger than kMostSettingsBytes.
bool ReadIni(const std::string& path, IniText* ini, std::string* reason) {
    backend::os::FileBlock file;
    std::string why;
    if (!backend::os::ReadRegularFile(path, &file, &why, kMostSettingsBytes)) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        if (errno == EFBIG)
            why = "larger than the " + std::to_string(kMostSettingsBytes >> 20) + " MB a settings file may hold";
        *reason = why;
        return false;
    }
    std::string_view text = file.view();
    using Tarrock::kByteOrderMark;
    while (text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        ini->marks += kByteOrderMark;
        text.remove_prefix(kByteOrderMark.size());
    }
    size_t firstNl = text.find('\n');
    if (firstNl != std::string_view::npos && firstNl > 0 && text[firstNl - 1] == '\r') ini->eol = "\r\n";
    ini->finalEol = text.empty() || text.back() == '\n';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini->lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return true;
}

// The lines of a file take more memory than its block, which a file within the ceiling
// does not promise: a lookup or store that finds none refuses the file, as one whose
// block could not be had.
std::string NoMemory() { return std::string("can't read the file: ") + std::strerror(ENOMEM); }

// The section name of a "[name]" line; false for any other line.
bool SectionOf(const std::string& line, std::string* name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// The key and value of a "key=value" line; false for any other line.
bool EntryOf(const std::string& line, std::string* key, std::string* value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    *key = Trim(t.substr(0, eq));
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

// Lines [begin, end) of the section's body; false when the file has no such section.
bool FindSection(const IniText& ini, const std::string& section, size_t* begin, size_t* end) {
    std::string name;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        if (!SectionOf(ini.lines[i], &name) || !SameName(name, section)) continue;
        size_t j = i + 1;
        while (j < ini.lines.size() && !SectionOf(ini.lines[j], &name)) ++j;
        *begin = i + 1;
        *end = j;
        return true;
    }
    return false;
}

// False when the file has no such entry, or cannot be read: *reason then says why.
bool IniLookup(const std::string& path, const std::string& section, const std::string& key, std::string* value,
               std::string* reason) try {
    IniText ini;
    if (!ReadIni(path, &ini, reason)) return false;
    size_t begin = 0, end = 0;
    if (!FindSection(ini, section, &begin, &end)) return false;
    std::string k, v;
    for (size_t i = begin; i < end; ++i) {
        if (!EntryOf(ini.lines[i], &k, &v) || !SameName(k, key)) continue;
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        *value = std::move(v);
        return true;
    }
    return false;
} catch (const std::bad_alloc&) {
    *reason = NoMemory();
    return false;
}

// True when nothing was to be written or the file was written; otherwise the reason.
bool IniStore(const std::string& path, const std::string& section, const std::string& key, std::string value,
              std::string* reason) try {
    // A line break would end the entry early and let the rest pose as further entries.
    if (section.find_first_of("\r\n]") != std::string::npos || key.find_first_of("\r\n=") != std::string::npos)
        return true;
    if (Trim(section).empty() || Trim(key).empty()) return true;
    size_t br = value.find_first_of("\r\n");
    if (br != std::string::npos) value.erase(br);

    // A file that cannot be read is left as it is: written anew from what could be
    // read, it would keep this one entry and lose every other setting.
    IniText ini;
    if (!ReadIni(path, &ini, reason)) return false;
    std::string entry = key + "=" + value;
    size_t begin = 0, end = 0;
    if (FindSection(ini, section, &begin, &end)) {
        std::string k;
        size_t insertAt = begin;
        bool replaced = false;
        for (size_t i = begin; i < end; ++i) {
            if (!Trim(ini.lines[i]).empty()) insertAt = i + 1;
            if (!replaced && EntryOf(ini.lines[i], &k, nullptr) && SameName(k, key)) {
                // The key keeps the spelling it has in the file.
                ini.lines[i] = k + "=" + value;
                replaced = true;
            }
        }
        if (!replaced) ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
        ini.lines.push_back("[" + section + "]");
        ini.lines.push_back(entry);
        ini.finalEol = true;
    }

    std::string text = ini.marks;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        text += ini.lines[i];
        if (i + 1 < ini.lines.size() || ini.finalEol) text += ini.eol;
    }
    // Into a neighbour first: a failed write never leaves the settings half written.
    return backend::os::ReplaceFileContents(path, text, reason);
} catch (const std::bad_alloc&) {
    // Nothing is written before the whole text is made: the file is as it was.
    *reason = NoMemory();
    return false;
}

}  // namespace

bool OAK_Impl::_IniLookup(const char* section, const char* name, std::string* value) {
    if (szIniFile.empty() || !section || !name) return false;
    std::string reason;
    const bool found = IniLookup(szIniFile, section, name, value, &reason);
    // Said once, not at every lookup of a file that stays as it is.
    std::string unreadable = reason.empty() ? std::string() : szIniFile + ": " + reason;
    if (!unreadable.empty() && unreadable != szIniUnreadable) System_Log("Can't read %s", unreadable.c_str());
    szIniUnreadable = std::move(unreadable);
    return found;
}

void OAK_Impl::Ini_SetString(const char* section, const char* name, const char* value) {
    if (szIniFile.empty() || !section || !name || !value) return;
    std::string reason;
    if (!IniStore(szIniFile, section, name, value, &reason))
        System_Log("Can't write %s: %s", szIniFile.c_str(), reason.c_str());
}

void OAK_Impl::Ini_SetInt(const char* section, const char* name, int value) {
    Ini_SetString(section, name, std::to_string(value).c_str());
}

void OAK_Impl::Ini_SetFloat(const char* section, const char* name, float value) {
    char buf[64];  // the largest float takes 46 characters in this form
    std::snprintf(buf, sizeof(buf), "%f", value);
    Ini_SetString(section, name, buf);
}

const char* OAK_Impl::Ini_GetString(const char* section, const char* name, const char* def_val) {
    std::string value;
    if (!_IniLookup(section, name, &value)) value = def_val ? def_val : "";
    szIniString = std::move(value);
    return szIniString.c_str();
}

int OAK_Impl::Ini_GetInt(const char* section, const char* name, int def_val) {
    std::string value;
    if (!_IniLookup(section, name, &value) || value.empty())
        return def_val;
    long v = std::strtol(value.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

float OAK_Impl::Ini_GetFloat(const char* section, const char* name, float def_val) {
    std::string value;
    if (!_IniLookup(section, name, &value) || value.empty())
        return def_val;
    return static_cast<float>(std::strtod(value.c_str(), nullptr));
}

void OAK_Impl::_ApplyIcon() {
    if (!window || szIcon.empty()) return;
    if (!window->SetIconFromFile(Resource_MakePath(szIcon.c_str())))
        System_Log("Can't load the window icon %s", szIcon.c_str());
}
