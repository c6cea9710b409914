#include "backend/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <utility>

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

// "<name>.XXXXXX~save": mkstemps fills the six characters.
const char kTemporarySuffix[] = "~save";
constexpr size_t kTemporarySuffixLength = sizeof(kTemporarySuffix) - 1;
constexpr size_t kUniqueLength = 6;

// A temporary file younger than this may belong to a write still running in another
// thread or process (another copy of the program on the same save folder, one that
// has just started among them); an older one was left by a writer that was killed.
constexpr std::time_t kStaleSeconds = 60;

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Because(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Removes this user's temporary files of our naming from the folder once they are stale;
// the number removed.
int RemoveTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (struct dirent* e = ::readdir(dir)) {
        if (!IsReplacementTemporaryName(e->d_name)) continue;
        const std::string full = folder + "/" + e->d_name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < kStaleSeconds) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

// Writes the new file beside the old one and renames it over it, so that a crash or a
// full disk in the middle of a save never leaves a half-written file behind.
bool Replace(const std::string& path, const std::function<bool(int fd)>& fill, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    // Only a regular file is an old save: a pipe or device at the path (a link to one
    // among them) is someone else's and stays. A folder there cannot be renamed over.
    struct stat old;
    const bool existed = ::stat(path.c_str(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return fail(Because("can't replace the file"));
    }
    if (existed && !S_ISREG(old.st_mode)) {
        errno = EINVAL;
        return fail("not a regular file");
    }
    const std::string folder = FolderOf(path);
    RemoveTemporaries(folder);

    std::string tmpl = path + "." + std::string(kUniqueLength, 'X') + kTemporarySuffix;
    int fd = ::mkstemps(&tmpl[0], static_cast<int>(kTemporarySuffixLength));
    if (fd < 0) return fail(Because("can't create a file in the folder"));
    // The temporary file is private to its creator; the saved file gets the permissions
    // it would have had if written in place: those of the file it replaces, or the usual
    // ones for a new file.
    mode_t mode;
    if (existed) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Some file systems keep no permissions at all; the save goes on there.
    (void)::fchmod(fd, mode);
    std::string why;
    bool ok = fill(fd);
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

}  // namespace

bool IsReplacementTemporaryName(const std::string& name) {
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

int RemoveStaleTemporaryFiles(const std::string& folder) {
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // An empty folder name is the current folder, as it is for the names put after it.
    return RemoveTemporaries(name.empty() ? std::string(".") : name);
}

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* reason) {
    return Replace(path, [&](int fd) { return WriteAll(fd, data.data(), data.size()); }, reason);
}

namespace {

// Opens path with flags, so that a pipe or device in a file's place never holds the
// caller up (O_NONBLOCK), and keeps it only when it is a regular file, blocking again;
// -1 otherwise, errno saying why: EISDIR for a folder, EINVAL for anything else that is
// there but is no regular file.
int OpenRegularOnly(const std::string& path, int flags, mode_t mode, struct stat* st) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    const bool stated = ::fstat(fd, st) == 0;
    if (!stated || !S_ISREG(st->st_mode)) {
        // errno says why, for callers that show the system's text.
        const int error = !stated ? errno : S_ISDIR(st->st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int OpenRegularFileForReading(const std::string& path, struct stat* st) {
    return OpenRegularOnly(path, O_RDONLY, 0, st);
}

int OpenRegularFileForWriting(const std::string& path, int flags, mode_t mode, struct stat* st) {
    struct stat own;
    // A terminal in the file's place must not become the program's own either. A pipe with
    // a reader opens, and is refused all the same before anything is written.
    const int out = OpenRegularOnly(path, flags | O_NOCTTY, mode, st ? st : &own);
    // A pipe without a reader fails the open at once (ENXIO, as a device without its
    // hardware or a socket does): no regular file either.
    if (out < 0 && errno == ENXIO) errno = EINVAL;
    return out;
}

std::FILE* OpenRegularFileStream(const std::string& path, struct stat* st) {
    struct stat own;
    const int in = OpenRegularFileForReading(path, st ? st : &own);
    if (in < 0) return nullptr;
    std::FILE* f = ::fdopen(in, "rb");
    if (!f) {
        const int error = errno;
        ::close(in);
        errno = error;
    }
    return f;
}

namespace {

// Opens a regular file for reading, its status in *st; -1 for anything else, the reason
// in *reason.
int OpenRegularFile(const std::string& path, std::string* reason, const char* what, struct stat* st) {
    const int in = OpenRegularFileForReading(path, st);
    if (in < 0 && reason) *reason = errno == EISDIR || errno == EINVAL ? "not a regular file" : Because(what);
    return in;
}

// Hands the file's contents to `take` in pieces read into the caller's buffer; false on
// a read error (errno saying why) or when `take` refuses a piece.
bool ReadPieces(int in, char* buf, size_t bufBytes, const std::function<bool(const char*, size_t)>& take) {
    for (;;) {
        ssize_t n = ::read(in, buf, bufBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!take(buf, static_cast<size_t>(n))) return false;
    }
}

bool ReadPieces(int in, const std::function<bool(const char*, size_t)>& take) {
    char buf[65536];
    return ReadPieces(in, buf, sizeof(buf), take);
}

}  // namespace

bool ReplaceFileWithCopy(const std::string& from, const std::string& to, std::string* reason) {
    struct stat st;
    int in = OpenRegularFile(from, reason, "can't open the file to copy", &st);
    if (in < 0) return false;
    bool ok = Replace(to, [&](int fd) {
        return ReadPieces(in, [fd](const char* data, size_t size) { return WriteAll(fd, data, size); });
    }, reason);
    ::close(in);
    return ok;
}

FileBlock::FileBlock(FileBlock&& other) noexcept
    : mBytes(other.mBytes), mSize(other.mSize), mCapacity(other.mCapacity) {
    other.mBytes = nullptr;
    other.mSize = 0;
    other.mCapacity = 0;
}

FileBlock& FileBlock::operator=(FileBlock&& other) noexcept {
    if (this != &other) {
        std::free(mBytes);
        mBytes = other.mBytes;
        mSize = other.mSize;
        mCapacity = other.mCapacity;
        other.mBytes = nullptr;
        other.mSize = 0;
        other.mCapacity = 0;
    }
    return *this;
}

FileBlock::~FileBlock() { std::free(mBytes); }

void FileBlock::truncate(std::size_t size) noexcept {
    if (size >= mSize) return;
    mSize = size;
    std::memset(mBytes + size, 0, kZeroTail);
}

namespace {

// Growing a block for a file that turned out larger than its status said: by as much
// as it holds, and at least this much, so that a file of no stated size (the system's
// own files) is not read a few bytes a time.
constexpr std::size_t kLeastGrowth = std::size_t(64) << 10;
// A block left with more room than this unused (a file that shrank while it was read, or
// grew by less than the block did) is cut to its contents.
constexpr std::size_t kMostUnused = std::size_t(64) << 10;

}  // namespace

bool ReadRegularFile(const std::string& path, FileBlock* block, std::string* reason, std::size_t ceiling) {
    struct stat st;
    const int in = OpenRegularFile(path, reason, "can't open the file", &st);
    if (in < 0) return false;
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > ceiling) {
        ::close(in);
        errno = EFBIG;
        if (reason) *reason = Because("can't read the file");
        return false;
    }
    // One block of the size the file has now, which nothing fills before the read, and
    // one read of that size into it. The read asks for the zero tail's room as well:
    // a file that has grown since its status was taken fills it, and is read on to its
    // end into a larger block. Only a read that gives nothing ends the reading, so the
    // usual file takes a second read, of nothing; one that shrank ends early.
    const std::size_t most = std::numeric_limits<std::ptrdiff_t>::max() - FileBlock::kZeroTail;
    std::size_t room = 0;  // the block's bytes, the zero tail's included
    char* bytes = nullptr;
    if (st.st_size >= 0 && static_cast<std::uintmax_t>(st.st_size) <= most) {
        room = static_cast<std::size_t>(st.st_size) + FileBlock::kZeroTail;
        bytes = static_cast<char*>(std::malloc(room));
    }
    std::size_t done = 0;
    int error = bytes ? 0 : ENOMEM;
    while (bytes) {
        if (done == room) {
            const std::size_t growth = std::max(room, kLeastGrowth);
            char* larger = growth <= most && room <= most - growth
                               ? static_cast<char*>(std::realloc(bytes, room + growth))
                               : nullptr;
            if (!larger) {
                error = ENOMEM;
                break;
            }
            bytes = larger;
            room += growth;
        }
        const ssize_t n = ::read(in, bytes + done, room - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        if (done > ceiling) {
            error = EFBIG;
            break;
        }
    }
    ::close(in);
    // The zero tail behind the contents: room for it where the file grew into it, and
    // the room left unused given back.
    const std::size_t need = done + FileBlock::kZeroTail;
    if (!error && (room < need || room - need > kMostUnused)) {
        if (char* fitting = static_cast<char*>(std::realloc(bytes, need))) {
            bytes = fitting;
            room = need;
        } else if (room < need) {
            error = ENOMEM;
        }
    }
    if (error) {
        std::free(bytes);
        errno = error;
        if (reason) *reason = Because("can't read the file");
        return false;
    }
    std::memset(bytes + done, 0, FileBlock::kZeroTail);
    FileBlock whole;
    whole.mBytes = bytes;
    whole.mSize = done;
    whole.mCapacity = room - FileBlock::kZeroTail;
    *block = std::move(whole);
    return true;
}

bool ReadRegularFileInPieces(const std::string& path, const std::function<bool(const char*, std::size_t)>& take,
                             std::string* reason) {
    struct stat st;
    const int in = OpenRegularFile(path, reason, "can't open the file", &st);
    if (in < 0) return false;
    bool refused = false;
    auto taking = [&](const char* piece, std::size_t size) {
        if (take(piece, size)) return true;
        refused = true;
        return false;
    };
    bool ok = false;
    try {
        ok = ReadPieces(in, taking);
    } catch (...) {
        ::close(in);
        throw;
    }
    const int error = errno;
    ::close(in);
    if (!ok && !refused) {
        errno = error;
        if (reason) *reason = Because("can't read the file");
    }
    return ok;
}

int WriteAllAt(int fd, off_t at, std::string_view data, std::size_t* written) {
    std::size_t done = 0;
    int error = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return error;
}

int EndFileAt(int fd, off_t at, std::initializer_list<std::string_view> endings) {
    int which = 0;
    for (std::string_view ending : endings) {
        if (WriteAllAt(fd, at, ending) == 0 && ::ftruncate(fd, at + static_cast<off_t>(ending.size())) == 0)
            return which;
        ++which;
    }
    ::ftruncate(fd, at);
    return -1;
}

}  // namespace backend::os
