// The sample game as a player meets it: the time from starting the program to the menu's
// first presented frame, and the time of one frame while the study level plays, each
// beside the raw-GL floor's empty frame (a clear and a present, nothing drawn).
//
// The start-up row is judged against LOVE (the Debian package love, which the bench
// target installs with scripts/setup.sh --bench) running bench/love-hello, a hello world
// that quits after its first frame: the wall clock from starting each program to its
// word that its first frame is presented, the two taking turns, the CPU time of each
// process beside it.
//
// Memory has two judged rows. The first sets the resident memory of the level less that
// of a window that has drawn one full-window textured quad (oak_empty_window draw: SDL,
// a GL 3.3 context of the game's window size, one quad, nothing of the engine) against
// the bytes the level holds: the image size times 4 bytes of every texture the core
// holds, plus the 16-bit samples of every sound held in memory. The second sets the
// level's resident memory against LOVE holding and drawing the level's own pictures
// (bench/love-level, given the files the level's textures came from). The level runs in
// a process of its own, from the built game folder, reached as a player reaches it: the
// intro clip skipped with a click, the menu, its Play clicked; it plays until the
// level's preloads are in. The blocks its loads kept for a next load, which would go back
// 2 s after the last load, are given back before it is measured, and told beside. An
// empty window's memory is printed for the record.
//
// Start-up and the frame time run the game from a folder of their own that holds what
// the built game folder holds except the intro clip: without it the menu comes at once,
// where the clip would add its four seconds. Start-up runs the real program, with OAK_EXIT_AFTER_FIRST_FRAME
// set, and times it until it says its first frame is presented. The level runs in this
// process on the game's own frame loop and the real clock.
#include <SDL.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <fstream>
#include <mutex>

#include "Base/GameApp/GameApp.h"
#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/Resources/ResourcePreloadManager.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/audio/frame_source.h"
#include "backend/os/heap.h"
#include "backend/os/huge_pages.h"
#include "backend/os/kept_blocks.h"
#include "backend/os/launch_settings.h"
#include "bench/bench.h"
#include "platform/oak/oak_impl.h"

extern char** environ;

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr int kStarts = 7;          // without LOVE: the engine alone
constexpr int kStartRounds = 15;    // engine and LOVE taking turns, at least
constexpr int kMemoryRounds = 3;    // at least
constexpr int kMemoryMostFrames = 1500;  // the level's preloads are in long before
constexpr int kWarmFrames = 60;
constexpr int kControlFadeFrames = 30;  // a screen's fade before its control is clicked
constexpr int kStageMostFrames = 900;   // for a control to take the mouse
constexpr int kLevelFrames = 300;

// The game folder without the intro clip, beside the built one.
bool MakeGameFolder(const fs::path& folder) {
    const fs::path built = OAK_GAME_FOLDER;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "data", ec);
    if (ec) return false;
    // The program runs in the folder it was started from (its own, links resolved): a copy,
    // with the game's library it loads from beside it.
    fs::copy_file(OAK_GAME_BINARY, folder / "oakgame", ec);
    fs::copy_file(OAK_GAME_LIBRARY, folder / fs::path(OAK_GAME_LIBRARY).filename(), ec);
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

// One run of a program that says "first frame presented" on standard error.
struct Run {
    double ms = -1;      // from the start to that word; negative when it never came
    double cpuMs = 0;    // CPU time of the process, all of it
    std::string output;  // what it wrote on standard error
};

// Runs `argv` with the environment less the variables `drop` starts with, plus `add`.
Run RunToFirstFrame(const std::vector<std::string>& argv, const std::vector<std::string>& drop,
                    const std::vector<std::string>& add, bool outputOnStdout = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool dropped = false;
        for (const std::string& d : drop) dropped = dropped || v.rfind(d, 0) == 0;
        if (!dropped) env.push_back(v);
    }
    env.insert(env.end(), add.begin(), add.end());
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(&a[0]);
    argp.push_back(nullptr);

    Run run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    if (outputOnStdout) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[512];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            run.output.append(buffer, static_cast<size_t>(n));
            if (run.ms < 0 && run.output.find("first frame presented") != std::string::npos)
                run.ms = Seconds(start, std::chrono::steady_clock::now()) * 1000.0;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.cpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6) *
                    1000.0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "game bench: %s ended badly:\n%s\n", args[0].c_str(), run.output.c_str());
            run.ms = -1;
        }
    } else {
        std::fprintf(stderr, "game bench: %s cannot be started\n", args[0].c_str());
    }
    close(pipeFds[0]);
    return run;
}

