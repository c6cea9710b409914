// A whole-file read holds the file in one block of the file's size, reads a file whose
// size is not what the system said to its end, and fails, never throws, where no block
// of that size can be had.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>

#include "backend/os/files.h"
#include "support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

TEST(WholeFileRead, HoldsTheFileInOneBlockOfItsSize) {
    TempDir dir;
    // Sizes around and past the pieces a read hands over.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(65537),
                             std::size_t(200000), std::size_t(3) << 20}) {
        const std::string text = Pattern(size);
        WriteFile(dir.file("f"), text);
        std::string data = "left over";
        std::string reason;
        ASSERT_TRUE(backend::os::ReadRegularFile(dir.file("f"), &data, &reason)) << size << ": " << reason;
        EXPECT_TRUE(data == text) << size;
        // Not a block grown piece by piece, which holds up to twice the file.
        EXPECT_EQ(data.capacity(), std::max(size, std::string().capacity())) << size;
    }
}

TEST(WholeFileRead, AFileWhoseSizeIsNotWhatTheSystemSaysIsReadToItsEnd) {
    // Files whose status gives a size their contents do not have: the system's own.
    struct Case {
        const char* path;
        const char* what;
    } cases[] = {
        {"/proc/self/cmdline", "a size of 0 and more to read"},
        {"/sys/devices/system/cpu/online", "a size of 4096 and less to read"},
    };
    for (const Case& c : cases) {
        struct stat st;
        if (::stat(c.path, &st) != 0) continue;
        const std::string expected = ReadFile(c.path);
        ASSERT_FALSE(expected.empty()) << c.path;
        ASSERT_NE(static_cast<std::size_t>(st.st_size), expected.size()) << c.path << " has " << c.what;
        std::string data;
        ASSERT_TRUE(backend::os::ReadRegularFile(c.path, &data)) << c.path;
        EXPECT_EQ(data, expected) << c.path << ", " << c.what;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define OAK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OAK_UNDER_ASAN 1
#endif
#endif

// The address space this process has now, in bytes.
rlim_t AddressSpaceNow() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

TEST(WholeFileRead, AFileLargerThanCanBeHeldFailsWithAReason) {
#ifdef OAK_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer's allocator ends the process where a block cannot be had";
#else
    TempDir dir;
    // A gigabyte of nothing, on disk in no block, against 256 MB more address space than
    // the process has.
    const std::string path = dir.file("sparse");
    {
        std::ofstream touch(path);
    }
    ASSERT_EQ(::truncate(path.c_str(), off_t(1) << 30), 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = AddressSpaceNow() + (rlim_t(256) << 20);
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < limit.rlim_cur) limit.rlim_cur = old.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    bool read = true;
    int error = 0;
    std::string data = "kept";
    std::string reason;
    bool threw = false;
    try {
        read = backend::os::ReadRegularFile(path, &data, &reason);
        error = errno;
    } catch (...) {
        threw = true;
    }
    setrlimit(RLIMIT_AS, &old);
    ASSERT_FALSE(threw) << "the read threw";
    EXPECT_FALSE(read);
    EXPECT_EQ(error, ENOMEM);
    EXPECT_EQ(reason.rfind("can't read the file: ", 0), 0u) << reason;
    EXPECT_EQ(data, "kept");
#endif
}

}  // namespace
