// The program's entry. The game itself is a library beside the program (main.cpp and
// all it links): the launcher first asks for huge pages, which may mean starting the
// program once more, and only then loads and runs the game. Starting again costs the
// loading of everything the program links, and a launcher that links the C library
// alone makes that cost a few hundred microseconds instead of tens of milliseconds:
// the game's libraries (SDL, the GL, image, sound and video kits and theirs) are
// loaded once, in the start that runs.
#include <dlfcn.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "backend/os/launch_settings.h"

namespace {

constexpr char kGameLibrary[] = "liboakgame.so";

}  // namespace

int main() {
    // Before the game is loaded: it may start the program again.
    backend::os::ApplyLaunchSettings();

    // The library beside the program, links resolved; the working folder's when the
    // system cannot say where the program is.
    char path[PATH_MAX + sizeof kGameLibrary];
    const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    char* slash = n > 0 ? static_cast<char*>(memrchr(path, '/', static_cast<size_t>(n))) : nullptr;
    if (slash)
        std::strcpy(slash + 1, kGameLibrary);
    else
        std::snprintf(path, sizeof path, "./%s", kGameLibrary);

    // Global, as a program's own libraries are: what the game loads later (a Lua module,
    // a driver's plug-in) finds Lua, SDL and the rest as it found them when linked.
    void* game = dlopen(path, RTLD_LAZY | RTLD_GLOBAL);
    if (!game) {
        char why[512];
        std::snprintf(why, sizeof why, "%s", dlerror());
        // None beside the program (its folder gone, say): one installed on the system's
        // library path.
        if (access(path, F_OK) != 0) game = dlopen(kGameLibrary, RTLD_LAZY | RTLD_GLOBAL);
        if (!game) {
            std::fprintf(stderr, "cannot load the game's library %s: %s\n", path, why);
            return 1;
        }
    }
    auto run = reinterpret_cast<int (*)()>(dlsym(game, "OakGameMain"));
    if (!run) {
        std::fprintf(stderr, "the game's library %s has no entry OakGameMain: %s\n", path, dlerror());
        return 1;
    }
    return run();
}