// The game from `folder` as a first run: a fresh user, app.ini copied, no player.
Run StartGame(const fs::path& folder) {
    FreshHome home;
    return RunToFirstFrame({(folder / "oakgame").string()},
                           {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "OAK_EXIT_AFTER_FIRST_FRAME="},
                           {"XDG_DATA_HOME=" + home.path, "XDG_CONFIG_HOME=" + home.path + "/config",
                            "OAK_EXIT_AFTER_FIRST_FRAME=1"});
}

// Milliseconds from starting the program to its word that the first frame is presented;
// negative when it never said so.
double TimeOneStart(const fs::path& folder) { return StartGame(folder).ms; }

// LOVE's program on the PATH, empty when it is not installed.
std::string FindLove() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(at, end - at)) / "love";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return std::string();
}

// The hello world's first frame; its resident memory then, in kB, from the line
// "rss <kB>" it writes (0 when it wrote none). LOVE's sound goes through OpenAL,
// which is given its silent output as the engine is given SDL's dummy one.
Run StartLove(const std::string& love, long* rssKb) {
    Run run = RunToFirstFrame({love, std::string(OAK_BENCH_DIR) + "/love-hello"}, {"ALSOFT_DRIVERS="},
                              {"ALSOFT_DRIVERS=null"});
    *rssKb = 0;
    const size_t at = run.output.find("rss ");
    if (at != std::string::npos) *rssKb = std::atol(run.output.c_str() + at + 4);
    return run;
}

// Resident memory of this process now, in kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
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

// A control by name that is shown and takes input now; null when there is none.
Tarrock::CGUIControl* LiveControl(const std::string& name) {
    for (Tarrock::CGUIControl* c : Tarrock::CGUIControl::GetControlList())
        if (c->GetName() == name && !c->IsDestroyed() && c->IsVisible() && !c->IsPaused()) return c;
    return nullptr;
}

