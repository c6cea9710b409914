#include "backend/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace backend::os {
namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the new file beside the old one and renames it over it, so that a crash or a
// full disk in the middle of a save never leaves a half-written file behind.
bool Replace(const std::string& path, const std::function<bool(int fd)>& fill) {
    std::string tmpl = path + ".XXXXXX";
    int fd = ::mkstemp(&tmpl[0]);
    if (fd < 0) return false;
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
    bool ok = fill(fd) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& data) {
    return Replace(path, [&](int fd) { return WriteAll(fd, data.data(), data.size()); });
}

bool ReplaceFileWithCopy(const std::string& from, const std::string& to) {
    // Without waiting: a pipe or device in the file's place must not hold the caller up.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    bool ok = Replace(to, [&](int fd) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(in, buf, sizeof(buf));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!WriteAll(fd, buf, static_cast<size_t>(n))) return false;
        }
    });
    ::close(in);
    return ok;
}

}  // namespace backend::os
