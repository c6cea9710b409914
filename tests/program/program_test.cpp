// The program as a player starts it: a real window on a headless display, frames
// until the window is closed, and the logs it leaves in the save folder.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/os/message_box.h"
#include "support/own_x_server.h"
#include "support/processes.h"
#include "support/temp_dir.h"

#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using testing_support::Count;
using testing_support::ReadFile;

// The save folder's place below the per-user data folder.
const char kSaveSubPath[] = "Karvo Game Studios/Gloamfall/SE/";

// What the least game says on standard error once its third frame has run: the
// program is in its frame loop then, with the window's close command in SDL's hands.
const char kFramesRun[] = "three frames run\n";

// The game timer runs a call once per frame, and a call added during a frame waits
// for the next one.
const char kLeastGame[] =
    "function RegisterConsoleCommands() end\n"
    "function InitResources() end\n"
    "framesRun = 0\n"
    "function CountFrame()\n"
    "    framesRun = framesRun + 1\n"
    "    if framesRun == 3 then\n"
    "        io.stderr:write('three frames run\\n')\n"
    "        io.stderr:flush()\n"
    "    else\n"
    "        GTimerDoString('CountFrame()', 0)\n"
    "    end\n"
    "end\n"
    "function StartApplication() GTimerDoString('CountFrame()', 0) end\n";

// The program installed in a folder of its own with the least game it starts with, or
// with the scripts given: the game runs in its own folder, so that folder is the game.
// Returns the program.
std::string Install(const testing_support::TempDir& dir, const std::string& sub = "game/",
                    const std::string& gameInit = kLeastGame) {
    namespace fs = std::filesystem;
    const std::string root = dir.file(sub);
    fs::create_directories(root + "data/Scripts");
    fs::create_directories(root + "data/Resource");
    testing_support::WriteFile(root + "data/Scripts/Constants.lua", "");
    testing_support::WriteFile(root + "data/Scripts/GameInit.lua", gameInit);
    testing_support::WriteFile(root + "data/Resource/main.res", "");
    fs::copy_file(OAK_GAME_BINARY, root + "oakgame", fs::copy_options::overwrite_existing);
    fs::copy_file(OAK_GAME_LIBRARY, root + fs::path(OAK_GAME_LIBRARY).filename().string(),
                  fs::copy_options::overwrite_existing);
    return root + "oakgame";
}

// A sanitized build hands its settings (suppressions, preloaded driver) to the program
// it starts with an environment of its own.
void AddSanitizerSettings(std::vector<std::string>& env) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LD_PRELOAD"})
        if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
}

}  // namespace

namespace {

// The program started with exactly the given environment (nothing of the test's
// own, so no display leaks in), in the given working folder, its standard error
// read through a pipe.
struct Started {
    pid_t pid = -1;
    int stderrFd = -1;
};

// With ownSession it leads a session of its own, as a shell in a terminal does, so
// that a signal to its process group reaches it and all it started.
Started StartGame(std::vector<std::string> env, std::vector<std::string> args,
                  const std::string& workingFolder = std::string(), bool ownSession = false) {
    Started s;
    int fds[2];
    if (pipe(fds) != 0) return s;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    AddSanitizerSettings(env);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownSession) {
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &interrupt);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    }
    if (posix_spawn(&s.pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) s.pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    s.stderrFd = fds[0];
    return s;
}

// Reads standard error until the program closes it or `enough` says the text so
// far suffices. The limit only guards against a hang; nothing here is timed.
std::string ReadStderr(const Started& s, const std::function<bool(const std::string&)>& enough, int guardSeconds) {
    using namespace std::chrono;
    std::string text;
    const auto until = steady_clock::now() + seconds(guardSeconds);
    while (!enough(text)) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{s.stderrFd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buf[4096];
        ssize_t n = read(s.stderrFd, buf, sizeof(buf));
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Blocks until the program ends and gives its wait status. The limit only guards
// against a hang: a program still running then is killed, and `ended` says so.
int WaitStatus(pid_t pid, int guardSeconds, bool* ended) {
    *ended = true;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&p, 1, guardSeconds * 1000);
        } while (ready < 0 && errno == EINTR);
        close(fd);
        if (ready == 0) {
            *ended = false;
            kill(pid, SIGKILL);
        }
    }
    // Without a process descriptor the wait goes unguarded; ctest's own limit stands.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The exit status, or -1 when the program died of a signal or had to be killed after
