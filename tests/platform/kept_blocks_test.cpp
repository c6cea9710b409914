// Large blocks kept between loads: what is kept, how much, and for whom.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/os/heap.h"
#include "backend/os/kept_blocks.h"
#include "support/fake_clock.h"
#include "support/thread_state.h"

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

class KeptBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { backend::os::ReleaseKeptBlocks(); }
    void TearDown() override { backend::os::ReleaseKeptBlocks(); }

    // A load: a picture's pixels taken and given back.
    static void* Load(std::size_t bytes) {
        void* block = backend::os::TakeBlock(bytes);
        if (block) std::memset(block, 0x3C, bytes);
        backend::os::GiveBackBlock(block);
        return block;
    }

    testing_support::FakeClock clock;
};

// The sanitizer's own allocator stands in for the C library's, whose setting this is.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR() GTEST_SKIP() << "the C library's allocator is not in use"
#else
#define SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR() (void)0
#endif

long ResidentKb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A block given back goes to the next taker of a size it fits; one more than twice the
// size asked for, or a small one, is not handed out or kept.
TEST_F(KeptBlocksTest, AGivenBackBlockGoesToTheNextTakerItFits) {
    struct Case {
        const char* name;
        std::size_t given, asked;
        bool reused;
    } cases[] = {
        {"the same size", 4 * kMB, 4 * kMB, true},
        {"a little smaller", 4 * kMB, 3 * kMB, true},
        {"half", 4 * kMB, 2 * kMB, true},
        {"under half", 4 * kMB, 2 * kMB - 1, false},
        {"larger", 4 * kMB, 4 * kMB + 1, false},
        {"below the large-block size", backend::os::kLargeBlockBytes - 1, backend::os::kLargeBlockBytes - 1, false},
    };
    for (const Case& c : cases) {
        void* given = backend::os::TakeBlock(c.given);
        ASSERT_NE(given, nullptr) << c.name;
        std::memset(given, 0x5A, c.given);
        backend::os::GiveBackBlock(given);
        EXPECT_EQ(backend::os::KeptBlockBytes(), c.given >= backend::os::kLargeBlockBytes ? c.given : 0) << c.name;
        const std::size_t kept = backend::os::KeptBlockBytes();
        void* taken = backend::os::TakeBlock(c.asked);
        ASSERT_NE(taken, nullptr) << c.name;
        EXPECT_EQ(backend::os::KeptBlockBytes(), c.reused ? 0 : kept) << c.name;
        if (c.reused) {
            EXPECT_EQ(taken, given) << c.name;
        }
        std::memset(taken, 0xA5, c.asked);
        backend::os::GiveBackBlock(taken);
        backend::os::ReleaseKeptBlocks();
        EXPECT_EQ(backend::os::KeptBlockBytes(), 0u) << c.name;
    }
}

// However many blocks come back at once, no more than the bounds wait; the smallest
// that fits is handed out first.
TEST_F(KeptBlocksTest, WhatIsKeptStaysWithinItsBounds) {
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < backend::os::kKeptBlocks + 3; ++i) blocks.push_back(backend::os::TakeBlock(4 * kMB + i));
    void* small = backend::os::TakeBlock(2 * kMB);
    for (void* b : blocks) backend::os::GiveBackBlock(b);
    EXPECT_LE(backend::os::KeptBlockBytes(), backend::os::kKeptBlocks * (4 * kMB + 8));
    EXPECT_GE(backend::os::KeptBlockBytes(), backend::os::kKeptBlocks * 4 * kMB);
    backend::os::ReleaseKeptBlocks();
    void* huge = backend::os::TakeBlock(backend::os::kKeptBytes + kMB);
    ASSERT_NE(huge, nullptr);
    backend::os::GiveBackBlock(huge);
    EXPECT_EQ(backend::os::KeptBlockBytes(), 0u) << "a block above the byte bound is freed at once";
    void* big = backend::os::TakeBlock(3 * kMB);
    backend::os::GiveBackBlock(big);
    backend::os::GiveBackBlock(small);
    EXPECT_EQ(backend::os::TakeBlock(2 * kMB), small);
    EXPECT_EQ(backend::os::TakeBlock(2 * kMB), big);
    backend::os::GiveBackBlock(small);
    backend::os::GiveBackBlock(big);
}

// Loads a frame or more apart (the preloader's, a script's picture during play) find the
// block the last one gave back, whatever frames ended between them; once no load has come
// for kKeptBlocksQuietMs, the frame's end gives it back.
TEST_F(KeptBlocksTest, KeptBlocksOutlastFramesWhileLoadsGoOnAndGoOnceTheyStop) {
    struct Step {
        const char* name;
        std::uint32_t advance;  // the clock moves on, then the frame loads or not, and ends
        bool load;
        bool kept;  // after the frame's end
    } steps[] = {
        {"a load's frame", 0, true, true},
        {"a frame without a load", 300, false, true},
        {"a load 0.3 s after the last", 300, true, true},
        {"1.9 s after the last load", 1900, false, true},
        {"a load 1.99 s after the last", 90, true, true},
        {"1.999 s after the last load", 1999, false, true},
        {"2 s after the last load", 1, false, false},
        {"a frame later", 20, false, false},
        {"a load after the quiet", 5000, true, true},
        {"2 s after that load", 2000, false, false},
    };
    void* first = nullptr;
    for (const Step& s : steps) {
        clock.Advance(s.advance);
        if (s.load) {
            void* block = Load(4 * kMB);
            if (!first) first = block;
            // Loads while the block is kept take that very block, frames between or not.
            if (s.kept) {
                EXPECT_EQ(block, first) << s.name;
            }
        }
        backend::os::ReleaseKeptBlocksOnceLoadsStop();
        EXPECT_EQ(backend::os::KeptBlockBytes(), s.kept ? 4 * kMB : 0) << s.name;
        if (!s.kept) first = nullptr;
    }
}

