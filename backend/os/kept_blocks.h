// Large blocks that loaders take and give back, kept a little while for the next load.
//
// The launcher has every block of kLargeBlockBytes or more mapped on its own (heap.h), so
// a load that takes a fresh 4 MB block for a file's bytes or a picture's pixels faults in
// a thousand fresh pages and hands them back when it frees the block; the next load pays
// the same again. Loaders take such blocks from here instead: a block given back is kept
// for the next taker (a few at most, kKeptBlocks and kKeptBytes), and whatever is kept
// goes back to the system at the end of the frame (ReleaseKeptBlocks), so a burst of loads
// reuses its memory and nothing of it stays resident once the burst is over.
#pragma once

#include <cstddef>

namespace backend::os {

// At most this many blocks, of at most this many bytes together, wait for a taker.
constexpr std::size_t kKeptBlocks = 4;
constexpr std::size_t kKeptBytes = std::size_t(32) << 20;

// `bytes` of memory, left as they are: a kept block when one fits (not more than twice
// the size asked for), else a new one. Null when the memory cannot be had. Any thread.
void* TakeBlock(std::size_t bytes);
// Gives back what TakeBlock gave (null: nothing): a large block is kept while there is
// room, anything else is freed. Any thread.
void GiveBackBlock(void* block);
// Frees every kept block. Any thread; the frame loop calls it at the end of each frame.
void ReleaseKeptBlocks();
// Bytes kept now.
std::size_t KeptBlockBytes();

}  // namespace backend::os
