#include "platform/utils/SafeWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Tarrock {

namespace {

// "<name>.XXXXXX~save": mkstemps fills the six characters.
const char kTemporarySuffix[] = "~save";
constexpr size_t kTemporarySuffixLength = sizeof(kTemporarySuffix) - 1;
constexpr size_t kUniqueLength = 6;

// A temporary file younger than this may belong to a save still running in
// another thread or process; an older one was left by a save that was killed.
constexpr std::time_t kStaleSeconds = 60;

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Because(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (struct dirent* e = ::readdir(dir)) {
        if (!IsSaveTemporaryName(e->d_name)) continue;
        const std::string full = folder + "/" + e->d_name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < kStaleSeconds) continue;
        ::unlink(full.c_str());
    }
    ::closedir(dir);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool IsSaveTemporaryName(const std::string& name) {
    const size_t tail = 1 + kUniqueLength + kTemporarySuffixLength;
    if (name.size() <= tail) return false;
    if (name.compare(name.size() - kTemporarySuffixLength, kTemporarySuffixLength, kTemporarySuffix) != 0)
        return false;
    const size_t unique = name.size() - kTemporarySuffixLength - kUniqueLength;
    if (name[unique - 1] != '.') return false;
    for (size_t i = unique; i < unique + kUniqueLength; ++i)
        if (!IsAlnum(name[i])) return false;
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    const std::string folder = FolderOf(path);
    RemoveStaleTemporaries(folder);

    std::string tmpl = path + "." + std::string(kUniqueLength, 'X') + kTemporarySuffix;
    int fd = ::mkstemps(&tmpl[0], static_cast<int>(kTemporarySuffixLength));
    if (fd < 0) return fail(Because("can't create a file in the folder"));
    // The temporary file is private to its creator; the saved file gets the permissions
    // it would have had if written in place: those of the file it replaces, or the usual
    // ones for a new file.
    struct stat old;
    mode_t mode;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Some file systems keep no permissions at all; the save goes on there.
    (void)::fchmod(fd, mode);
    std::string why;
    bool ok = WriteAll(fd, data);
    if (!ok) why = Because("can't write the file");
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        why = Because("can't flush the file");
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = Because("can't close the file");
    }
    if (ok && std::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        why = Because("can't replace the file");
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        return fail(why);
    }
    // The rename reaches the disk with the folder. Some file systems cannot flush a
    // folder; the new file is in place all the same, so that is no failed save.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace Tarrock
