#include "backend/os/kept_blocks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "backend/os/heap.h"
#include "backend/os/time_source.h"

namespace backend::os {

namespace {

// Before every block: its size, keeping the block's start as aligned as malloc's.
constexpr std::size_t kHeader = 64;

// The lock is held only to move a pointer in or out: the texture preloader's thread,
// which runs at idle priority, takes and gives back blocks, and nothing is allocated or
// freed under it (blocks' capacity is reserved once).
struct Kept {
    std::mutex mutex;
    std::vector<unsigned char*> blocks;  // each its header's address
    std::size_t bytes = 0;
    Kept() { blocks.reserve(kKeptBlocks); }
};

Kept& Pool() {
    // Never destroyed: a loader thread may give a block back while the program ends.
    static Kept* pool = new Kept;
    return *pool;
}

std::atomic<std::size_t> gKeptBytes{0};
// Counts every take and give-back: the frame loop sees from it whether loads go on.
std::atomic<std::uint32_t> gUses{0};
// The frame loop's: the count it last saw, and the time it first saw that count.
std::atomic<std::uint32_t> gUsesSeen{0};
std::atomic<std::uint32_t> gQuietSinceMs{0};

std::size_t SizeOf(const unsigned char* header) { return *reinterpret_cast<const std::size_t*>(header); }

// Empties the pool, whose lock the caller holds; the blocks are freed by the caller
// once the lock is let go.
std::size_t TakeAllOut(Kept& pool, std::array<unsigned char*, kKeptBlocks>* out) {
    std::size_t n = 0;
    for (unsigned char* header : pool.blocks) (*out)[n++] = header;
    pool.blocks.clear();
    pool.bytes = 0;
    gKeptBytes.store(0, std::memory_order_relaxed);
    return n;
}

void FreeAll(const std::array<unsigned char*, kKeptBlocks>& blocks, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::free(blocks[i]);
}

}  // namespace

void* TakeBlock(std::size_t bytes) {
    gUses.fetch_add(1, std::memory_order_relaxed);
    if (bytes > SIZE_MAX - kHeader) return nullptr;
    if (bytes >= kLargeBlockBytes && gKeptBytes.load(std::memory_order_relaxed) > 0) {
        Kept& pool = Pool();
        // Never a wait for the lock: a thread the system left holding it would hold up a
        // load of the main thread, which takes a new block instead.
        std::unique_lock<std::mutex> lock(pool.mutex, std::try_to_lock);
        // The smallest that fits: a large one would hold its pages for a small picture.
        auto best = pool.blocks.end();
        for (auto it = pool.blocks.begin(); lock.owns_lock() && it != pool.blocks.end(); ++it) {
            const std::size_t size = SizeOf(*it);
            if (size >= bytes && size / 2 <= bytes && (best == pool.blocks.end() || size < SizeOf(*best))) best = it;
        }
        if (best != pool.blocks.end()) {
            unsigned char* header = *best;
            pool.blocks.erase(best);
            pool.bytes -= SizeOf(header);
            gKeptBytes.store(pool.bytes, std::memory_order_relaxed);
            return header + kHeader;
        }
    }
    auto* header = static_cast<unsigned char*>(std::malloc(kHeader + bytes));
    if (!header) return nullptr;
    *reinterpret_cast<std::size_t*>(header) = bytes;
    return header + kHeader;
}

void GiveBackBlock(void* block) {
    if (!block) return;
    gUses.fetch_add(1, std::memory_order_relaxed);
    unsigned char* header = static_cast<unsigned char*>(block) - kHeader;
    const std::size_t size = SizeOf(header);
    if (size >= kLargeBlockBytes && size <= kKeptBytes) {
        Kept& pool = Pool();
        // As in TakeBlock: with the lock held elsewhere, the block is simply freed.
        std::unique_lock<std::mutex> lock(pool.mutex, std::try_to_lock);
        if (lock.owns_lock() && pool.blocks.size() < kKeptBlocks && pool.bytes + size <= kKeptBytes) {
            pool.blocks.push_back(header);
            pool.bytes += size;
            gKeptBytes.store(pool.bytes, std::memory_order_relaxed);
            return;
        }
    }
    std::free(header);
}

bool ReleaseKeptBlocksOnceLoadsStop() {
    if (gKeptBytes.load(std::memory_order_relaxed) == 0) return false;
    const std::uint32_t uses = gUses.load(std::memory_order_relaxed);
    const std::uint32_t now = Time().NowMs();
    if (uses != gUsesSeen.load(std::memory_order_relaxed)) {
        // A load since the last look: the quiet starts now.
        gUsesSeen.store(uses, std::memory_order_relaxed);
        gQuietSinceMs.store(now, std::memory_order_relaxed);
        return false;
    }
    if (now - gQuietSinceMs.load(std::memory_order_relaxed) < kKeptBlocksQuietMs) return false;
    Kept& pool = Pool();
    std::array<unsigned char*, kKeptBlocks> blocks{};
    std::size_t n = 0;
    {
        // A loader holding the lock is taking or giving back a block: loads go on.
        std::unique_lock<std::mutex> lock(pool.mutex, std::try_to_lock);
        if (!lock.owns_lock() || gUses.load(std::memory_order_relaxed) != uses) return false;
        n = TakeAllOut(pool, &blocks);
    }
    FreeAll(blocks, n);
    return n > 0;
}

void ReleaseKeptBlocks() {
    if (gKeptBytes.load(std::memory_order_relaxed) == 0) return;
    Kept& pool = Pool();
    std::array<unsigned char*, kKeptBlocks> blocks{};
    std::size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        n = TakeAllOut(pool, &blocks);
    }
    FreeAll(blocks, n);
}

std::size_t KeptBlockBytes() { return gKeptBytes.load(std::memory_order_relaxed); }

void LockKeptBlocksForTest() { Pool().mutex.lock(); }
void UnlockKeptBlocksForTest() { Pool().mutex.unlock(); }

}  // namespace backend::os