// As the program runs, the block a load gave back stays resident while loads go on; once
// they stop, the process is back to what it held before them.
TEST_F(KeptBlocksTest, MemoryIsBackToWhatItWasOnceLoadsStop) {
    SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR();
    backend::os::MapLargeBlocksOnTheirOwn();
    const long before = ResidentKb();
    ASSERT_GT(before, 0);
    for (int frame = 0; frame < 5; ++frame) {
        Load(16 * kMB);
        clock.Advance(300);
        backend::os::ReleaseKeptBlocksOnceLoadsStop();
    }
    EXPECT_GE(ResidentKb() - before, 15 * 1024) << "the kept block is gone while loads go on";
    clock.Advance(backend::os::kKeptBlocksQuietMs);
    backend::os::ReleaseKeptBlocksOnceLoadsStop();
    backend::os::ReleaseKeptBlocksOnceLoadsStop();
    EXPECT_EQ(backend::os::KeptBlockBytes(), 0u);
    EXPECT_LT(ResidentKb() - before, 1024);
}

// A loader's thread (at idle priority) holding the kept blocks while the frame ends does
// not hold up the frame: the frame leaves them, and a later frame gives them back.
TEST_F(KeptBlocksTest, TheFrameNeverWaitsForTheKeptBlocks) {
    Load(4 * kMB);
    backend::os::ReleaseKeptBlocksOnceLoadsStop();
    clock.Advance(backend::os::kKeptBlocksQuietMs);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, frameDone = false;
    ::testing::AssertionResult frameDoneAlone = ::testing::AssertionSuccess();
    const pid_t frameThread = static_cast<pid_t>(::gettid());
    std::thread loader([&] {
        backend::os::LockKeptBlocksForTest();
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        // Let go once the frame has ended; should the frame's thread be seen waiting on a
        // lock instead, or not have ended at the checks' ceiling, then, so that the test
        // fails instead of hanging.
        frameDoneAlone = testing_support::WaitUnlessThreadWaits(changed, lock, [&] { return frameDone; }, frameThread);
        backend::os::UnlockKeptBlocksForTest();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    const bool released = backend::os::ReleaseKeptBlocksOnceLoadsStop();
    const std::size_t kept = backend::os::KeptBlockBytes();
    {
        std::lock_guard<std::mutex> lock(mutex);
        frameDone = true;
    }
    changed.notify_all();
    loader.join();
    EXPECT_TRUE(frameDoneAlone) << "the frame waited for the loader's thread";
    EXPECT_FALSE(released) << "the frame waited for the loader's thread";
    EXPECT_EQ(kept, 4 * kMB);
    clock.Advance(20);
    EXPECT_TRUE(backend::os::ReleaseKeptBlocksOnceLoadsStop()) << "the next frame";
    EXPECT_EQ(backend::os::KeptBlockBytes(), 0u);
}

// Nor does a load of the main thread wait while the loader's thread is at the kept
// blocks: it takes a new block, and what it gives back is freed.
TEST_F(KeptBlocksTest, ALoadNeverWaitsForTheKeptBlocksEither) {
    void* kept = Load(4 * kMB);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, loadDone = false;
    ::testing::AssertionResult loadDoneAlone = ::testing::AssertionSuccess();
    const pid_t loadThread = static_cast<pid_t>(::gettid());
    std::thread loader([&] {
        backend::os::LockKeptBlocksForTest();
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        // As above: let go once the load is done, or once the load's thread is seen waiting,
        // or at the ceiling.
        loadDoneAlone = testing_support::WaitUnlessThreadWaits(changed, lock, [&] { return loadDone; }, loadThread);
        backend::os::UnlockKeptBlocksForTest();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    void* block = backend::os::TakeBlock(4 * kMB);
    void* other = backend::os::TakeBlock(2 * kMB);
    backend::os::GiveBackBlock(other);
    {
        std::lock_guard<std::mutex> lock(mutex);
        loadDone = true;
    }
    changed.notify_all();
    loader.join();
    EXPECT_TRUE(loadDoneAlone) << "the load waited for the loader's thread";
    EXPECT_NE(block, kept) << "a new block, the kept one untouched";
    EXPECT_EQ(backend::os::KeptBlockBytes(), 4 * kMB) << "the block given back meanwhile was freed";
    backend::os::GiveBackBlock(block);
    EXPECT_EQ(backend::os::KeptBlockBytes(), 8 * kMB) << "kept again once the lock is free";
}

}  // namespace
