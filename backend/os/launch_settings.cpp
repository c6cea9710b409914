#include "backend/os/launch_settings.h"

#include "backend/os/heap.h"
#include "backend/os/huge_pages.h"

// Written on the C library alone: the program's launcher calls it before the game's
// library, and with it the C++ library, is loaded.

namespace backend::os {

void ApplyLaunchSettings() {
    // It may start the program again: first.
    UseHugePagesForLargeBlocks();
    MapLargeBlocksOnTheirOwn();
}

}  // namespace backend::os
