// The program's entry. Until the game's own application object stands, it runs the
// engine alone: a 1024x768 window, the frame loop over an empty entity tree, and the
// end of the process when the window closes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "framework/Engine/Engine.h"
#include "platform/os/SaveFolder.h"

namespace {

// The working folder, absolute: the core resolves relative names against the
// program's own folder and the HTML log against the working one, and both logs
// must land in the same fallback folder.
std::string WorkingFolder() {
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    if (ec || folder.empty()) return std::string();
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

int main() {
    PlinthFramework::CEngine engine;
    engine.mScreenWidth = 1024.0f;
    engine.mScreenHeight = 768.0f;
    engine.mTitle = u"Oak Adventure";
    const std::string fallback = WorkingFolder();
    engine.mSaveFolder = ChooseSaveFolder("OakAdventure", fallback.empty() ? "." : fallback);
    const bool noLogs = (engine.mSaveFolder == fallback || fallback.empty()) && !TestFolderWritable(fallback);
    if (noLogs)
        std::fprintf(stderr,
                     "no writable folder for the logs: neither the per-user data folders nor the working folder %s "
                     "can be written; running without logs\n",
                     fallback.empty() ? "(unreachable)" : fallback.c_str());
    // Without a writable folder a relative log name would land beside the program instead.
    if (noLogs) engine.mLogFile.clear();
    engine.SetupOak();
    if (noLogs) engine.mOak->System_SetStateString(OAK_LOGFILE, static_cast<const char*>(nullptr));
    engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
    engine.mOak->System_SetStateBool(OAK_ZBUFFER, false);
    engine.mOak->System_SetStateInt(OAK_FPS, 0);
    if (!engine.Init()) return 1;
    engine.mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    engine.Run();
    return 0;
}