// the hang guard.
int WaitExit(const Started& s, int guardSeconds) {
    bool ended = false;
    const int status = WaitStatus(s.pid, guardSeconds, &ended);
    close(s.stderrFd);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SaysFramesRun(const std::string& text) { return text.find(kFramesRun) != std::string::npos; }

// A program that must not outlive its test, whatever assertion stops the test; with
// wholeGroup, all that it started too.
struct KilledAtTheEnd {
    pid_t pid;
    bool wholeGroup = false;
    ~KilledAtTheEnd() {
        if (pid <= 0) return;
        kill(wholeGroup ? -pid : pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

TEST(Program, RunsFramesUntilTheWindowIsClosedAndExitsCleanly) {
    testing_support::TempDir home;
    Started game = StartGame({"XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                              "HOME=" + home.path()},
                             {Install(home)});
    ASSERT_GT(game.pid, 0);
    std::string err = ReadStderr(game, SaysFramesRun, 60);
    EXPECT_TRUE(SaysFramesRun(err)) << err;
    // The desktop's request to end the program arrives as the window's close command.
    kill(game.pid, SIGTERM);
    err += ReadStderr(game, [](const std::string&) { return false; }, 60);
    ASSERT_EQ(WaitExit(game, 60), 0) << err;

    std::string log = ReadFile(home.path() + kSaveSubPath + "app.log");
    for (const char* line : {"OAK Started..", "OAK version: 1.80", "Application: Gloamfall: Wexmoor", "OS: Linux ",
                             "Memory: ", "Mode: 1024 x 768 x ", "Init done.", "----HINT: OAK is created.",
                             "----HINT: EntityManager is created.", "Finishing..", "The End."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

const char kNoDisplay[] = "no display: set DISPLAY or WAYLAND_DISPLAY, or run scripts/run.sh, which starts a virtual one";

TEST(ProgramStartFailure, WithoutADisplayItStopsAndSaysSo) {
    testing_support::TempDir home;
    // SDL left to choose its video driver, as a user over ssh would run it.
    Started game =
        StartGame({"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path(), "SDL_AUDIODRIVER=dummy"}, {Install(home)});
    ASSERT_GT(game.pid, 0);
    std::string err = ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 1) << err;
    EXPECT_EQ(Count(err, std::string(kNoDisplay) + "\n"), 1u) << err;
    std::string coreLog = ReadFile(home.path() + kSaveSubPath + "app.log");
    EXPECT_NE(coreLog.find(kNoDisplay), std::string::npos) << coreLog;
    EXPECT_NE(coreLog.find("ERORR: Error OAK creating."), std::string::npos) << coreLog;
    std::string htmlLog = ReadFile(home.path() + kSaveSubPath + "Log.html");
    EXPECT_NE(htmlLog.find("Error OAK creating."), std::string::npos);
    EXPECT_NE(htmlLog.find(kNoDisplay), std::string::npos);
}

TEST(ProgramStartFailure, WithoutOpenGL33TheCauseReachesStandardErrorAndBothLogs) {
    testing_support::TempDir home;
    // Mesa then offers nothing newer than OpenGL 2.1.
    Started game = StartGame({"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen",
                              "SDL_AUDIODRIVER=dummy", "MESA_GL_VERSION_OVERRIDE=2.1"},
                             {Install(home)});
    ASSERT_GT(game.pid, 0);
    std::string err = ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 1) << err;
    // One line: what was asked for, the driver's own reason, what to try.
    ASSERT_EQ(Count(err, "\n"), 1u) << err;
    const std::string asked = "cannot create an OpenGL 3.3 core context for the 1024x768 window: ";
    ASSERT_EQ(err.compare(0, asked.size(), asked), 0) << err;
    std::string reason = err.substr(asked.size(), err.find("; ", asked.size()) - asked.size());
    EXPECT_FALSE(reason.empty()) << err;
    EXPECT_NE(reason, "no reason given") << err;
    EXPECT_NE(err.find("LIBGL_ALWAYS_SOFTWARE=1"), std::string::npos) << err;

    std::string coreLog = ReadFile(home.path() + kSaveSubPath + "app.log");
    EXPECT_NE(coreLog.find("Can't create D3D device\n" + err), std::string::npos) << coreLog;
    std::string htmlLog = ReadFile(home.path() + kSaveSubPath + "Log.html");
    EXPECT_NE(htmlLog.find("Error OAK creating."), std::string::npos);
    EXPECT_NE(htmlLog.find(asked + reason), std::string::npos);
}

// Every per-user candidate lies below a plain file, so none can be made or written,
// whoever runs the test (root included).
std::vector<std::string> UnwritableSaveFolders(const testing_support::TempDir& dir) {
    testing_support::WriteFile(dir.file("plain-file"), "");
    std::string below = dir.file("plain-file/");
    return {"HOME=" + below + "home", "XDG_DATA_HOME=" + below + "data", "XDG_DATA_DIRS=" + below + "shared",
            "XDG_STATE_HOME=" + below + "state", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
}

TEST(ProgramLogs, WithoutAWritableSaveFolderBothLogsGoToTheGamesFolder) {
    testing_support::TempDir dir;
    testing_support::TempDir working;
    const std::string program = Install(dir);
    const std::string gameFolder = dir.file("game/");

    // Started from another folder: the game still runs in its own.
    Started game = StartGame(UnwritableSaveFolders(dir), {program}, working.path());
    ASSERT_GT(game.pid, 0);
    std::string err = ReadStderr(game, SaysFramesRun, 60);
    const bool started = SaysFramesRun(err);
    kill(game.pid, SIGTERM);
    err += ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 0) << err;
    ASSERT_TRUE(started) << err;

    const std::string coreLog = ReadFile(gameFolder + "app.log");
    EXPECT_NE(coreLog.find("Init done."), std::string::npos) << coreLog;
    EXPECT_NE(coreLog.find("The End."), std::string::npos) << coreLog;
    std::string htmlLog = ReadFile(gameFolder + "Log.html");
    EXPECT_NE(htmlLog.find("Unable to find suitable folder to save data."), std::string::npos);
    EXPECT_NE(htmlLog.find("EntityManager is created."), std::string::npos);
    EXPECT_EQ(access(working.file("app.log").c_str(), F_OK), -1) << "the core's log went to the working folder";
    EXPECT_EQ(access(working.file("Log.html").c_str(), F_OK), -1);
    EXPECT_EQ(err.find("running without logs"), std::string::npos) << err;
    EXPECT_EQ(err.find("Lua error"), std::string::npos) << "the game's scripts were found\n" << err;
}

TEST(ProgramLogs, WithNoWritableFolderAtAllItSaysSoOnceAndRunsWithoutLogs) {
    testing_support::TempDir dir;
    // The game's folder removed under the starting program: nothing can be created in
    // it. The shell keeps the program open and starts it through that descriptor.
    const std::string program = Install(dir, "gone/");
    const std::string gone = dir.file("gone");
    // The game's library goes with the folder: one on the library path stands in.
    std::filesystem::create_directories(dir.file("libraries"));
    std::filesystem::copy_file(OAK_GAME_LIBRARY,
                               dir.file("libraries/") + std::filesystem::path(OAK_GAME_LIBRARY).filename().string());
    std::vector<std::string> env = UnwritableSaveFolders(dir);
    env.push_back("LD_LIBRARY_PATH=" + dir.file("libraries"));
    Started game = StartGame(env,
                             {"/bin/sh", "-c", "exec 3<\"$2\" && rm -rf \"$1\" && exec /proc/self/fd/3", "sh", gone,
                              program},
                             gone);
    ASSERT_GT(game.pid, 0);
    std::string err =
        ReadStderr(game, [](const std::string& t) { return t.find("running without logs\n") != std::string::npos; }, 60);
    // It runs on rather than stopping: ended by the signal, it either closes cleanly or,
    // when the signal comes before SDL took it over, dies of it; never a failed start.
    kill(game.pid, SIGTERM);
    err += ReadStderr(game, [](const std::string&) { return false; }, 60);
    bool ended = false;
    const int status = WaitStatus(game.pid, 60, &ended);
    close(game.stderrFd);
    ASSERT_TRUE(ended) << err;
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
        << status << "\n" << err;
    EXPECT_EQ(Count(err, "no writable folder for the logs"), 1u) << err;
    EXPECT_EQ(err.find("cannot keep the log"), std::string::npos) << "said twice\n" << err;
}

// A Lua C module takes Lua's functions from the program that loads it: the game's
// scripts can load one, as from a program linked with Lua.
TEST(ProgramStart, TheScriptsLoadALuaCModule) {
    testing_support::TempDir dir;
    const std::string script = std::string("function RegisterConsoleCommands() end\n"
                                           "function InitResources() end\n"
                                           "function StartApplication()\n"
                                           "    local open, why = package.loadlib('") +
                               OAK_TEST_LUA_MODULE +
                               "', 'luaopen_oaktest')\n"
                               "    io.stderr:write(open and ('module: ' .. open() .. '\\n')\n"
                               "                    or ('no module: ' .. tostring(why) .. '\\n'))\n"
                               "    io.stderr:flush()\n"
                               "end\n";
    const std::string program = Install(dir, "game/", script);
    Started game = StartGame(UnwritableSaveFolders(dir), {program});
    ASSERT_GT(game.pid, 0);
    KilledAtTheEnd guard{game.pid};
    const std::string err = ReadStderr(
        game, [](const std::string& t) { return t.find("module: ") != std::string::npos && t.back() == '\n'; }, 60);
    close(game.stderrFd);
    EXPECT_NE(err.find("module: hello from a C module\n"), std::string::npos) << err;
}

// The program is a launcher that loads the game from a library beside it: without the
// library it says which file it could not load, and fails.
TEST(ProgramStart, WithoutTheGamesLibraryItSaysWhichFileIsMissing) {
    testing_support::TempDir dir;
    const std::string program = Install(dir);
    const std::string library = dir.file("game/") + std::filesystem::path(OAK_GAME_LIBRARY).filename().string();
    ASSERT_EQ(unlink(library.c_str()), 0);
    Started game = StartGame(UnwritableSaveFolders(dir), {program});
    ASSERT_GT(game.pid, 0);
    const std::string err = ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 1) << err;
    EXPECT_EQ(err.rfind("cannot load the game's library " + library + ": ", 0), 0u) << err;
}

// FIFOs where the save folder's files go (the core's log, the HTML log, the players list,
// the settings), read by someone or by no one: the game neither waits on them nor puts
// files in their place. It starts, runs its frames and ends cleanly without those files.
TEST(ProgramFiles, FifosInTheSaveFolderNeitherHoldTheGameUpNorAreReplaced) {
    const std::vector<std::string> names = {"app.log", "Log.html", "data/users.xml", "app.ini"};
    for (const bool withReaders : {false, true}) {
        SCOPED_TRACE(withReaders ? "FIFOs with readers" : "FIFOs without readers");
        testing_support::TempDir home;
        const std::string save = home.path() + kSaveSubPath;
        std::filesystem::create_directories(save + "data");
        const std::string program = Install(home);
        // The settings the save folder's are seeded from.
        testing_support::WriteFile(home.file("game/app.ini"), "[SYSTEM]\nWindowed=1\n");
        std::vector<int> readers;
        for (const std::string& name : names) {
            ASSERT_EQ(mkfifo((save + name).c_str(), 0600), 0) << name;
            if (!withReaders) continue;
            readers.push_back(open((save + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            ASSERT_GE(readers.back(), 0) << name;
        }
        Started game = StartGame({"XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen",
                                  "SDL_AUDIODRIVER=dummy", "HOME=" + home.path()},
                                 {program});
        ASSERT_GT(game.pid, 0);
        KilledAtTheEnd guard{game.pid};
        std::string err = ReadStderr(game, SaysFramesRun, 60);
        const bool started = SaysFramesRun(err);
        kill(game.pid, SIGTERM);
        err += ReadStderr(game, [](const std::string&) { return false; }, 60);
        EXPECT_EQ(WaitExit(game, 60), 0) << err;
        guard.pid = -1;
        EXPECT_TRUE(started) << "no frames ran\n" << err;
        // The logs say once that they cannot be kept.
        for (const char* log : {"app.log", "Log.html"})
            EXPECT_EQ(Count(err, "cannot keep the log " + save + log + ": not a regular file\n"), 1u) << log << "\n" << err;
        for (const std::string& name : names) EXPECT_TRUE(std::filesystem::is_fifo(save + name)) << name;
        for (size_t i = 0; i < readers.size(); ++i) {
            char byte;
            EXPECT_LE(read(readers[i], &byte, 1), 0) << "bytes went into " << names[i];
            close(readers[i]);
        }
    }
}

}  // namespace

namespace {

// How many pixels of a picture file are not black; -1 when it cannot be read.
long LitPixels(const std::string& file, int* width, int* height) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return -1;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return -1;
    *width = rgba->w;
    *height = rgba->h;
    long lit = 0;
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const unsigned char*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x)
            if (row[x * 4] > 16 || row[x * 4 + 1] > 16 || row[x * 4 + 2] > 16) ++lit;
    }
    SDL_FreeSurface(rgba);
    return lit;
}

// scripts/run.sh without a desktop: the game on a virtual display. scripts/snapshot.sh
// takes a picture of the game there while it runs. A Ctrl+C in the terminal, a SIGINT
// to the whole process group, ends the game as a closed window does, and the display
// after it, and nothing is left naming the display.
TEST(RunScript, CtrlCEndsTheGameOnItsVirtualDisplayAndThenTheDisplay) {
    testing_support::TempDir home;
    // A script error shows the console, which gives the picture something to show.
    const std::string program =
        Install(home, "game/", std::string(kLeastGame) + "GTimerDoString(\"error('for the picture')\", 0)\n");
    const char* path = getenv("PATH");
    const std::string pathVar = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
    Started run = StartGame({"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path(), "SDL_AUDIODRIVER=dummy", pathVar},
                            {"/bin/bash", "-c",
                             "set -eu; . \"$1\"; start_virtual_display \"$2\" \"$4\";"
                             " echo \"server $vd_pid on $DISPLAY\" >&2; run_on_virtual_display \"$3\"",
                             "bash", std::string(OAK_SOURCE_DIR) + "/scripts/virtual_display.sh",
                             home.file("xvfb.log"), program, home.file("virtual-display")},
                            std::string(), true);
    ASSERT_GT(run.pid, 0);
    KilledAtTheEnd guard{run.pid, true};
    std::string err = ReadStderr(run, SaysFramesRun, 60);
    ASSERT_TRUE(SaysFramesRun(err)) << err << ReadFile(home.file("xvfb.log"));
    int server = 0;
    char display[32] = "";
    ASSERT_EQ(sscanf(err.c_str(), "server %d on %31s", &server, display), 2) << err;
    EXPECT_EQ(display[0], ':');
    struct stat note{};
    ASSERT_EQ(stat(home.file("virtual-display").c_str(), &note), 0);
    EXPECT_EQ(note.st_mode & 0777, 0600u) << "the note names the display's cookie";

    // The snapshot script is started as a user starts it, without the display's settings.
    const std::string picture = home.file("shot.png");
    Started shot = StartGame({"HOME=" + home.path(), "BUILD_DIR=" + home.path(), pathVar},
                             {"/bin/bash", std::string(OAK_SOURCE_DIR) + "/scripts/snapshot.sh", picture});
    ASSERT_GT(shot.pid, 0);
    const std::string shotErr = ReadStderr(shot, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(shot, 60), 0) << shotErr;
    int width = 0, height = 0;
    EXPECT_GT(LitPixels(picture, &width, &height), 1000) << "the picture shows nothing of the game";
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);

    kill(-run.pid, SIGINT);
    err += ReadStderr(run, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(run, 60), 0) << err;
    guard.pid = -1;
    EXPECT_TRUE(kill(server, 0) == -1 && errno == ESRCH) << "the virtual display outlived the game";
    EXPECT_FALSE(std::filesystem::exists(home.file("virtual-display")));
    const std::string coreLog = ReadFile(home.path() + kSaveSubPath + "app.log");
    EXPECT_NE(coreLog.find("The End."), std::string::npos) << coreLog;
}

// ALSA with a card that no machine has: the sound library says why on standard error
// on its own, and no device opens.
TEST(ProgramSound, WithoutASoundDeviceItSaysSoInOneLineAndTheLibrarysWordsGoToTheLog) {
    testing_support::TempDir home;
    Started game = StartGame({"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen",
                              "SDL_AUDIODRIVER=alsa", "AUDIODEV=hw:99", "OAK_EXIT_AFTER_FIRST_FRAME=1"},
                             {Install(home)});
    ASSERT_GT(game.pid, 0);
    std::string err = ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 0) << err;
    EXPECT_EQ(err, "no sound device: running silent\nfirst frame presented\n");
    const std::string coreLog = ReadFile(home.path() + kSaveSubPath + "app.log");
    EXPECT_NE(coreLog.find("No sound device: "), std::string::npos) << coreLog;
    EXPECT_NE(coreLog.find("the sound library said: ALSA lib "), std::string::npos) << coreLog;
}

// For the start-up benchmark: the program says when its first frame is presented and
// ends as the game's Quit ends it, once and cleanly.
TEST(ProgramFirstFrame, AskedToItSaysSoOnceAfterItsFirstFrameAndEnds) {
    testing_support::TempDir home;
    Started game = StartGame({"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen",
                              "SDL_AUDIODRIVER=dummy", "OAK_EXIT_AFTER_FIRST_FRAME=1"},
                             {Install(home)});
    ASSERT_GT(game.pid, 0);
    std::string err = ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 0) << err;
    EXPECT_EQ(Count(err, "first frame presented\n"), 1u) << err;
    std::string coreLog = ReadFile(home.path() + kSaveSubPath + "app.log");
    EXPECT_NE(coreLog.find("The End."), std::string::npos) << coreLog;
}

// Saves killed midway left their temporary files in the save folder and in the
// players' folder; the next start removes them, and nothing else. Younger ones may be
// the saves of another copy of the game playing on the same folder at that moment: they
// stay, as they do before every save.
TEST(ProgramStart, RemovesTheTemporaryFilesThatInterruptedSavesLeft) {
    namespace fs = std::filesystem;
    testing_support::TempDir home;
    const std::string save = home.path() + kSaveSubPath;
    fs::create_directories(save + "data");
    fs::create_directories(save + "other");
    const std::vector<std::string> left = {"app.ini.a1B2c3~save", "ConsoleHistory.txt.Zz0099~save",
                                           "data/users.xml.q9W8e7~save", "data/Ann_state.xml.000000~save",
                                           "data/Ann_state.xml.k1L2m3~save"};
    const std::vector<std::string> kept = {"data/Ann_state.xml", "data/notes.a1B2c3~save.txt", "data/x.a1!2c3~save",
                                           "data/Ann_state.xml.a1B2c3", "other/a.xml.a1B2c3~save", "notes.txt"};
    // Another copy's saves under way.
    const std::vector<std::string> fresh = {"app.ini.p0O9i8~save", "data/users.xml.u7Y6t5~save",
                                            "data/Ann_state.xml.r4E3w2~save"};
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const struct timespec old[2] = {{hourAgo, 0}, {hourAgo, 0}};
    for (const auto& name : left) {
        testing_support::WriteFile(save + name, "half");
        ASSERT_EQ(::utimensat(AT_FDCWD, (save + name).c_str(), old, 0), 0) << name;
    }
    for (const auto& name : kept) {
        testing_support::WriteFile(save + name, "mine");
        ASSERT_EQ(::utimensat(AT_FDCWD, (save + name).c_str(), old, 0), 0) << name;
    }
    for (const auto& name : fresh) testing_support::WriteFile(save + name, "mine");

    Started game = StartGame({"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen",
                              "SDL_AUDIODRIVER=dummy", "OAK_EXIT_AFTER_FIRST_FRAME=1"},
                             {Install(home)});
    ASSERT_GT(game.pid, 0);
    const std::string err = ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 0) << err;
    for (const auto& name : left) EXPECT_FALSE(fs::exists(save + name)) << name;
    for (const auto& name : kept) EXPECT_EQ(ReadFile(save + name), "mine") << name;
    for (const auto& name : fresh) EXPECT_EQ(ReadFile(save + name), "mine") << name;
}

// The program starts itself once more for huge pages; ps, top and pgrep still know
// the running game by its program's name.
TEST(Program, IsCalledByItsProgramsName) {
    testing_support::TempDir home;
    Started game = StartGame({"XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                              "HOME=" + home.path()},
                             {Install(home)});
    ASSERT_GT(game.pid, 0);
    KilledAtTheEnd guard{game.pid};
    const std::string err = ReadStderr(game, SaysFramesRun, 60);
    ASSERT_TRUE(SaysFramesRun(err)) << err;

    const std::string pid = std::to_string(game.pid);
    EXPECT_EQ(ReadFile("/proc/" + pid + "/comm"), "oakgame\n");
    auto output = [](const std::string& command) {
        std::string text;
        if (FILE* out = popen(command.c_str(), "r")) {
            char buf[256];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
            pclose(out);
        }
        return text;
    };
    EXPECT_EQ(output("ps -o comm= -p " + pid), "oakgame\n");
    const std::string found = "\n" + output("pgrep -x oakgame");
    EXPECT_NE(found.find("\n" + pid + "\n"), std::string::npos) << found;
    close(game.stderrFd);
}

}  // namespace

namespace {

using testing_support::OwnXServer;

std::function<bool(const std::string&)> Says(const std::string& line) {
    return [line](const std::string& text) { return text.find(line + "\n") != std::string::npos; };
}

// How many times a file was put in place in the watched folder, as a whole-file
// replacement does it: a rename onto its name.
int ReplacementsOf(int watch, const std::string& name) {
    int count = 0;
    alignas(struct inotify_event) char buf[65536];
    for (;;) {
        const ssize_t n = read(watch, buf, sizeof(buf));
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
            if ((e->mask & IN_MOVED_TO) && e->len > 0 && name == e->name) ++count;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
    }
    return count;
}

// The game for the focus test: a player to save; word once its frames have pumped the
// window's events more than a second after its first frame's did; word when the focus is
// gone; and word in the frame after which its loop rests. SDL takes the focus the server
// gave the window at once only when it pumps its events a fifth of a second after it read
// that, and a busy machine may take any time between two frames: so the second is counted
// from the first frame's timers, not from the start, and the word comes in the frame
// after the one that found it gone, whose events were pumped later still.
const char kFocusGame[] =
    "function RegisterConsoleCommands() end\n"
    "function InitResources() end\n"
    "function Say(text) io.stderr:write(text .. '\\n') io.stderr:flush() end\n"
    "function WaitASecond()\n"
    "    started = started or os.time()\n"
    "    if os.time() >= started + 2 then GTimerDoString(\"Say('running')\", 0)\n"
    "    else GTimerDoString('WaitASecond()', 0) end\n"
    "end\n"
    "function StartApplication()\n"
    "    GM:AddPlayer('Ann')\n"
    "    GM:SetCurrPlayer('Ann')\n"
    "    GTimerDoString('WaitASecond()', 0)\n"
    "end\n"
    "function AppFocusLost()\n"
    "    Say('focus lost')\n"
    // The game's own action that lets the loop rest comes right after this one, with
    // the same delay: both run in one frame, the last one before the rest.
    "    GTimerDoString(\"Say('resting')\", 1)\n"
    "end\n";

// The window loses the focus and the loop rests; the desktop's request to end the
// program (a logout, a service stop) must still end it, cleanly and at once.
TEST(Program, ASigtermEndsItWhileItsLoopRestsWithoutTheFocus) {
    OwnXServer x;
    ASSERT_FALSE(x.Name().empty()) << "Xvfb did not start";
    testing_support::TempDir home;
    const std::string data = home.path() + kSaveSubPath + "data";
    std::filesystem::create_directories(data);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, data.c_str(), IN_MOVED_TO), 0);

    Started game = StartGame({"XDG_DATA_HOME=" + home.path(), "HOME=" + home.path(), "DISPLAY=" + x.Name(),
                              "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"},
                             {Install(home, "game/", kFocusGame)});
    ASSERT_GT(game.pid, 0);
    KilledAtTheEnd guard{game.pid};
    std::string err = ReadStderr(game, Says("running"), 60);
    ASSERT_TRUE(Says("running")(err)) << err;

    // The focus goes to the root window, as when the user clicks outside the game.
    Display* display = XOpenDisplay(x.Name().c_str());
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, DefaultRootWindow(display), RevertToNone, CurrentTime);
    XSync(display, False);
    err += ReadStderr(game, Says("resting"), 60);
    ASSERT_TRUE(Says("focus lost")(err) && Says("resting")(err)) << err;

    kill(game.pid, SIGTERM);
    err += ReadStderr(game, [](const std::string&) { return false; }, 30);
    EXPECT_EQ(WaitExit(game, 30), 0) << "still running 30 s after the signal\n" << err;
    guard.pid = -1;
    XCloseDisplay(display);

    EXPECT_EQ(ReplacementsOf(watch, "users.xml"), 1) << "the players are saved once";
    close(watch);
    EXPECT_NE(ReadFile(data + "/users.xml").find("Name=\"Ann\""), std::string::npos);
}

}  // namespace

namespace {

using testing_support::OwnXServer;

// A font SDL's box can be drawn with. The tests' X server has only its built-in "fixed",
// and the box asks for a medium, normal-width one of 12 points; a desktop has it.
void WriteBoxFont(const std::string& folder) {
    std::string list = "2\n";
    for (const char* charset : {"iso10646-1", "iso8859-1"}) {
        const std::string name = std::string("-oak-box-medium-r-normal--12-120-75-75-c-60-") + charset;
        std::string bdf = "STARTFONT 2.1\nFONT " + name +
                          "\nSIZE 12 75 75\nFONTBOUNDINGBOX 6 12 0 -2\n"
                          "STARTPROPERTIES 2\nFONT_ASCENT 10\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS 95\n";
        for (int c = 32; c < 127; ++c) {
            bdf += "STARTCHAR c" + std::to_string(c) + "\nENCODING " + std::to_string(c) +
                   "\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 6 12 0 -2\nBITMAP\n";
            for (int row = 0; row < 12; ++row) bdf += c == 32 ? "00\n" : row == 0 || row == 11 ? "F8\n" : "88\n";
            bdf += "ENDCHAR\n";
        }
        const std::string file = std::string("box-") + charset + ".bdf";
        testing_support::WriteFile(folder + file, bdf + "ENDFONT\n");
        list += file + " " + name + "\n";
    }
    testing_support::WriteFile(folder + "fonts.dir", list);
}

// The tests' own X server with the box's font, and a connection to it that watches its
// top-level windows.
// A window the test looks at may be gone by the time it asks about it (the program's
// windows come and go as it starts and ends): that answer is no window, not the end of
// the test process, which is what Xlib's own handler of the error makes of it.
int IgnoreVanishedWindows(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
    std::fprintf(stderr, "X error %d (request %d)\n", e->error_code, e->request_code);
    std::abort();
}

struct BoxDisplay {
    OwnXServer server;
    testing_support::TempDir fonts;
    Display* display = nullptr;
    XErrorHandler before = nullptr;

    BoxDisplay() {
        if (server.Name().empty()) return;
        display = XOpenDisplay(server.Name().c_str());
        if (!display) return;
        before = XSetErrorHandler(&IgnoreVanishedWindows);
        WriteBoxFont(fonts.path());
        int count = 0;
        char** path = XGetFontPath(display, &count);
        std::vector<char*> wider(path, path + count);
        std::string ours = fonts.path();
        wider.push_back(&ours[0]);
        XSetFontPath(display, wider.data(), static_cast<int>(wider.size()));
        XFreeFontPath(path);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    ~BoxDisplay() {
        if (!display) return;
        XCloseDisplay(display);
        XSetErrorHandler(before);
    }

    // The shown top-level window with that title, or None.
    Window Shown(const std::string& title) {
        Window root = 0, parent = 0, found = None;
        Window* children = nullptr;
        unsigned int count = 0;
        XSync(display, False);
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return None;
        for (unsigned int i = 0; i < count && found == None; ++i) {
            XWindowAttributes attributes;
            // In whatever encoding the locale chose: the titles here are ASCII, the same in each.
            XTextProperty name = {};
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                XGetWMName(display, children[i], &name) && name.value &&
                title == std::string(reinterpret_cast<const char*>(name.value), name.nitems))
                found = children[i];
            if (name.value) XFree(name.value);
        }
        if (children) XFree(children);
        return found;
    }

    // Asks the server again whenever a top-level window comes, goes or changes, until
    // `enough` says so. The limit only guards against a hang.
    bool WaitFor(const std::function<bool()>& enough, int guardSeconds) {
        using namespace std::chrono;
        const auto until = steady_clock::now() + seconds(guardSeconds);
        while (!enough()) {
            const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            if (XPending(display) == 0) poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
            }
        }
        return true;
    }

    Window WaitForBox(const std::string& title, int guardSeconds) {
        Window box = None;
        WaitFor([&] { return (box = Shown(title)) != None; }, guardSeconds);
        return box;
    }

    // The Return key pressed and let go in the window, as the user closes a box with OK.
    void PressReturn(Window window) {
        XKeyEvent key = {};
        key.display = display;
        key.window = window;
        key.root = DefaultRootWindow(display);
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = XKeysymToKeycode(display, XStringToKeysym("Return"));
        key.type = KeyPress;
        XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
        key.type = KeyRelease;
        XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
        XSync(display, False);
    }
};

using testing_support::ChildrenOf;
using testing_support::EndedWithin;
using testing_support::NoLiveProcessInGroup;
using testing_support::ProcessStat;

// Ended, though perhaps not yet waited for: for a child of the test's own.
bool Ended(pid_t pid) {
    ProcessStat p;
    return !testing_support::ReadProcessStat(pid, &p) || !testing_support::Alive(p);
}

const char kSoundBoxTitle[] = "Warning";

// How long the program, a box or a forked test process may take to end, or a box to go,
// once a signal or the user ended it: generous, since it only costs time when one does not.
constexpr int kEndGuardSeconds = 30;

// The program with no sound device, on the desktop: it shows the sound box.
Started StartWithTheSoundBox(const testing_support::TempDir& home, const std::string& display) {
    return StartGame({"HOME=" + home.path(), "XDG_DATA_HOME=" + home.path(), "DISPLAY=" + display,
                      "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + home.file("missing/sound.raw")},
                     {Install(home)}, std::string(), true);
}

struct EndingSignal {
    int signal;
    // A Ctrl+C in a terminal reaches the whole process group; `kill` the program alone.
    bool wholeGroup;
};

const EndingSignal kEndingSignals[] = {
    {SIGINT, true}, {SIGINT, false}, {SIGTERM, false}, {SIGTERM, true}};

// While the sound box is up, Ctrl+C or a SIGTERM ends the program as at any other time:
// cleanly with status 0, the players saved, and neither the box nor its process left.
TEST(ProgramBox, ASignalEndsTheProgramWhileItsBoxIsUp) {
    BoxDisplay x;
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    for (const EndingSignal& c : kEndingSignals) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.wholeGroup ? " to the process group" : " to the program"));
        testing_support::TempDir home;
        Started game = StartWithTheSoundBox(home, x.server.Name());
        ASSERT_GT(game.pid, 0);
        KilledAtTheEnd guard{game.pid, true};
        ASSERT_NE(x.WaitForBox(kSoundBoxTitle, 60), None) << ReadStderr(game, Says("never"), 1);
        const std::vector<ProcessStat> children = ChildrenOf(game.pid);

        kill(c.wholeGroup ? -game.pid : game.pid, c.signal);
        // The box's process shares standard error: it closes when nothing of the program is left.
        const std::string err = ReadStderr(game, [](const std::string&) { return false; }, kEndGuardSeconds);
        EXPECT_EQ(WaitExit(game, kEndGuardSeconds), 0) << "not ended by the signal\n" << err;
        EXPECT_TRUE(x.WaitFor([&] { return x.Shown(kSoundBoxTitle) == None; }, kEndGuardSeconds))
            << "the box is still shown";
        EXPECT_TRUE(NoLiveProcessInGroup(game.pid)) << "a process of the program is left";
        for (const ProcessStat& child : children) EXPECT_TRUE(EndedWithin(child)) << "the box's process is left";
        const std::string log = ReadFile(home.path() + kSaveSubPath + "app.log");
        EXPECT_NE(log.find("The End."), std::string::npos) << log;
        // Nobody answered the box: the log keeps its words.
        EXPECT_NE(log.find("Warning: Sound Card not detected."), std::string::npos) << log;
    }
}

