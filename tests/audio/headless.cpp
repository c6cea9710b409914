// Sound tests play into SDL's silent driver unless a test chooses another; the
// machines that run them need not have a sound card.
#include <stdlib.h>

namespace {
const bool kSilentOutput = [] {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();
}  // namespace
