// The program's entry. Until the game's own application object stands, it runs the
// engine alone: a 1024x768 window, the frame loop over an empty entity tree, and the
// end of the process when the window closes.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/Engine/Engine.h"

namespace {

std::string SaveFolder() {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = (xdg && *xdg) ? fs::path(xdg) : fs::path(home ? home : ".") / ".local" / "share";
    fs::path folder = base / "OakAdventure";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string path = folder.string();
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

int main() {
    PlinthFramework::CEngine engine;
    engine.mScreenWidth = 1024.0f;
    engine.mScreenHeight = 768.0f;
    engine.mTitle = u"Oak Adventure";
    engine.mSaveFolder = SaveFolder();
    engine.SetupOak();
    engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
    engine.mOak->System_SetStateBool(OAK_ZBUFFER, false);
    engine.mOak->System_SetStateInt(OAK_FPS, 0);
    if (!engine.Init()) return 1;
    engine.mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    engine.Run();
    return 0;
}
