#include "backend/os/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace backend::os {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The entry of folder whose name equals name ignoring case; empty when none does.
std::string FindNoCase(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::string();
    std::string best;
    while (dirent* e = readdir(dir)) {
        std::string entry = e->d_name;
        if (NamesEqualNoCase(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    closedir(dir);
    return best;
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    std::vector<char> buf(16384);
    passwd pw;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

std::string UnderHome(const char* rest) {
    std::string home = HomeFolder();
    return home.empty() ? std::string() : WithSlash(home) + rest;
}

}  // namespace

bool NamesEqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string ResolvePath(const std::string& path) {
    std::string wanted = path;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    if (wanted.empty() || Exists(wanted)) return wanted;

    std::string done = wanted[0] == '/' ? "/" : "";
    size_t pos = done.size();
    while (pos <= wanted.size()) {
        size_t end = wanted.find('/', pos);
        if (end == std::string::npos) end = wanted.size();
        std::string part = wanted.substr(pos, end - pos);
        if (!part.empty() && part != "." && part != ".." && !Exists(done + part)) {
            std::string match = FindNoCase(done, part);
            // Nothing of this name at any case: the rest is kept as asked for.
            if (match.empty()) return done + wanted.substr(pos);
            part = match;
        }
        done += part;
        if (end < wanted.size()) done += '/';
        pos = end + 1;
    }
    return done;
}

std::string AppDataFolderPath(AppDataFolder which, bool create) {
    std::string folder;
    switch (which) {
    case AppDataFolder::Roaming:
        folder = AbsoluteEnv("XDG_DATA_HOME");
        if (folder.empty()) folder = UnderHome(".local/share");
        break;
    case AppDataFolder::Common: {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string list = (dirs && *dirs) ? dirs : "/usr/local/share/:/usr/share/";
        size_t pos = 0;
        while (folder.empty() && pos <= list.size()) {
            size_t end = list.find(':', pos);
            if (end == std::string::npos) end = list.size();
            std::string entry = list.substr(pos, end - pos);
            if (!entry.empty() && entry[0] == '/') folder = entry;
            pos = end + 1;
        }
        break;
    }
    case AppDataFolder::Local:
        folder = AbsoluteEnv("XDG_STATE_HOME");
        if (folder.empty()) folder = UnderHome(".local/state");
        break;
    }
    if (folder.empty()) return folder;
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    return WithSlash(folder);
}

}  // namespace backend::os
