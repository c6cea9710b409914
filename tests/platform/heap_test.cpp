#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend/os/heap.h"

namespace {

// Resident bytes of this process, from /proc/self/statm.
std::size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A block written all through; through a volatile pointer, so that the compiler keeps
// every allocation and its free as written.
void* volatile gLatest = nullptr;
void* Filled(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (p) std::memset(p, 0x5A, bytes);
    gLatest = p;
    return gLatest;
}

// A small block that keeps the heap's top in use above `blocks`, so that freeing them
// leaves them in the heap's middle. A hole the start left below would take a small block:
// blocks are made until one lies above, those below going into `holes` (for free()).
void* PlugAbove(const std::vector<void*>& blocks, std::vector<void*>* holes) {
    const std::uintptr_t highest = reinterpret_cast<std::uintptr_t>(*std::max_element(blocks.begin(), blocks.end()));
    void* plug = Filled(64);
    while (reinterpret_cast<std::uintptr_t>(plug) < highest) {
        holes->push_back(plug);
        plug = Filled(64);
    }
    return plug;
}

// Each case changes how the C library's allocator behaves for the rest of its process,
// so it runs in a child of its own and says by its exit code whether it went as it should.
// The child is a fresh start of the program, not a fork of this process: one forked after
// other tests ran would inherit their heap, whose free blocks take a large block before
// any mapping is made.
constexpr int kWentAsItShould = 0;
void InAFreshProcess() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

}  // namespace

// The sanitizer's own allocator stands in for the C library's, whose settings these are.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR() GTEST_SKIP() << "the C library's allocator is not in use"
#else
#define SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR() (void)0
#endif

// The C library raises its mapping threshold to the size of every mapped block freed, so
// after one large picture is freed, the next ones land in the heap and leave holes there.
// Fixed, a block of the threshold's size or more keeps a mapping of its own, which goes
// back to the system when it is freed.
TEST(HeapTest, LargeBlocksKeepMappingsOfTheirOwnAfterALargerOneIsFreed) {
    SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR();
    InAFreshProcess();
    EXPECT_EXIT(
        {
            backend::os::MapLargeBlocksOnTheirOwn();
            std::free(Filled(16u << 20));  // would raise the threshold to 16 MB
            const std::size_t heapBefore = mallinfo2().arena;
            void* block = Filled(backend::os::kLargeBlockBytes + (512u << 10));
            const struct mallinfo2 with = mallinfo2();
            const bool mapped = with.hblkhd >= backend::os::kLargeBlockBytes && with.arena - heapBefore < (256u << 10);
            std::free(block);
            const bool unmapped = mallinfo2().hblkhd < backend::os::kLargeBlockBytes;
            std::exit(mapped && unmapped ? kWentAsItShould : 1);
        },
        ::testing::ExitedWithCode(kWentAsItShould), "");
}

// Blocks freed in the middle of the heap stay resident until the pages under them are
// given back; once enough are free, one call gives them back, and with nothing more freed
// the next call does nothing.
TEST(HeapTest, FreedHeapPagesGoBackOnceEnoughAreFree) {
    SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR();
    InAFreshProcess();
    EXPECT_EXIT(
        {
            constexpr std::size_t kBlock = 48u << 10;  // under every mapping threshold: in the heap
            constexpr int kBlocks = 256;               // 12 MB
            backend::os::GiveBackFreedHeap();          // whatever the start left free
            std::vector<void*> blocks;
            for (int i = 0; i < kBlocks; ++i) blocks.push_back(Filled(kBlock));
            std::vector<void*> holes;
            void* plug = PlugAbove(blocks, &holes);  // only a trim of the heap's middle helps
            backend::os::GiveBackFreedHeap();  // sees the blocks in use
            for (void* b : blocks) std::free(b);
            const std::size_t before = ResidentBytes();
            const bool gaveBack = backend::os::GiveBackFreedHeap();
            const std::size_t after = ResidentBytes();
            const bool again = backend::os::GiveBackFreedHeap();
            std::free(plug);
            for (void* h : holes) std::free(h);
            const bool fell = before > after && before - after >= kBlock * kBlocks / 2;
            std::exit(gaveBack && fell && !again ? kWentAsItShould : 1);
        },
        ::testing::ExitedWithCode(kWentAsItShould), "");
}

// The frame loop gives the freed heap back only after a frame that asked for it (one that
// built a screen and is long already), once per asking.
TEST(HeapTest, FreedHeapGoesBackAfterTheFrameThatAskedOnly) {
    SKIP_WITHOUT_THE_C_LIBRARYS_ALLOCATOR();
    InAFreshProcess();
    EXPECT_EXIT(
        {
            constexpr std::size_t kBlock = 48u << 10;
            constexpr int kBlocks = 256;
            std::vector<void*> blocks;
            for (int i = 0; i < kBlocks; ++i) blocks.push_back(Filled(kBlock));
            std::vector<void*> holes;
            void* plug = PlugAbove(blocks, &holes);
            for (void* b : blocks) std::free(b);
            const std::size_t freed = ResidentBytes();
            const bool unasked = backend::os::GiveBackFreedHeapIfAsked();
            const std::size_t stillThere = ResidentBytes();
            backend::os::GiveBackFreedHeapAfterThisFrame();
            const bool asked = backend::os::GiveBackFreedHeapIfAsked();
            const std::size_t after = ResidentBytes();
            const bool again = backend::os::GiveBackFreedHeapIfAsked();
            std::free(plug);
            for (void* h : holes) std::free(h);
            const bool keptUntilAsked = freed <= stillThere + kBlock * kBlocks / 4;
            const bool fell = stillThere > after && stillThere - after >= kBlock * kBlocks / 2;
            std::exit(!unasked && keptUntilAsked && asked && fell && !again ? kWentAsItShould : 1);
        },
        ::testing::ExitedWithCode(kWentAsItShould), "");
}
