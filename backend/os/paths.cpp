#include "backend/os/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "backend/os/files.h"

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

// The value of one entry of user-dirs.dirs, a shell-quoted text: "$HOME/Music" or
// "/abs/path", with backslash escapes. Empty when the entry is not there or not of
// either form (the default then applies, as the desktop's own tools do).
std::string UserDirsEntry(const std::string& key) {
    std::string config = ConfigFolderPath();
    if (config.empty()) return std::string();
    // A settings file of a few lines: only its head is read, however large it is. It is
    // the user's own file: a pipe, socket or device in its place is passed over as a
    // missing file is, never waited on, and the folder's default applies.
    constexpr size_t kMaxRead = 64 * 1024;
    std::string text;
    ReadRegularFileInPieces(config + "user-dirs.dirs", [&text](const char* piece, size_t size) {
        text.append(piece, std::min(size, kMaxRead - text.size()));
        return text.size() < kMaxRead;
    });
    std::string found;
    std::string line;
    std::istringstream lines(text);
    while (std::getline(lines, line)) {
        size_t pos = line.find_first_not_of(" \t");
        if (pos == std::string::npos || line[pos] == '#') continue;
        if (line.compare(pos, key.size(), key) != 0) continue;
        pos += key.size();
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        if (pos >= line.size() || line[pos] != '"') continue;
        std::string value;
        bool closed = false;
        for (++pos; pos < line.size(); ++pos) {
            char c = line[pos];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && pos + 1 < line.size()) c = line[++pos];
            value += c;
        }
        if (!closed) continue;
        if (value.compare(0, 6, "$HOME/") == 0) {
            std::string home = HomeFolder();
            if (home.empty()) continue;
            value = WithSlash(home) + value.substr(6);
        } else if (value == "$HOME") {
            value = HomeFolder();
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        found = value;  // the last entry of the key wins, as when the shell sources the file
    }
    return found;
}

std::atomic<SaveFolderHook> gSaveFolderHook{nullptr};

// Whether path (with "/" separators) lies inside the save folder, as it names it.
bool InSaveFolder(const std::string& path) {
    const SaveFolderHook hook = gSaveFolderHook.load();
    if (!hook) return false;
    std::string folder = hook();
    if (folder.empty()) return false;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    folder = WithSlash(folder);
    if (path.size() + 1 == folder.size() && folder.compare(0, path.size(), path) == 0) return true;
    if (path.compare(0, folder.size(), folder) != 0) return false;
    for (size_t pos = folder.size(); pos <= path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        if (path.compare(pos, end - pos, "..") == 0) return false;
        pos = end + 1;
    }
    return true;
}

}  // namespace

bool NamesEqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

SaveFolderHook SetSaveFolderHook(SaveFolderHook hook) { return gSaveFolderHook.exchange(hook); }

std::string ResolveOwnFilePath(const std::string& path) {
    std::string wanted = path;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    return InSaveFolder(wanted) ? wanted : ResolvePath(wanted);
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

std::string ConfigFolderPath() {
    std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
    if (folder.empty()) folder = UnderHome(".config");
    return folder.empty() ? folder : WithSlash(folder);
}

std::string UserFolderPath(UserFolder which, bool create) {
    const char* key = "XDG_DOCUMENTS_DIR";
    const char* fallback = "Documents";
    switch (which) {
    case UserFolder::Documents:
        break;
    case UserFolder::Music:
        key = "XDG_MUSIC_DIR";
        fallback = "Music";
        break;
    case UserFolder::Pictures:
        key = "XDG_PICTURES_DIR";
        fallback = "Pictures";
        break;
    }
    std::string folder = UserDirsEntry(key);
    if (folder.empty()) folder = UnderHome(fallback);
    if (folder.empty()) return folder;
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    return WithSlash(folder);
}

}  // namespace backend::os
