// Hands a fuzz input to code that reads files by name, without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        mFd = memfd_create("fuzz-input", 0);
        if (mFd < 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = write(mFd, data + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        mPath = "/proc/self/fd/" + std::to_string(mFd);
    }
    ~MemoryFile() { close(mFd); }
    const std::string& path() const { return mPath; }

private:
    int mFd;
    std::string mPath;
};

// A folder on a memory file system for what a parser writes, removed at exit.
inline const std::string& ScratchFolder() {
    static std::string folder;
    if (folder.empty()) {
        std::string tmpl = "/dev/shm/oakfuzz-XXXXXX";
        if (!mkdtemp(&tmpl[0])) std::abort();
        folder = tmpl + "/";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    return folder;
}

}  // namespace fuzz