// Closed with OK, the box lets the program go on to its frames.
TEST(ProgramBox, ClosedWithOkTheProgramGoesOn) {
    BoxDisplay x;
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    testing_support::TempDir home;
    Started game = StartWithTheSoundBox(home, x.server.Name());
    ASSERT_GT(game.pid, 0);
    KilledAtTheEnd guard{game.pid, true};
    const Window box = x.WaitForBox(kSoundBoxTitle, 60);
    ASSERT_NE(box, None) << ReadStderr(game, Says("never"), 1);
    const std::vector<ProcessStat> children = ChildrenOf(game.pid);

    x.PressReturn(box);
    std::string err = ReadStderr(game, SaysFramesRun, 60);
    ASSERT_TRUE(SaysFramesRun(err)) << err;
    EXPECT_EQ(x.Shown(kSoundBoxTitle), None);
    for (const ProcessStat& child : children) EXPECT_TRUE(EndedWithin(child)) << "the box's process is left";
    kill(game.pid, SIGTERM);
    err += ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 0) << err;
    const std::string log = ReadFile(home.path() + kSaveSubPath + "app.log");
    EXPECT_EQ(log.find("Warning: Sound Card not detected."), std::string::npos) << "the user read the box\n" << log;
}

}  // namespace

namespace {

// From here on every fork of the process fails, as where SDL shows its box in the thread
// that asks for it rather than in a process of its own; threads are still made.
bool ForksFail() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

const char kInThreadTitle[] = "Shown in a thread";

// A forked test process that shows boxes on the test's display: the signals as a new
// program has them (none blocked, their default actions), SDL's X11 driver.
void StartBoxChild(const std::string& display) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

// The forked test process from here on: a warning box that cannot fork, through the
// program's box function, with SDL's handler of the signals when asked for, as the
// program has it. Back from the box it ends with 0 when the signal left SDL's quit event.
[[noreturn]] void ShowABoxThatCannotFork(const std::string& display, bool sdlHandlesSignals) {
    StartBoxChild(display);
    if (sdlHandlesSignals && SDL_Init(SDL_INIT_EVENTS) != 0) _exit(2);
    if (!ForksFail()) _exit(3);
    backend::os::ShowWarningBox(kInThreadTitle, "shown without a process of its own");
    _exit(SDL_QuitRequested() ? 0 : 4);
}

TEST(ProgramBox, ASignalEndsTheProgramWhileABoxWithoutAProcessOfItsOwnIsUp) {
    BoxDisplay x;
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    const struct {
        int signal;
        bool sdlHandlesSignals;
    } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.sdlHandlesSignals ? ", SDL's handler" : ", no handler"));
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) ShowABoxThatCannotFork(x.server.Name(), c.sdlHandlesSignals);
        ASSERT_GT(child, 0);
        KilledAtTheEnd guard{child};
        Window box = None;
        x.WaitFor([&] { return (box = x.Shown(kInThreadTitle)) != None || Ended(child); }, 60);
        ASSERT_NE(box, None) << "no box shown";
        EXPECT_TRUE(ChildrenOf(child).empty()) << "the box has a process of its own";

        kill(child, c.signal);
        bool ended = false;
        const int status = WaitStatus(child, kEndGuardSeconds, &ended);
        ASSERT_TRUE(ended) << "not ended by the signal";
        if (c.sdlHandlesSignals)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        EXPECT_TRUE(x.WaitFor([&] { return x.Shown(kInThreadTitle) == None; }, kEndGuardSeconds))
            << "the box is still shown";
    }
}

}  // namespace

