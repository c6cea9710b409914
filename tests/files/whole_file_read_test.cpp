// A whole-file read holds the file in one block of the file's size, filled by one read
// of that size, reads a file whose size is not what the system said to its end, and
// fails, never throws, where no block of that size can be had.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>

#include "backend/os/files.h"
#include "support/address_space.h"
#include "support/sanitizer.h"
#include "support/temp_dir.h"

using backend::os::FileBlock;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// Whether the block's contents are followed by its zero bytes.
bool EndsInZeros(const FileBlock& block) {
    for (std::size_t i = 0; i < FileBlock::kZeroTail; ++i)
        if (block.data()[block.size() + i] != '\0') return false;
    return true;
}

// Sizes around and past the pieces a read of the system hands over, and past the size
// from which the heap maps a block on its own.
const std::size_t kSizes[] = {0, 1, 3, 4, 5, 65536, 65537, 200000, std::size_t(3) << 20};

TEST(WholeFileRead, HoldsTheFileInOneBlockOfItsSize) {
    TempDir dir;
    for (std::size_t size : kSizes) {
        const std::string text = Pattern(size);
        WriteFile(dir.file("f"), text);
        FileBlock data;
        std::string reason;
        ASSERT_TRUE(backend::os::ReadRegularFile(dir.file("f"), &data, &reason)) << size << ": " << reason;
        ASSERT_EQ(data.size(), size);
        EXPECT_TRUE(data.view() == text) << size;
        // Not a block grown piece by piece, which holds up to twice the file.
        EXPECT_EQ(data.capacity(), size) << size;
        // A reader of C strings finds the contents' end, and may look past a UTF-8 lead
        // byte at the very end.
        EXPECT_TRUE(EndsInZeros(data)) << size;
        EXPECT_EQ(std::strlen(data.c_str()), size) << size;
    }
}

// The read calls this thread made, and the bytes they gave, as the system counts them.
struct ReadCount {
    long long calls = -1;
    long long bytes = -1;
    long long own = 0;  // the bytes this count's own read of the counts gave
};

ReadCount CountReads() {
    ReadCount count;
    char text[1024];
    const int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return count;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return count;
    text[n] = '\0';
    count.own = n;
    const char* calls = std::strstr(text, "syscr:");
    const char* bytes = std::strstr(text, "rchar:");
    if (calls) count.calls = std::atoll(calls + 6);
    if (bytes) count.bytes = std::atoll(bytes + 6);
    return count;
}

TEST(WholeFileRead, FillsTheBlockWithOneReadOfTheFilesSize) {
    // Each count reads the counts once, after they are taken: two counts with nothing
    // between them show what a count adds.
    const ReadCount first = CountReads();
    const ReadCount second = CountReads();
    if (first.calls < 0 || first.bytes < 0) GTEST_SKIP() << "the system counts no reads of a thread";
    ASSERT_EQ(second.bytes - first.bytes, first.own) << "a count's own read is not counted as expected";
    const long long countCalls = second.calls - first.calls;
    TempDir dir;
    for (std::size_t size : kSizes) {
        WriteFile(dir.file("f"), Pattern(size));
        FileBlock data;
        const ReadCount before = CountReads();
        ASSERT_TRUE(backend::os::ReadRegularFile(dir.file("f"), &data)) << size;
        const ReadCount after = CountReads();
        const long long calls = after.calls - before.calls - countCalls;
        const long long bytes = after.bytes - before.bytes - before.own;
        // The file's bytes, all in the first read, and a read that finds the end.
        EXPECT_EQ(bytes, static_cast<long long>(size)) << size;
        EXPECT_EQ(calls, size == 0 ? 1 : 2) << size;
        EXPECT_EQ(data.size(), size);
    }
}

