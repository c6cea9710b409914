#include "platform/os/SaveFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "backend/os/files.h"
#include "backend/os/paths.h"
#include "platform/log/GameLog.h"

namespace {

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

}  // namespace

std::string SpecialFolderPath(int identifier, bool create) {
    using backend::os::AppDataFolder;
    using backend::os::UserFolder;
    switch (identifier) {
    case SAVE_FOLDER_APPDATA:
        return backend::os::AppDataFolderPath(AppDataFolder::Roaming, create);
    case SAVE_FOLDER_COMMON_APPDATA:
        return backend::os::AppDataFolderPath(AppDataFolder::Common, create);
    case SAVE_FOLDER_LOCAL_APPDATA:
        return backend::os::AppDataFolderPath(AppDataFolder::Local, create);
    case SPECIAL_FOLDER_DOCUMENTS:
        return backend::os::UserFolderPath(UserFolder::Documents, create);
    case SPECIAL_FOLDER_MUSIC:
        return backend::os::UserFolderPath(UserFolder::Music, create);
    case SPECIAL_FOLDER_PICTURES:
        return backend::os::UserFolderPath(UserFolder::Pictures, create);
    default:
        return std::string();
    }
}

std::string MakeSaveFolder(int identifier, const std::string& subPath) {
    std::string base = SpecialFolderPath(identifier, true);
    if (base.empty()) return base;

    std::string sub = subPath;
    std::replace(sub.begin(), sub.end(), '\\', '/');
    if (!sub.empty() && sub.front() == '/') sub.erase(0, 1);
    if (!sub.empty() && !EndsWithSeparator(sub)) sub += '/';
    std::string folder = base + sub;
    // Each level from the top; folders that exist or cannot be made are left to the write test.
    for (size_t slash = folder.find('/', base.size()); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash + 1).c_str(), 0755);
    return folder;
}

bool TestFolderWritable(std::string folder) {
    std::string path = folder + "writetest.dat";
    std::replace(path.begin(), path.end(), '\\', '/');
    // A pipe or device of that name is no proof that a file can be written here: the
    // folder counts as not writable, as when the test file cannot be made, and what
    // stands there is left alone.
    struct stat made;
    int fd = backend::os::OpenRegularFileForWriting(path, O_WRONLY | O_CREAT | O_TRUNC, 0644, &made);
    if (fd < 0) return false;
    const bool ok = write(fd, "test!", 5) > 0;
    close(fd);
    // Only the file this test wrote is removed, not one put in its place since.
    struct stat there;
    if (lstat(path.c_str(), &there) == 0 && there.st_dev == made.st_dev && there.st_ino == made.st_ino)
        unlink(path.c_str());
    return ok;
}

std::string ChooseSaveFolder(const std::string& subPath, const std::string& fallback) {
    for (int identifier : {SAVE_FOLDER_APPDATA, SAVE_FOLDER_COMMON_APPDATA, SAVE_FOLDER_LOCAL_APPDATA}) {
        std::string folder = MakeSaveFolder(identifier, subPath);
        if (TestFolderWritable(folder)) return folder;
    }
    CGameLog::Instance()->Warning("Unable to find suitable folder to save data.");
    // File names are appended to the folder: "." must not turn "app.ini" into ".app.ini".
    if (!fallback.empty() && !EndsWithSeparator(fallback)) return fallback + "/";
    return fallback;
}
