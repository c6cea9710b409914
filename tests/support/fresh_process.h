// For a test that can only hold in a process nothing ran in before (what static
// initialisation queued, what a test leaves in process-wide state it cannot put back): the
// test runs again, fixture and all, in a fresh process of this program, filtered to itself.
//
//     TEST_F(Fixture, Name) {
//         if (testing_support::RanInAFreshProcess()) return;
//         ...  // runs in the fresh process only
//     }
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// Set in the fresh process's environment: there the test goes on.
constexpr char kFreshProcessFlag[] = "OAK_TEST_FRESH_PROCESS";

// True where the test has been run in a fresh process and its outcome reported as this
// test's (the caller returns); false in that fresh process.
inline bool RanInAFreshProcess() {
    if (const char* flag = std::getenv(kFreshProcessFlag); flag && *flag) return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    // The child takes none of the settings the run was given through the environment
    // (shuffling, repeats, a report file of the whole run): it runs this one test once.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0 && std::strncmp(*e, kFreshProcessFlag, sizeof kFreshProcessFlag - 1) != 0)
            env.push_back(*e);
    env.push_back(std::string(kFreshProcessFlag) + "=1");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=" + name, color = "--gtest_color=no";
    char* argv[] = {&self[0], &filter[0], &color[0], nullptr};

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return true;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string said;
    char piece[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], piece, sizeof piece)) != 0;) {
        if (n > 0) said.append(piece, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(out[0]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << name << " in a fresh process: " << std::strerror(spawned);
        return true;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A filter that matched nothing passes as well: the test must have run, and passed.
    const bool ran = said.find("[       OK ] " + name) != std::string::npos;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && ran)
        << name << " in a fresh process: "
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1))
        << "\n"
        << said;
    return true;
}

}  // namespace testing_support
