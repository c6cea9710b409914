#include "backend/os/kept_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "backend/os/heap.h"

namespace backend::os {

namespace {

// Before every block: its size, keeping the block's start as aligned as malloc's.
constexpr std::size_t kHeader = 64;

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

std::size_t SizeOf(const unsigned char* header) { return *reinterpret_cast<const std::size_t*>(header); }

}  // namespace

void* TakeBlock(std::size_t bytes) {
    if (bytes > SIZE_MAX - kHeader) return nullptr;
    if (bytes >= kLargeBlockBytes && gKeptBytes.load(std::memory_order_relaxed) > 0) {
        Kept& pool = Pool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        // The smallest that fits: a large one would hold its pages for a small picture.
        auto best = pool.blocks.end();
        for (auto it = pool.blocks.begin(); it != pool.blocks.end(); ++it) {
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
    unsigned char* header = static_cast<unsigned char*>(block) - kHeader;
    const std::size_t size = SizeOf(header);
    if (size >= kLargeBlockBytes && size <= kKeptBytes) {
        Kept& pool = Pool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.blocks.size() < kKeptBlocks && pool.bytes + size <= kKeptBytes) {
            pool.blocks.push_back(header);
            pool.bytes += size;
            gKeptBytes.store(pool.bytes, std::memory_order_relaxed);
            return;
        }
    }
    std::free(header);
}

void ReleaseKeptBlocks() {
    if (gKeptBytes.load(std::memory_order_relaxed) == 0) return;
    Kept& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    for (unsigned char* header : pool.blocks) std::free(header);
    pool.blocks.clear();
    pool.bytes = 0;
    gKeptBytes.store(0, std::memory_order_relaxed);
}

std::size_t KeptBlockBytes() { return gKeptBytes.load(std::memory_order_relaxed); }

}  // namespace backend::os
