// The program's entry. Until the game's own application object stands, it runs the
// engine's application alone: a 1024x768 logical screen in a window or full screen
// as "app.ini" says (full screen without one), letterboxed on a wide display mode
// chosen for the monitor, the frame loop over an empty entity tree, and the end of
// the process when the window closes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Tarrock/Application/Application.h"
#include "platform/os/DisplayModes.h"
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
    Tarrock::CApplication app;
    app.mScreenWidth = 1024.0f;
    app.mScreenHeight = 768.0f;
    app.mDeviceWidth = app.mScreenWidth;
    app.mDeviceHeight = app.mScreenHeight;
    ChooseDisplayMode(app.mScreenWidth, app.mScreenHeight, &app.mDeviceWidth, &app.mDeviceHeight, true);
    app.mTitle = u"Oak Adventure";
    const std::string fallback = WorkingFolder();
    app.mSaveFolder = ChooseSaveFolder("OakAdventure", fallback.empty() ? "." : fallback);
    const bool noLogs = (app.mSaveFolder == fallback || fallback.empty()) && !TestFolderWritable(fallback);
    if (noLogs)
        std::fprintf(stderr,
                     "no writable folder for the logs: neither the per-user data folders nor the working folder %s "
                     "can be written; running without logs\n",
                     fallback.empty() ? "(unreachable)" : fallback.c_str());
    // Without a writable folder a relative log name would land beside the program
    // instead; a log path naming a folder opens no file, so the core keeps no log.
    if (noLogs) app.mLogFile.clear();
    if (!app.Init()) return 1;
    app.mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
    app.Run();
    return 0;
}
