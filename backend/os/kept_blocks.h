// Large blocks that loaders take and give back, kept a little while for the next load.
//
// The launcher has every block of kLargeBlockBytes or more mapped on its own (heap.h), so
// a load that takes a fresh 4 MB block for a file's bytes or a picture's pixels faults in
// a thousand fresh pages and hands them back when it frees the block; the next load pays
// the same again. Loaders take such blocks from here instead: a block given back is kept
// for the next taker (a few at most, kKeptBlocks and kKeptBytes). Loads often come one a
// frame or further apart (the preloader's, a script's picture during play), so what is
// kept outlasts the frame; once no block has been taken or given back for
// kKeptBlocksQuietMs the frame loop gives it all back (ReleaseKeptBlocksOnceLoadsStop),
// so nothing of a run of loads stays resident once the loads are over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace backend::os {

// At most this many blocks, of at most this many bytes together, wait for a taker.
constexpr std::size_t kKeptBlocks = 4;
constexpr std::size_t kKeptBytes = std::size_t(32) << 20;
// Loads count as over once no block was taken or given back for this long.
constexpr std::uint32_t kKeptBlocksQuietMs = 2000;

// `bytes` of memory, left as they are: a kept block when one fits (not more than twice
// the size asked for), else a new one. Null when the memory cannot be had. Any thread.
void* TakeBlock(std::size_t bytes);
// Gives back what TakeBlock gave (null: nothing): a large block is kept while there is
// room, anything else is freed. Any thread.
void GiveBackBlock(void* block);
// The frame loop's, at the end of each frame: frees every kept block once no block has
// been taken or given back for kKeptBlocksQuietMs on the engine's clock (time_source.h);
// true when it did. Never waits: while a loader's thread holds the kept blocks it leaves
// them for a later frame, and with nothing kept, or the loads still going, it costs an
// atomic read or two and a look at the clock. The frame loop's thread only.
bool ReleaseKeptBlocksOnceLoadsStop();
// Frees every kept block now. Any thread.
void ReleaseKeptBlocks();
// Bytes kept now.
std::size_t KeptBlockBytes();

// For tests: the lock a thread holds while it takes or gives back a block.
void LockKeptBlocksForTest();
void UnlockKeptBlocksForTest();

}  // namespace backend::os
