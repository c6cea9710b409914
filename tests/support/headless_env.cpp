// Every test program runs headless: a real GL context on Mesa's offscreen driver, a
// silent mixer, and a per-build home for whatever the code under test saves. Values
// already in the environment win, so a test run can still point them elsewhere.
#include <stdlib.h>

namespace {
const bool kHeadless = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("XDG_DATA_HOME", OAK_TEST_HOME, 0);
    // The settings key store and the user-folder list live here: never the real user's.
    setenv("XDG_CONFIG_HOME", OAK_TEST_HOME "/config", 0);
    return true;
}();
}  // namespace
