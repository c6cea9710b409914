// What the program frees goes back to the system.
//
// The C library keeps what is freed for later allocations. Two habits of it make a game
// hold far more than it uses: a block larger than its mapping threshold gets a mapping of
// its own, but after the first such block is freed the threshold rises to that block's
// size, so later pictures and file buffers of the same size land in the heap, where the
// holes they leave stay resident; and the heap gives back only what lies free at its top.
// A screen built, a level loaded and the menu gone leave tens of megabytes of holes.
#pragma once

#include <cstddef>

namespace backend::os {

// Blocks of this size or more are mapped on their own, and unmapped when freed.
constexpr std::size_t kLargeBlockBytes = std::size_t(1) << 20;
// Bytes freed in the heaps that are worth a trim.
constexpr std::size_t kGiveBackBytes = std::size_t(2) << 20;

// Called first thing in main: fixes the mapping threshold at kLargeBlockBytes.
void MapLargeBlocksOnTheirOwn();

// Gives the free pages of every heap back to the system once kGiveBackBytes have been
// freed since the last time it did, as far as these calls can see (the bytes in use
// fell from their highest, or the free bytes rose from their lowest); true when it did.
// The giving back walks the heaps' free lists and asks the system page range by page
// range: some milliseconds for a game's heap, a stall in a frame that has none to spare.
bool GiveBackFreedHeap();

// For a frame that is long already (a screen was built in it): asks the frame loop to
// give the freed heap back once the frame is done. Any thread.
void GiveBackFreedHeapAfterThisFrame();
// The frame loop's end of a frame: GiveBackFreedHeap when asked since the last call.
bool GiveBackFreedHeapIfAsked();

}  // namespace backend::os
