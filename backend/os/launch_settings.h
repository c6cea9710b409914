// What the program's launcher sets up for the process before the game is loaded: huge
// pages for the C library's large blocks (which may start the program again) and a
// mapping of its own for every large block. One function, so that whatever runs "as the
// program runs" (the benchmark's rows) gets the very same settings.
#pragma once

namespace backend::os {

// Called first thing in main, before any thread or library of the game is started.
void ApplyLaunchSettings();

}  // namespace backend::os