namespace {

// Whether the process has a handler of its own for the signal, as the system tells it.
bool Catches(pid_t pid, int signal) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\nSigCgt:");
    if (at == std::string::npos) return false;
    const unsigned long long caught = std::strtoull(status.c_str() + at + 8, nullptr, 16);
    return ((caught >> (signal - 1)) & 1) != 0;
}

const char kNoSoundLine[] = "No sound device";

// The moments of start-up before the sound box, as they show from outside.
struct StartUpMoment {
    const char* what;
    bool (*reached)(pid_t pid, int signal, const std::string& log);
};

const StartUpMoment kMomentsBeforeTheBox[] = {
    {"right after it started", [](pid_t, int, const std::string&) { return true; }},
    {"once SDL's handler of the signal is in",
     [](pid_t pid, int signal, const std::string&) { return Catches(pid, signal); }},
    {"once app.log exists", [](pid_t, int, const std::string& log) { return std::filesystem::exists(log); }},
    {"once app.log says there is no sound device, the box's turn",
     [](pid_t, int, const std::string& log) { return ReadFile(log).find(kNoSoundLine) != std::string::npos; }},
};

// Asks again and again until the program has come so far; false when it ended first or
// the limit, which only guards against a hang, ran out.
bool Reached(pid_t pid, const std::function<bool()>& reached, int guardSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (!reached()) {
        if (Ended(pid) || std::chrono::steady_clock::now() > until) return false;
        sched_yield();
    }
    return true;
}