// A point of the window where the control takes the mouse, the one nearest the middle
// of all of them on a coarse grid; false when it takes none.
bool ControlPoint(Tarrock::CGUIControl* control, int* x, int* y) {
    long sumX = 0, sumY = 0, count = 0;
    std::vector<std::pair<int, int>> hits;
    for (int py = 2; py < 768; py += 6)
        for (int px = 2; px < 1024; px += 6)
            if (control->TestPoint(static_cast<float>(px), static_cast<float>(py))) {
                hits.emplace_back(px, py);
                sumX += px;
                sumY += py;
                ++count;
            }
    if (!count) return false;
    const double mx = static_cast<double>(sumX) / count, my = static_cast<double>(sumY) / count;
    auto distance = [&](const std::pair<int, int>& p) { return std::hypot(p.first - mx, p.second - my); };
    const auto best = std::min_element(hits.begin(), hits.end(),
                                       [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    *x = best->first;
    *y = best->second;
    return true;
}

// A player's click, through SDL's queue as the window gets it: a move to the point, the
// button pressed and released, each a few frames apart so that nothing polled misses it.
struct Click {
    int x = 0, y = 0;
    int step = 0;  // frames since the click began; negative when none is going on

    void Begin(int atX, int atY) {
        x = atX;
        y = atY;
        step = 0;
    }
    bool Going() const { return step >= 0 && step <= 4; }
    // One frame's part of the click.
    void Frame() {
        if (!Going()) return;
        const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        SDL_Event e{};
        if (step == 0) {
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = window;
            e.motion.x = x;
            e.motion.y = y;
            SDL_PushEvent(&e);
        } else if (step == 2 || step == 4) {
            e.type = step == 2 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = window;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = step == 2 ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
        }
        ++step;
    }
};

// The level in a process of its own (oak_bench game, OAK_BENCH_LEVEL_MEMORY=1), reached
// as a player reaches it: the intro skipped with a click, the menu, its Play clicked.
// Plays until the level's preloads are in and a little more, then writes
// "level-memory <resident kB> <texture bytes> <sound bytes> <frames>".
struct LevelMemory {
    static LevelMemory* sNow;
    enum class Stage { Intro, Menu, Level };
    Stage stage = Stage::Intro;
    int frame = 0;
    int stageFrame = 0;  // frames since the stage began
    int settledAt = -1;
    Click click{0, 0, -1};
    std::string line;
    std::string failure;  // what was waited for in vain

    static bool PreloadsIn() {
        CResourcePreloadManager* preloader = CResourcePreloadManager::Existing();
        if (!preloader || !preloader->IsThreadRunning()) return true;
        for (const SPreloadGroup& group : preloader->GetGroups())
            for (const SPreloadEntry& entry : group.entries)
                if (!entry.loaded) return false;
        return true;
    }

    static std::string CurrentScreen() {
        Tarrock::CScreenEx* current = GetGameApp()->GetGameManager()->GetCurrentScreen();
        return current && !current->IsDestroyed() ? current->GetName() : std::string();
    }

    void Next(Stage s) {
        stage = s;
        stageFrame = 0;
    }

    // Clicks the control once it takes the mouse, at its point of the window: full screen
    // on a display without the game's own mode the screen is scaled and centred between
    // bars. False when it never takes the mouse, or clicks on it never end the stage.
    bool ClickWhenLive(const char* name) {
        if (stageFrame >= kStageMostFrames) return false;
        if (click.Going() || stageFrame < kControlFadeFrames) return true;
        Tarrock::CGUIControl* control = LiveControl(name);
        int x = 0, y = 0;
        if (control && ControlPoint(control, &x, &y)) {
            float wx = static_cast<float>(x), wy = static_cast<float>(y);
            static_cast<OAK_Impl*>(GetGameApp()->mOak)->Input_LogicalToClient(&wx, &wy);
            click.Begin(static_cast<int>(std::lround(wx)), static_cast<int>(std::lround(wy)));
        }
        return true;
    }

    // The player's part of one frame; false when the game did not come where it should.
    bool Play() {
        ++stageFrame;
        switch (stage) {
        case Stage::Intro:
            // Without the clip the menu comes at once.
            if (LiveControl("Play")) {
                Next(Stage::Menu);
            } else if (!ClickWhenLive("IntroSkip")) {
                failure = "the intro's skip";
                return false;
            }
            break;
        case Stage::Menu:
            if (CurrentScreen() == "Study") {
                Next(Stage::Level);
            } else if (!ClickWhenLive("Play")) {
                failure = "the menu's Play";
                return false;
            }
            break;
        case Stage::Level:
            if (settledAt < 0 && stageFrame >= kWarmFrames && (PreloadsIn() || stageFrame >= kMemoryMostFrames))
                settledAt = frame;
            break;
        }
        click.Frame();
        return true;
    }

    static bool Frame() {
        LevelMemory& self = *sNow;
        const bool quit = PlinthFramework::CEngine::FrameFuncThunk();
        ++self.frame;
        if (!self.Play()) return true;
        if (self.settledAt >= 0 && self.frame == self.settledAt + kWarmFrames) {
            // What the loads kept for a next load is no part of the level: it goes back on
            // its own once loads have stopped for 2 s (kept_blocks.h). It goes back now, and
            // is told beside.
            const std::size_t kept = backend::os::KeptBlockBytes();
            backend::os::ReleaseKeptBlocks();
            OAK_Impl* oak = static_cast<OAK_Impl*>(GetGameApp()->mOak);
            long long textureBytes = 0;
            {
                std::lock_guard<std::mutex> lock(oak->texMutex);
                for (const auto& entry : oak->textures)
                    if (entry.second.listed)
                        textureBytes += 4LL * entry.second.imageWidth * entry.second.imageHeight;
            }
            char text[160];
            std::snprintf(text, sizeof text, "level-memory %ld %lld %lld %d %zu", ResidentKb(), textureBytes,
                          static_cast<long long>(backend::audio::Pcm16Frames::HeldBytes()), self.frame, kept);
            self.line.clear();
            {
                // The files of the pictures it holds (a file in a pack is none LOVE can read).
                std::lock_guard<std::mutex> lock(oak->texMutex);
                std::error_code ec;
                for (const auto& entry : oak->textures)
                    if (entry.second.listed && fs::is_regular_file(entry.second.file, ec))
                        self.line += "level-picture " + entry.second.file + "\n";
            }
            self.line += text;
            return true;
        }
        return quit;
    }
};
LevelMemory* LevelMemory::sNow = nullptr;

// Runs the game from `folder` in this process on its own frame loop, with `frame` as the
// frame function, for a player who has played before: the profile is there when the menu
// comes (and without the clip, the profile screen that opened over the menu goes). The
// save folder is a fresh one. False when the game does not start.
bool PlayInProcess(const fs::path& folder, bool (*frame)()) {
    FreshHome home;
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
    fs::current_path(folder);
    std::unique_ptr<GameApp> app(new GameApp());
    static_cast<OAK_Impl*>(app->mOak)->szAppPath = folder.string() + "/";
    if (!app->Init()) return false;
    Tarrock::CScriptManager::Instance()->RunString(
        "GM:AddPlayer('Bench') GM:SetCurrPlayer('Bench') "
        "if MainMenu ~= nil then CloseProfiles() UpdateMainMenuGreeting() end");
    app->mOak->System_SetStateFunc(OAK_FRAMEFUNC, frame);
    app->Run();
    return true;
}

// Frame gaps while the preloader loads (oak_bench game, with OAK_BENCH_PRELOAD_GAPS naming
// a folder of pictures): the level reached as a player reaches it, then the wall-clock time
// from each frame to the next, first for kBaselineSeconds of the level as it is, then from
// giving the folder's pictures to a preload group until every picture is in and a second
// more. With OAK_BENCH_PRELOAD_BUSY=N, N processes spin through both, as other programs
// on a loaded machine do. Writes "preload-gaps <longest ms> <median ms> <frames>
// <pictures> <seconds> (<n> over twice the median) baseline <longest ms> <median ms>
// <frames> (<n> over twice the median)".
struct PreloadGaps {
    static PreloadGaps* sNow;
    static constexpr double kBaselineSeconds = 10.0;
    using Clock = std::chrono::steady_clock;
    enum class Phase { Reaching, Baseline, Preloading };
    LevelMemory player;
    std::vector<std::string> pictures;
    int busy = 0;
    std::vector<pid_t> spinners;
    Phase phase = Phase::Reaching;
    Clock::time_point start, last, doneAt;
    bool done = false;
    std::vector<double> baseline, gaps;
    std::string line;

    void Spin() {
        for (int i = 0; i < busy; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;) ++n;
            }
            if (pid > 0) spinners.push_back(pid);
        }
    }
    void StopSpinning() {
        for (pid_t pid : spinners) kill(pid, SIGKILL);
        for (pid_t pid : spinners) waitpid(pid, nullptr, 0);
        spinners.clear();
    }

    static bool Frame() {
        PreloadGaps& self = *sNow;
        const bool quit = PlinthFramework::CEngine::FrameFuncThunk();
        ++self.player.frame;
        if (!self.player.Play()) return true;
        const Clock::time_point now = Clock::now();
        switch (self.phase) {
        case Phase::Reaching:
            if (self.player.stage != LevelMemory::Stage::Level || self.player.stageFrame < kWarmFrames) return quit;
            self.Spin();
            self.phase = Phase::Baseline;
            // From after the spinners are made: making them is no frame of the game's.
            self.start = self.last = Clock::now();
            return quit;
        case Phase::Baseline:
            self.baseline.push_back(Seconds(self.last, now) * 1000.0);
            self.last = now;
            if (Seconds(self.start, now) >= kBaselineSeconds) {
                // As a level that lists its pictures when it is built: loads begin after
                // the start delay, one at a time.
                CResourcePreloadManager* preloader = CResourcePreloadManager::Instance();
                preloader->PreloadTextures("bench\\preload", self.pictures);
                preloader->ScheduleLoading();
                self.phase = Phase::Preloading;
                self.start = now;
            }
            return quit;
        case Phase::Preloading: break;
        }
        self.gaps.push_back(Seconds(self.last, now) * 1000.0);
        if (std::getenv("OAK_BENCH_PRELOAD_SHOW"))
            std::fprintf(stderr, "frame at %.3f s: %.2f ms, loads %u\n", Seconds(self.start, now), self.gaps.back(),
                         CResourcePreloadManager::Instance()->GetLoadCount());
        self.last = now;
        if (!self.done && LevelMemory::PreloadsIn()) {
            self.done = true;
            self.doneAt = now;
        }
        const bool over = self.done ? Seconds(self.doneAt, now) >= 1.0 : Seconds(self.start, now) >= 900.0;
        if (!over) return quit;
        self.StopSpinning();
        if (self.done) {
            // Frames over twice the median of their own phase.
            auto over = [](const std::vector<double>& v) {
                const double limit = 2.0 * Median(v);
                return std::count_if(v.begin(), v.end(), [&](double g) { return g > limit; });
            };
            char text[240];
            std::snprintf(text, sizeof text,
                          "preload-gaps %.1f %.2f %zu %zu %.1f (%ld over twice the median) baseline %.1f %.2f %zu "
                          "(%ld over twice the median)",
                          *std::max_element(self.gaps.begin(), self.gaps.end()), Median(self.gaps), self.gaps.size(),
                          self.pictures.size(), Seconds(self.start, now), static_cast<long>(over(self.gaps)),
                          *std::max_element(self.baseline.begin(), self.baseline.end()), Median(self.baseline),
                          self.baseline.size(), static_cast<long>(over(self.baseline)));
            self.line = text;
        }
        return true;
    }
};
PreloadGaps* PreloadGaps::sNow = nullptr;

