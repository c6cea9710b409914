// Large blocks of memory in transparent huge pages.
//
// Where the kernel gives huge pages only to memory that asks for them (its "madvise"
// setting, the usual one), the C library asks for them for its large blocks only when
// told so as the process starts, through GLIBC_TUNABLES. The start-up fills tens of
// megabytes of fresh memory (decoded pictures, the GL driver's textures and buffers),
// and faulting that in one 4 KB page at a time is a large part of the wait for the
// first frame.
#pragma once

namespace backend::os {

// The setting the C library reads for it.
extern const char kHugePagesTunable[];

// Called first thing in main: when the kernel offers huge pages on request and the
// environment does not already say how the library should ask for them, starts the
// program again (same process, arguments and environment) with the setting added. In
// that second start it puts GLIBC_TUNABLES back as it was, so that programs started
// from here inherit nothing, and takes back the name the process had in the first
// (the program's file name, which ps, top and pgrep show). Returns when nothing is to be done or the new start
// failed; the program then runs as it is.
void UseHugePagesForLargeBlocks();

// Whether the kernel gives huge pages to memory that asks for them, and only to that.
bool KernelGivesHugePagesOnRequest();

}  // namespace backend::os
