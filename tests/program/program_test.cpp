// The program as a player starts it: a real window on a headless display, frames
// until the window is closed, and the logs it leaves in the save folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

using testing_support::ReadFile;

// The save folder's place below the per-user data folder.
const char kSaveSubPath[] = "Karvo Game Studios/Gloamfall/SE/";

// The program installed in a folder of its own with the least game it starts with:
// the game runs in its own folder, so that folder is the game. Returns the program.
std::string Install(const testing_support::TempDir& dir, const std::string& sub = "game/") {
    namespace fs = std::filesystem;
    const std::string root = dir.file(sub);
    fs::create_directories(root + "data/Scripts");
    fs::create_directories(root + "data/Resource");
    testing_support::WriteFile(root + "data/Scripts/Constants.lua", "");
    testing_support::WriteFile(root + "data/Scripts/GameInit.lua",
                               "function RegisterConsoleCommands() end\n"
                               "function InitResources() end\n"
                               "function StartApplication() end\n");
    testing_support::WriteFile(root + "data/Resource/main.res", "");
    fs::copy_file(OAK_GAME_BINARY, root + "oakgame", fs::copy_options::overwrite_existing);
    return root + "oakgame";
}

// A sanitized build hands its settings (suppressions, preloaded driver) to the program
// it starts with an environment of its own.
void AddSanitizerSettings(std::vector<std::string>& env) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LD_PRELOAD"})
        if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

TEST(Program, RunsFramesUntilTheWindowIsClosedAndExitsCleanly) {
    testing_support::TempDir home;
    std::vector<std::string> env = {"XDG_DATA_HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy", "HOME=" + home.path()};
    AddSanitizerSettings(env);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = Install(home);
    char* argv[] = {&program[0], nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    std::string logPath = home.path() + kSaveSubPath + "app.log";
    bool started = WaitFor([&]() { return ReadFile(logPath).find("Init done.") != std::string::npos; }, 60);
    EXPECT_TRUE(started);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The desktop's request to end the program arrives as the window's close command.
    kill(pid, SIGTERM);
    int status = -1;
    bool ended = WaitFor([&]() { return waitpid(pid, &status, WNOHANG) == pid; }, 60);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string log = ReadFile(logPath);
    for (const char* line : {"OAK Started..", "OAK version: 1.80", "Application: Gloamfall: Wexmoor", "OS: Linux ",
                             "Memory: ", "Mode: 1024 x 768 x ", "Init done.", "----HINT: OAK is created.",
                             "----HINT: EntityManager is created.", "Finishing..", "The End."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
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

Started StartGame(std::vector<std::string> env, std::vector<std::string> args,
                  const std::string& workingFolder = std::string()) {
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
    if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    s.stderrFd = fds[0];
    return s;
}

// Reads standard error until the program closes it or `enough` says the text so
// far suffices. The limit only guards against a hang; nothing here is timed.
std::string ReadStderr(const Started& s, const std::function<bool(const std::string&)>& enough, int guardSeconds) {
    std::string text;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (!enough(text) && std::chrono::steady_clock::now() < until) {
        pollfd p{s.stderrFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(s.stderrFd, buf, sizeof(buf));
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// The exit status, or -1 when the program had to be killed after the hang guard.
int WaitExit(const Started& s, int guardSeconds) {
    int status = 0;
    bool ended = WaitFor([&]() { return waitpid(s.pid, &status, WNOHANG) == s.pid; }, guardSeconds);
    if (!ended) {
        kill(s.pid, SIGKILL);
        waitpid(s.pid, &status, 0);
    }
    close(s.stderrFd);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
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
    bool started =
        WaitFor([&]() { return ReadFile(gameFolder + "app.log").find("Init done.") != std::string::npos; }, 60);
    kill(game.pid, SIGTERM);
    std::string err = ReadStderr(game, [](const std::string&) { return false; }, 60);
    EXPECT_EQ(WaitExit(game, 60), 0) << err;
    ASSERT_TRUE(started) << err;

    EXPECT_NE(ReadFile(gameFolder + "app.log").find("The End."), std::string::npos);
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
    Started game = StartGame(UnwritableSaveFolders(dir),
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
    int status = 0;
    bool ended = WaitFor([&]() { return waitpid(game.pid, &status, WNOHANG) == game.pid; }, 60);
    if (!ended) {
        kill(game.pid, SIGKILL);
        waitpid(game.pid, &status, 0);
    }
    close(game.stderrFd);
    ASSERT_TRUE(ended) << err;
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
        << status << "\n" << err;
    EXPECT_EQ(Count(err, "no writable folder for the logs"), 1u) << err;
}

}  // namespace

namespace {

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

}  // namespace