bool PreloadGapsChild(const fs::path& folder, const fs::path& pictures) {
    PreloadGaps gaps;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(pictures, ec))
        if (e.is_regular_file()) gaps.pictures.push_back(fs::absolute(e.path()).string());
    std::sort(gaps.pictures.begin(), gaps.pictures.end());
    if (gaps.pictures.empty()) {
        std::fprintf(stderr, "game bench: no pictures in %s\n", pictures.c_str());
        return false;
    }
    if (const char* busy = std::getenv("OAK_BENCH_PRELOAD_BUSY")) gaps.busy = std::atoi(busy);
    backend::os::ApplyLaunchSettings();
    PreloadGaps::sNow = &gaps;
    const bool started = PlayInProcess(folder, &PreloadGaps::Frame);
    PreloadGaps::sNow = nullptr;
    if (!started) return false;
    gaps.StopSpinning();
    if (gaps.line.empty()) {
        std::fprintf(stderr, "game bench: %s\n",
                     gaps.phase == PreloadGaps::Phase::Preloading ? "the preloads never came in"
                                                                  : "the level was not reached");
        return false;
    }
    std::printf("%s\n", gaps.line.c_str());
    std::fflush(stdout);
    return true;
}

bool LevelMemoryChild(const fs::path& folder) {
    // Its memory as the program's own start would have it.
    backend::os::UseHugePagesForLargeBlocks();
    backend::os::MapLargeBlocksOnTheirOwn();
    LevelMemory memory;
    LevelMemory::sNow = &memory;
    const bool started = PlayInProcess(folder, &LevelMemory::Frame);
    LevelMemory::sNow = nullptr;
    if (!started) return false;
    if (memory.line.empty()) {
        std::fprintf(stderr, "game bench: the level was not reached: waited in vain for %s\n",
                     memory.failure.empty() ? "the level's end" : memory.failure.c_str());
        return false;
    }
    std::printf("%s\n", memory.line.c_str());
    std::fflush(stdout);
    return true;
}

