#include "backend/os/heap.h"

#include <malloc.h>

#include <atomic>

// Written on the C library alone: the program's launcher calls it before the game's
// library, and with it the C++ library, is loaded.

namespace backend::os {

namespace {
// Since the last trim: the most bytes in use these calls saw, and the fewest free bytes
// (what a trim leaves free stays counted as free: its pages are given back, the blocks
// stay on the free lists).
std::size_t gPeakInUse = 0;
std::size_t gLeastFree = 0;
std::atomic<bool> gAsked{false};
}  // namespace

void MapLargeBlocksOnTheirOwn() { mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)); }

bool GiveBackFreedHeap() {
    const struct mallinfo2 now = mallinfo2();
    if (now.uordblks > gPeakInUse) gPeakInUse = now.uordblks;
    if (now.fordblks < gLeastFree) gLeastFree = now.fordblks;
    // Blocks freed since: the use fell from its peak, or the free space grew (blocks made
    // and freed between two calls show only there).
    if (gPeakInUse - now.uordblks < kGiveBackBytes && now.fordblks - gLeastFree < kGiveBackBytes) return false;
    malloc_trim(0);
    gPeakInUse = now.uordblks;
    gLeastFree = now.fordblks;
    return true;
}

void GiveBackFreedHeapAfterThisFrame() { gAsked = true; }

bool GiveBackFreedHeapIfAsked() { return gAsked.exchange(false) && GiveBackFreedHeap(); }

}  // namespace backend::os
