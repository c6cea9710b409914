// Large blocks kept between loads: what is kept, how much, and for whom.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/os/heap.h"
#include "backend/os/kept_blocks.h"

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

class KeptBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { backend::os::ReleaseKeptBlocks(); }
    void TearDown() override { backend::os::ReleaseKeptBlocks(); }
};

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

}  // namespace