// What the program had done when the signal came.
struct AtTheSignal {
    // A handler took the signal (SDL's, or the box's own).
    bool caught = false;
    // The sound box was on its way: app.log had its line.
    bool boxOnItsWay = false;
};

// The program stands still while it is looked at and given the signal, which it then
// gets as it goes on, before it does anything more. False when it had ended before.
bool SignalStopped(pid_t pid, int signal, const std::string& log, AtTheSignal* at) {
    if (kill(pid, SIGSTOP) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (!WIFSTOPPED(status)) return false;
    at->caught = Catches(pid, signal);
    at->boxOnItsWay = ReadFile(log).find(kNoSoundLine) != std::string::npos;
    kill(pid, signal);
    kill(pid, SIGCONT);
    return true;
}

// A SIGINT or SIGTERM that comes while the program starts, before its sound box is up,
// ends it as at other times: by the signal's own default before SDL's handler is in,
// cleanly with status 0 after; a box is not shown after it, and no box or process is left.
TEST(ProgramBox, ASignalBeforeTheBoxEndsTheProgramWithoutABox) {
    BoxDisplay x;
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    for (int signal : {SIGTERM, SIGINT}) {
        for (const StartUpMoment& moment : kMomentsBeforeTheBox) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " " + moment.what);
            testing_support::TempDir home;
            const std::string log = home.path() + kSaveSubPath + "app.log";
            Started game = StartWithTheSoundBox(home, x.server.Name());
            ASSERT_GT(game.pid, 0);
            KilledAtTheEnd guard{game.pid, true};
            ASSERT_TRUE(Reached(game.pid, [&] { return moment.reached(game.pid, signal, log); }, 60))
                << "ended or stuck before the moment\n" << ReadStderr(game, Says("never"), 1);
            AtTheSignal at;
            ASSERT_TRUE(SignalStopped(game.pid, signal, log, &at)) << "ended before the signal";

            // The box may already have been on its way when the signal came; if not, none comes.
            bool shown = false;
            x.WaitFor([&] {
                shown = shown || x.Shown(kSoundBoxTitle) != None;
                return Ended(game.pid) || (shown && !at.boxOnItsWay);
            }, 30);
            EXPECT_FALSE(shown && !at.boxOnItsWay) << "a box after the signal";
            bool ended = false;
            const int status = WaitStatus(game.pid, kEndGuardSeconds, &ended);
            const std::string err = ReadStderr(game, [](const std::string&) { return false; }, 1);
            close(game.stderrFd);
            EXPECT_TRUE(ended) << "not ended by the signal\n" << err;
            if (!ended) continue;
            if (at.caught) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << err;
                const std::string text = ReadFile(log);
                EXPECT_NE(text.find("The End."), std::string::npos) << text;
                // Nobody read the box: the log keeps its words.
                EXPECT_NE(text.find("Warning: Sound Card not detected."), std::string::npos) << text;
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status << "\n" << err;
            }
            EXPECT_TRUE(x.WaitFor([&] { return x.Shown(kSoundBoxTitle) == None; }, kEndGuardSeconds))
                << "the box is still shown";
            EXPECT_TRUE(NoLiveProcessInGroup(game.pid)) << "a process of the program is left";
        }
    }
}