TEST(WholeFileRead, TheBlockMovesAndIsCutInPlace) {
    static_assert(!std::is_copy_constructible_v<FileBlock> && !std::is_copy_assignable_v<FileBlock>,
                  "a file's block is never copied");
    TempDir dir;
    WriteFile(dir.file("f"), "first line\r\nsecond");
    FileBlock read;
    ASSERT_TRUE(backend::os::ReadRegularFile(dir.file("f"), &read));
    const char* bytes = read.data();

    FileBlock moved(std::move(read));
    EXPECT_EQ(moved.data(), bytes) << "the block itself moves";
    EXPECT_EQ(moved.view(), "first line\r\nsecond");
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(read.capacity(), 0u);
    EXPECT_STREQ(read.c_str(), "");
    EXPECT_TRUE(EndsInZeros(read));

    FileBlock assigned;
    WriteFile(dir.file("g"), "other");
    ASSERT_TRUE(backend::os::ReadRegularFile(dir.file("g"), &assigned));
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), bytes);
    EXPECT_TRUE(moved.empty());

    assigned.truncate(10);
    EXPECT_EQ(assigned.view(), "first line");
    EXPECT_STREQ(assigned.c_str(), "first line");
    EXPECT_TRUE(EndsInZeros(assigned));
    assigned.truncate(20);  // no longer than it is: as it was
    EXPECT_EQ(assigned.view(), "first line");

    // A read into a block that holds a file takes the new file's place.
    ASSERT_TRUE(backend::os::ReadRegularFile(dir.file("g"), &assigned));
    EXPECT_EQ(assigned.view(), "other");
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
        FileBlock data;
        ASSERT_TRUE(backend::os::ReadRegularFile(c.path, &data)) << c.path;
        EXPECT_EQ(data.view(), expected) << c.path << ", " << c.what;
        EXPECT_TRUE(EndsInZeros(data)) << c.path;
    }
}

// A reader's ceiling: a file of that size is read; one byte more is refused, whether
// its status says so or it says less (a file of the system's own that grows as it is
// read), and the block holds what it held.
TEST(WholeFileRead, AFileLargerThanTheReadersCeilingIsRefused) {
    TempDir dir;
    WriteFile(dir.file("at"), std::string(4096, 'a'));
    WriteFile(dir.file("above"), std::string(4097, 'a'));
    const std::string cmdline = ReadFile("/proc/self/cmdline");  // its status says 0 bytes
    ASSERT_GT(cmdline.size(), 1u);
    struct Case {
        std::string path;
        std::size_t ceiling;
        bool read;
    } cases[] = {
        {dir.file("at"), 4096, true},
        {dir.file("above"), 4096, false},
        {"/proc/self/cmdline", cmdline.size(), true},
        {"/proc/self/cmdline", cmdline.size() - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " against " + std::to_string(c.ceiling));
        const std::string expected = ReadFile(c.path);
        FileBlock data;
        WriteFile(dir.file("held"), "held");
        ASSERT_TRUE(backend::os::ReadRegularFile(dir.file("held"), &data));
        std::string reason;
        errno = 0;
        EXPECT_EQ(backend::os::ReadRegularFile(c.path, &data, &reason, c.ceiling), c.read);
        if (c.read) {
            EXPECT_EQ(data.view(), expected);
            EXPECT_TRUE(EndsInZeros(data));
        } else {
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(reason, std::string("can't read the file: ") + std::strerror(EFBIG));
            EXPECT_EQ(data.view(), "held");
        }
    }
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
    // A block that holds a file before the read, and keeps it.
    const std::string small = dir.file("small");
    WriteFile(small, "kept");
    FileBlock data;
    ASSERT_TRUE(backend::os::ReadRegularFile(small, &data));
    rlimit old{};
    ASSERT_TRUE(testing_support::LimitAddressSpaceToRoomOf(rlim_t(256) << 20, &old));
    bool read = true;
    int error = 0;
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
    EXPECT_EQ(data.view(), "kept");
#endif
}

}  // namespace
