// The game's program, which the launcher (launcher.cpp) loads and runs: the game's
// application, started in the program's own folder so that the scripts (read relative
// to the working folder) and the resources (read relative to the program's folder)
// come from the same game folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "Base/GameApp/GameApp.h"
#include "framework/Engine/Engine.h"
#include "platform/log/GameLog.h"
#include "platform/os/SaveFolder.h"

namespace {

GameApp* gApp = nullptr;

// For the start-up benchmark (OAK_EXIT_AFTER_FIRST_FRAME=1): once the first frame has been
// presented the program says so on standard error and ends as the game's Quit would.
bool RenderThenEnd() {
    const bool result = PlinthFramework::CEngine::RenderFuncThunk();
    static bool said = false;
    if (!said && gApp) {
        said = true;
        std::fputs("first frame presented\n", stderr);
        std::fflush(stderr);
        gApp->Exit();
    }
    return result;
}

// The folder the program was started from, absolute and ending with a separator;
// empty when the system cannot say.
std::string ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::string();
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int OakGameMain() {
    const std::string folder = ProgramFolder();
    if (folder.empty() || chdir(folder.c_str()) != 0)
        std::fprintf(stderr, "cannot enter the program's folder %s: the game's files are looked for in %s\n",
                     folder.empty() ? "(unknown)" : folder.c_str(), "the working folder");

    std::unique_ptr<GameApp> app(new GameApp());
    // The save folder falls back to the working folder; when even that cannot be
    // written the game runs without logs rather than writing them elsewhere.
    const bool fellBack = app->mSaveFolder == "./" || app->mSaveFolder == ".";
    if (fellBack && !TestFolderWritable("./")) {
        std::fprintf(stderr,
                     "no writable folder for the logs: neither the per-user data folders nor the game's folder %s "
                     "can be written; running without logs\n",
                     folder.empty() ? "(unknown)" : folder.c_str());
        // A log path naming a folder opens no file, so the core keeps no log; the user has
        // been told, so neither log says so again.
        app->mLogFile.clear();
        SetRunningWithoutLogs();
    }
    // A start that fails has said why on standard error and in the logs.
    if (!app->Init()) return 1;
    const char* once = std::getenv("OAK_EXIT_AFTER_FIRST_FRAME");
    if (once && *once && *once != '0') {
        gApp = app.get();
        app->mOak->System_SetStateFunc(OAK_RENDERFUNC, &RenderThenEnd);
    }
    app->Run();
    return 0;
}