const char kAskedToQuitTitle[] = "Asked to quit";

struct AskedToQuitCase {
    const char* what;
    int signal;
    // The error box of a start-up failure rather than the warning box.
    bool failureBox;
    // Asked for by a thread that does not own the video, which cannot pump SDL's events:
    // the quit has become SDL's event already.
    bool fromAnotherThread;
};

// The forked test process from here on: SDL's events started, so SDL's handler of the
// signals is in, as in the program; the signal comes, and then a box is asked for. It
// ends with 0 when no box answered and SDL's quit is still there for the frame loop.
[[noreturn]] void AskForABoxAfterTheSignal(const std::string& display, const AskedToQuitCase& c) {
    StartBoxChild(display);
    // The failure's line on standard error is not the test's.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 2) < 0) _exit(2);
    if (SDL_Init(SDL_INIT_EVENTS) != 0) _exit(2);
    raise(c.signal);
    bool answered = false;
    auto ask = [&] {
        if (c.failureBox)
            backend::os::ReportStartupFailure(kAskedToQuitTitle, "asked for after the signal");
        else
            answered = backend::os::ShowWarningBox(kAskedToQuitTitle, "asked for after the signal");
    };
    if (c.fromAnotherThread) {
        SDL_PumpEvents();
        std::thread(ask).join();
    } else {
        ask();
    }
    _exit(answered ? 4 : SDL_QuitRequested() ? 0 : 5);
}