// The resident memory of the level, its texture and sound bytes, in kB and bytes, and
// the files of its pictures; false when the level did not play.
bool MeasureLevel(long* rssKb, long long* textureBytes, long long* soundBytes,
                  std::vector<std::string>* pictures = nullptr, double* keptMB = nullptr) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    const Run run = RunToFirstFrame({self.string(), "game"}, {"OAK_BENCH_LEVEL_MEMORY="}, {"OAK_BENCH_LEVEL_MEMORY=1"},
                                    true);
    const size_t at = run.output.find("level-memory ");
    int frames = 0;
    unsigned long long kept = 0;
    if (at == std::string::npos ||
        std::sscanf(run.output.c_str() + at, "level-memory %ld %lld %lld %d %llu", rssKb, textureBytes, soundBytes,
                    &frames, &kept) != 5) {
        std::fprintf(stderr, "game bench: the level's memory was not measured:\n%s\n", run.output.c_str());
        return false;
    }
    if (keptMB) *keptMB = static_cast<double>(kept) / (1024.0 * 1024.0);
    if (pictures) {
        pictures->clear();
        const std::string mark = "level-picture ";
        for (size_t p = run.output.find(mark); p != std::string::npos; p = run.output.find(mark, p)) {
            p += mark.size();
            const size_t end = run.output.find('\n', p);
            pictures->push_back(run.output.substr(p, end - p));
        }
    }
    return true;
}

