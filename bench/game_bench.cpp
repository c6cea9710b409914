// The sample game as a player meets it: the time from starting the program to the menu's
// first presented frame, and the time of one frame while the study level plays, each
// beside the raw-GL floor's empty frame (a clear and a present, nothing drawn).
//
// Both run the game from a folder of their own that holds what the built game folder
// holds except the intro clip: without it the menu comes at once, where the clip would
// add its four seconds. Start-up runs the real program, with OAK_EXIT_AFTER_FIRST_FRAME
// set, and times it until it says its first frame is presented. The level runs in this
// process on the game's own frame loop and the real clock.
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Base/GameApp/GameApp.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "bench/bench.h"
#include "platform/oak/oak_impl.h"

extern char** environ;

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr int kStarts = 7;
constexpr int kWarmFrames = 60;
constexpr int kLevelFrames = 300;

// The game folder without the intro clip, beside the built one.
bool MakeGameFolder(const fs::path& folder) {
    const fs::path built = OAK_GAME_FOLDER;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "data", ec);
    if (ec) return false;
    // The program runs in the folder it was started from (its own, links resolved): a copy.
    fs::copy_file(OAK_GAME_BINARY, folder / "oakgame", ec);
    fs::create_symlink(fs::canonical(built / "app.ini", ec), folder / "app.ini", ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(built / "data", ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "Video") fs::create_symlink(entry.path(), folder / "data" / name, ec);
    }
    return !ec && fs::exists(folder / "data/Scripts/GameInit.lua");
}

// A fresh user for every start: the first run's path, app.ini copied and no player.
struct FreshHome {
    FreshHome() {
        char tmpl[] = "/tmp/oakbench-XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~FreshHome() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

// Milliseconds from starting the program to its word that the first frame is presented;
// negative when it never said so.
double TimeOneStart(const fs::path& folder) {
    FreshHome home;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("XDG_DATA_HOME=", 0) && v.rfind("XDG_CONFIG_HOME=", 0) && v.rfind("OAK_EXIT_AFTER_FIRST_FRAME=", 0))
            env.push_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + home.path);
    env.push_back("XDG_CONFIG_HOME=" + home.path + "/config");
    env.push_back("OAK_EXIT_AFTER_FIRST_FRAME=1");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(&v[0]);
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const std::string program = (folder / "oakgame").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    double ms = -1;
    if (spawned == 0) {
        std::string seen;
        char buffer[512];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            seen.append(buffer, static_cast<size_t>(n));
            if (ms < 0 && seen.find("first frame presented") != std::string::npos)
                ms = Seconds(start, std::chrono::steady_clock::now()) * 1000.0;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "game bench: the program ended badly:\n%s\n", seen.c_str());
            ms = -1;
        }
    }
    close(pipeFds[0]);
    return ms;
}

// Times frames of the game's own loop while the level plays, then ends the loop.
struct LevelFrames {
    static LevelFrames* sNow;
    int frame = 0;
    Stopwatch* watch = nullptr;
    Sample perFrame{0, 0};
    std::string screen;  // the current screen at the last frame

    static bool Frame() {
        LevelFrames& self = *sNow;
        const bool quit = PlinthFramework::CEngine::FrameFuncThunk();
        ++self.frame;
        if (self.frame == kWarmFrames) self.watch = new Stopwatch();
        if (self.frame == kWarmFrames + kLevelFrames) {
            self.perFrame = self.watch->Stop(kLevelFrames, 1000.0);
            Tarrock::CScreenEx* current = GetGameApp()->GetGameManager()->GetCurrentScreen();
            self.screen = current ? current->GetName() : std::string();
            delete self.watch;
            self.watch = nullptr;
            return true;
        }
        return quit;
    }
};
LevelFrames* LevelFrames::sNow = nullptr;

}  // namespace

bool RunGame(std::vector<Row>* rows) {
    (void)rows;
    const fs::path folder = fs::path(OAK_GAME_FOLDER).parent_path() / "bench-game";
    if (!MakeGameFolder(folder)) {
        std::fprintf(stderr, "game bench: no game in %s\n", OAK_GAME_FOLDER);
        return false;
    }

    std::vector<double> starts;
    for (int i = 0; i < kStarts; ++i) {
        const double ms = TimeOneStart(folder);
        if (ms < 0) return false;
        starts.push_back(ms);
    }

    // The level, in this process: a player, the level started as the menu's Play starts it.
    FreshHome home;
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    LevelFrames frames;
    std::vector<Sample> floor;
    {
        std::unique_ptr<GameApp> app(new GameApp());
        static_cast<OAK_Impl*>(app->mOak)->szAppPath = folder.string() + "/";
        if (!app->Init()) {
            std::fprintf(stderr, "game bench: the game did not start\n");
            fs::current_path(previous);
            return false;
        }
        Tarrock::CScriptManager::Instance()->RunString("GM:AddPlayer('Bench') GM:SetCurrPlayer('Bench') StartLevel()");
        LevelFrames::sNow = &frames;
        app->mOak->System_SetStateFunc(OAK_FRAMEFUNC, &LevelFrames::Frame);
        app->Run();
        LevelFrames::sNow = nullptr;
        if (frames.screen != "Study" || frames.frame != kWarmFrames + kLevelFrames) {
            std::fprintf(stderr, "game bench: the level did not play (%d frames, screen \"%s\")\n", frames.frame,
                         frames.screen.c_str());
            fs::current_path(previous);
            return false;
        }
        // The floor on the same window, in a GL context of its own.
        SDL_Window* window = static_cast<SDL_Window*>(app->mOak->System_GetStateHwnd(OAK_HWND));
        floor = FloorEmptyFrames(window, 11, 60);
    }
    fs::current_path(previous);

    const double floorWall = Median(floor, &Sample::wall), floorCpu = Median(floor, &Sample::cpu);
    std::printf("game: start-up to the menu's first frame %9.1f ms (median of %d starts; fastest %.1f ms)"
                "   raw-GL floor's empty frame %.3f ms\n",
                Median(starts), kStarts, *std::min_element(starts.begin(), starts.end()), floorWall);
    std::printf("game: frame while the level plays        %9.3f ms (CPU of the process %.3f ms; %d frames)"
                "   raw-GL floor's empty frame %.3f ms (CPU %.3f ms)\n",
                frames.perFrame.wall, frames.perFrame.cpu, kLevelFrames, floorWall, floorCpu);
    return true;
}

}  // namespace bench