// A box asked for after SDL's handler took a signal would wait for a user while the quit
// waits for the frame loop: none is shown, the warning box answers false at once, and
// the quit is left for the frame loop.
TEST(ProgramBox, AskedForAfterASignalThatSdlTookNoBoxIsShown) {
    BoxDisplay x;
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    const AskedToQuitCase cases[] = {
        {"SIGTERM, the warning box", SIGTERM, false, false},
        {"SIGINT, the warning box", SIGINT, false, false},
        {"SIGTERM, the error box", SIGTERM, true, false},
        {"SIGINT, the warning box from another thread", SIGINT, false, true},
    };
    for (const AskedToQuitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // What the server said so far is not this case's.
        XSync(x.display, True);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) AskForABoxAfterTheSignal(x.server.Name(), c);
        ASSERT_GT(child, 0);
        KilledAtTheEnd guard{child};
        bool ended = false;
        const int status = WaitStatus(child, kEndGuardSeconds, &ended);
        guard.pid = -1;
        EXPECT_TRUE(ended) << "a box waited";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        bool mapped = false;
        XSync(x.display, False);
        while (XPending(x.display) > 0) {
            XEvent e;
            XNextEvent(x.display, &e);
            mapped = mapped || e.type == MapNotify;
        }
        EXPECT_FALSE(mapped) << "a window was shown";
    }
}

}  // namespace
