// The program as a player starts it: a real window on a headless display, frames
// until the window is closed, and the logs it leaves in the save folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

using testing_support::ReadFile;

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
    // A sanitized build hands its settings (suppressions, preloaded driver) to the program.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LD_PRELOAD"})
        if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(OAK_GAME_BINARY), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, OAK_GAME_BINARY, nullptr, nullptr, argv, envp.data()), 0);

    std::string logPath = home.path() + "OakAdventure/app.log";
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
    for (const char* line : {"OAK Started..", "OAK version: 1.80", "Application: Oak Adventure", "OS: Linux ",
                             "Memory: ", "Mode: 1024 x 768 x ", "Init done.", "----HINT: OAK is created.",
                             "----HINT: EntityManager is created.", "Finishing..", "The End."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