// A program's line "rss <kB>" in its output; 0 when it wrote none.
long RssOf(const Run& run) {
    const size_t at = run.output.find("rss ");
    return at == std::string::npos ? 0 : std::atol(run.output.c_str() + at + 4);
}

}  // namespace

bool LevelPictures(std::vector<std::string>* files) {
    long rssKb = 0;
    long long textureBytes = 0, soundBytes = 0;
    return MeasureLevel(&rssKb, &textureBytes, &soundBytes, files) && !files->empty();
}

// A row one of whose runs failed judges nothing: it is marked and counts as not met.
bool Failed(Row* row) {
    row->name += " RUN FAILED";
    row->valid = false;
    return false;
}

bool RunGame(std::vector<Row>* rows) {
    const fs::path folder = fs::path(OAK_GAME_FOLDER).parent_path() / "bench-game";
    // The level's memory from the built folder: a player sees the intro clip and skips it.
    if (std::getenv("OAK_BENCH_LEVEL_MEMORY")) return LevelMemoryChild(OAK_GAME_FOLDER);
    if (const char* pictures = std::getenv("OAK_BENCH_PRELOAD_GAPS")) return PreloadGapsChild(OAK_GAME_FOLDER, pictures);
    if (!MakeGameFolder(folder)) {
        std::fprintf(stderr, "game bench: no game in %s\n", OAK_GAME_FOLDER);
        return false;
    }

    const std::string love = FindLove();
    bool judged = !love.empty();
    std::vector<double> starts;
    if (love.empty()) {
        std::fprintf(stderr,
                     "game bench: LOVE is not installed, so start-up and memory cannot be set against its hello "
                     "world; bash scripts/setup.sh --bench installs it (Debian package love)\n");
        for (int i = 0; i < kStarts; ++i) {
            const double ms = TimeOneStart(folder);
            if (ms < 0) return false;
            starts.push_back(ms);
        }
    } else {
        // Each turn is one start; Compare gives each side its untimed first start, then
        // rounds until the median ratio settles.
        bool failed = false;
        Turn game = [&] {
            const Run run = StartGame(folder);
            failed |= run.ms < 0;
            if (run.ms >= 0) starts.push_back(run.ms);
            return Sample{run.ms, run.cpuMs};
        };
        Turn hello = [&] {
            long rss = 0;
            const Run run = StartLove(love, &rss);
            failed |= run.ms < 0;
            return Sample{run.ms, run.cpuMs};
        };
        Rounds startRounds;
        startRounds.min = kStartRounds;
        startRounds.max = 60;
        startRounds.seconds = 90.0;
        rows->push_back(Compare("start-up to first frame (LOVE hello)", "ms", 1.0, game, hello, startRounds));
        if (failed) return Failed(&rows->back());
    }

    {
        // Memory, judged twice: the level less a window that has drawn one full-window
        // textured quad, against the bytes the level holds; and the level against LOVE
        // holding and drawing the level's own pictures. Each turn is one run of its program.
        bool failed = false;
        double drawnMB = 0, heldMB = 0;
        std::vector<std::string> pictures;
        auto measureLevel = [&](double* levelMB) {
            long levelKb = 0;
            long long textureBytes = 0, soundBytes = 0;
            double keptMB = 0;
            if (!MeasureLevel(&levelKb, &textureBytes, &soundBytes, &pictures, &keptMB)) {
                failed = true;
                return false;
            }
            heldMB = static_cast<double>(textureBytes + soundBytes) / (1024.0 * 1024.0);
            *levelMB = levelKb / 1024.0;
            std::printf("game: level resident %.1f MB; held: textures %.1f MB (image sizes x 4, %d pictures from "
                        "files), sounds %.2f MB; kept for the next load and given back first %.1f MB\n",
                        *levelMB, textureBytes / (1024.0 * 1024.0), static_cast<int>(pictures.size()),
                        soundBytes / (1024.0 * 1024.0), keptMB);
            return true;
        };
        Turn level = [&] {
            double levelMB = 0;
            if (!measureLevel(&levelMB)) return Sample{0, 0};
            const double above = levelMB - drawnMB;
            std::printf("game: level %.1f MB above a drawn-quad window, %.2f times the %.1f MB it holds\n", above,
                        heldMB > 0 ? above / heldMB : 0.0, heldMB);
            return Sample{above, above};
        };
        Turn window = [&] {
            const long kb = RssOf(RunToFirstFrame({OAK_EMPTY_WINDOW, "draw"}, {}, {}));
            if (kb <= 0) {
                std::fprintf(stderr, "game bench: the drawn-quad window did not say its memory\n");
                failed = true;
            }
            drawnMB = kb / 1024.0;
            return Sample{heldMB, heldMB};
        };
        // The window's memory comes first, for the level's first turn.
        window();
        Rounds memoryRounds;
        memoryRounds.min = kMemoryRounds;
        memoryRounds.max = 9;
        memoryRounds.seconds = 90.0;
        rows->push_back(
            Compare("level above a drawn-quad window / held (MB)", "MB", 3.0, level, window, memoryRounds));
        if (failed) return Failed(&rows->back());

        if (!love.empty()) {
            Turn levelAlone = [&] {
                double levelMB = 0;
                if (!measureLevel(&levelMB)) return Sample{0, 0};
                return Sample{levelMB, levelMB};
            };
            Turn lovePictures = [&] {
                std::vector<std::string> argv = {love, std::string(OAK_BENCH_DIR) + "/love-level"};
                argv.insert(argv.end(), pictures.begin(), pictures.end());
                const Run run = RunToFirstFrame(argv, {"ALSOFT_DRIVERS="}, {"ALSOFT_DRIVERS=null"});
                const long kb = RssOf(run);
                const size_t drew = run.output.find("pictures drawn ");
                if (kb <= 0 || drew == std::string::npos ||
                    std::atoi(run.output.c_str() + drew + 15) != static_cast<int>(pictures.size())) {
                    std::fprintf(stderr, "game bench: LOVE did not draw the level's %d pictures:\n%s\n",
                                 static_cast<int>(pictures.size()), run.output.c_str());
                    failed = true;
                }
                std::printf("game: LOVE holding and drawing the level's %d pictures resident %.1f MB\n",
                            static_cast<int>(pictures.size()), kb / 1024.0);
                return Sample{kb / 1024.0, kb / 1024.0};
            };
            rows->push_back(Compare("level / LOVE with the same pictures (MB)", "MB", 0.75, levelAlone, lovePictures,
                                    memoryRounds));
            if (failed) return Failed(&rows->back());
        }

        // For the record: a window that has drawn nothing; llvmpipe's first draw compiles
        // its shaders and brings in much of its compiler's code.
        std::vector<double> emptyMBs;
        for (int i = 0; i < 3; ++i) {
            const long kb = RssOf(RunToFirstFrame({OAK_EMPTY_WINDOW}, {}, {}));
            if (kb > 0) emptyMBs.push_back(kb / 1024.0);
        }
        if (!emptyMBs.empty())
            std::printf("game: an empty GL window (nothing drawn) is resident %.1f MB, %.1f MB below the drawn-quad "
                        "window\n",
                        Median(emptyMBs), drawnMB - Median(emptyMBs));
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
                Median(starts), static_cast<int>(starts.size()), *std::min_element(starts.begin(), starts.end()),
                floorWall);
    std::printf("game: frame while the level plays        %9.3f ms (CPU of the process %.3f ms; %d frames)"
                "   raw-GL floor's empty frame %.3f ms (CPU %.3f ms)\n",
                frames.perFrame.wall, frames.perFrame.cpu, kLevelFrames, floorWall, floorCpu);
    return judged;
}

}  // namespace bench
