// The checks of processes left behind, against programs of the test's own making that
// leave exactly the processes a case names.
#include "support/processes.h"

#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::HasSubstr;
using testing_support::ProcessStat;

// What the program does with a child it forked.
enum class Child {
    Live,    // leaves it running
    Zombie,  // lets it end and does not wait for it
    Waited,  // lets it end and waits for it
    Busy,    // leaves it computing, past any guard here, until it ends by itself
    Long,    // leaves it computing for 20 s, then it ends by itself
    Waking,  // leaves it running, waking twice a second
};

// The check's own guard, short here: what a case leaves stays as it is.
constexpr int kGuardSeconds = 1;
// The ceiling of the checks' waits, short here: past the Busy child's time, and far
// short of the Long one's.
constexpr int kCeilingSeconds = 6;
// How long the Long child computes.
constexpr std::chrono::seconds kLong{20};

// In the forked program, until it ends: its own process group, its children as asked,
// their ids reported, then (once the test has seen them) an end or a life until killed.
[[noreturn]] void RunProgram(const std::vector<Child>& children, bool ends, int report, int go) {
    if (setpgid(0, 0) != 0) _exit(2);
    for (const Child c : children) {
        const pid_t pid = fork();
        if (pid < 0) _exit(2);
        if (pid == 0) {
            if (c == Child::Live)
                for (;;) pause();
            if (c == Child::Waking)
                for (;;) usleep(500000);
            // Never asleep: only the processor's time it gets makes it go on.
            if (c == Child::Busy)
                testing_support::ComputeUntil(std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds + 2));
            if (c == Child::Long) testing_support::ComputeUntil(std::chrono::steady_clock::now() + kLong);
            _exit(0);
        }
        siginfo_t info;
        if (c == Child::Zombie && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) _exit(2);
        if (c == Child::Waited && waitpid(pid, nullptr, 0) != pid) _exit(2);
        if (write(report, &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) _exit(2);
    }
    char byte;
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    if (ends) _exit(0);
    for (;;) pause();
}

// A program and what it left. The test process stands in for the system's reaper while a
// scene is up: the children of an ended program come to it, and it waits for none of
// them until the scene goes.
class Scene {
public:
    Scene(const std::vector<Child>& kinds, bool programEnds) {
        if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return;
        int report[2], go[2];
        if (pipe(report) != 0) return;
        if (pipe(go) != 0) {
            close(report[0]);
            close(report[1]);
            return;
        }
        std::fflush(nullptr);
        program = fork();
        if (program == 0) {
            close(report[0]);
            close(go[1]);
            RunProgram(kinds, programEnds, report[1], go[0]);
        }
        close(report[1]);
        close(go[0]);
        for (size_t i = 0; program > 0 && i < kinds.size(); ++i) {
            pid_t pid = 0;
            if (read(report[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) break;
            // As the test sees it while the program runs: a child waited for is gone already.
            ProcessStat seen;
            seen.pid = pid;
            seen.parent = program;
            ReadProcessStat(pid, &seen);
            children.push_back(seen);
        }
        close(report[0]);
        close(go[1]);
        if (program > 0 && programEnds) {
            int status = 0;
            while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            ended = true;
        }
    }
    ~Scene() {
        if (program > 0) {
            kill(-program, SIGKILL);
            if (!ended) {
                kill(program, SIGKILL);
                while (waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
            // Its children are the test process's by now.
            while (waitpid(-program, nullptr, 0) > 0 || errno == EINTR) {
            }
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // True once the program's children are all there as asked.
    bool Up(size_t count) const { return program > 0 && children.size() == count; }

    pid_t program = -1;  // and its process group
    bool ended = false;
    std::vector<ProcessStat> children;
};

// What a check says of what a case leaves.
enum class Outcome {
    Ended,     // nothing left
    Asleep,    // left, asleep through the guard without once waking
    Stirring,  // left, still stirring at the ceiling
};

// Runs the check with the short guard and ceiling; whether it held. When it did not, it
// must have failed as the case expects, saying so, and not before its time.
template <typename Check>
void ExpectOutcome(Check check, Outcome expected) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const ::testing::AssertionResult held = check(kGuardSeconds, kCeilingSeconds);
    const auto took = steady_clock::now() - start;
    EXPECT_EQ(bool(held), expected == Outcome::Ended) << held.message();
    if (held || expected == Outcome::Ended) return;
    if (expected == Outcome::Asleep) {
        EXPECT_THAT(held.message(), HasSubstr(", asleep for " + std::to_string(kGuardSeconds) +
                                              " s without once waking: "));
        EXPECT_GE(took, seconds(kGuardSeconds)) << "failed before its guard had passed";
    } else {
        EXPECT_THAT(held.message(), HasSubstr(", stirring at the ceiling of " +
                                              std::to_string(kCeilingSeconds) + " s: thread "));
        EXPECT_GE(took, seconds(kCeilingSeconds)) << "failed before its ceiling";
    }
}

TEST(ProcessChecks, AGroupIsLeftWhileAnyLiveProcessOfItIs) {
    const struct {
        const char* what;
        std::vector<Child> children;
        bool programEnds;
        Outcome outcome;
    } cases[] = {
        {"a live child of the ended program", {Child::Live}, true, Outcome::Asleep},
        {"a live child and a zombie of the ended program", {Child::Zombie, Child::Live}, true, Outcome::Asleep},
        {"only a zombie, whose parent ended", {Child::Zombie}, true, Outcome::Ended},
        {"two zombies, whose parent ended", {Child::Zombie, Child::Zombie}, true, Outcome::Ended},
        {"nothing: the children were waited for, the program ended", {Child::Waited}, true, Outcome::Ended},
        {"a child of the ended program that computes past the guard, then ends", {Child::Busy}, true,
         Outcome::Ended},
        {"the program itself, with a zombie it has not waited for", {Child::Zombie}, false, Outcome::Asleep},
        {"a child of the ended program that never ends, waking twice a second", {Child::Waking}, true,
         Outcome::Stirring},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(c.children, c.programEnds);
        ASSERT_TRUE(scene.Up(c.children.size())) << "the program did not start its children";
        // The zombies the case names are there, adopted by the stand-in reaper when their parent ended.
        for (size_t i = 0; i < c.children.size(); ++i) {
            if (c.children[i] != Child::Zombie) continue;
            ProcessStat now;
            ASSERT_TRUE(testing_support::ReadProcessStat(scene.children[i].pid, &now));
            EXPECT_EQ(now.state, 'Z');
            EXPECT_EQ(now.group, scene.program);
            EXPECT_EQ(now.parent, c.programEnds ? getpid() : scene.program);
        }
        ExpectOutcome(
            [&](int guard, int ceiling) { return testing_support::NoLiveProcessInGroup(scene.program, guard, ceiling); },
            c.outcome);
    }
}

TEST(ProcessChecks, AChildHasEndedOnceGoneOrAZombieWhoseParentEnded) {
    const struct {
        const char* what;
        Child child;
        bool programEnds;
        Outcome outcome;
    } cases[] = {
        {"alive, its parent running", Child::Live, false, Outcome::Asleep},
        {"alive, its parent ended", Child::Live, true, Outcome::Asleep},
        {"a zombie its running parent has not waited for", Child::Zombie, false, Outcome::Asleep},
        {"a zombie whose parent ended", Child::Zombie, true, Outcome::Ended},
        {"waited for by its parent", Child::Waited, false, Outcome::Ended},
        {"computing past the guard, then ending, its parent ended", Child::Busy, true, Outcome::Ended},
        {"alive and waking twice a second, its parent running", Child::Waking, false, Outcome::Stirring},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene({c.child}, c.programEnds);
        ASSERT_TRUE(scene.Up(1)) << "the program did not start its child";
        ExpectOutcome(
            [&](int guard, int ceiling) { return testing_support::EndedWithin(scene.children[0], guard, ceiling); },
            c.outcome);
    }
}

// A process still on its way out when the check begins: the check waits for it.
TEST(ProcessChecks, TheChecksWaitForAProcessThatEndsWithinTheirGuard) {
    for (const bool wholeGroup : {true, false}) {
        SCOPED_TRACE(wholeGroup ? "the group" : "the child");
        Scene scene({Child::Live}, true);
        ASSERT_TRUE(scene.Up(1)) << "the program did not start its child";
        auto check = std::async(std::launch::async, [&] {
            return bool(wholeGroup ? testing_support::NoLiveProcessInGroup(scene.program, 60)
                                   : testing_support::EndedWithin(scene.children[0], 60));
        });
        EXPECT_EQ(check.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the check was over while the child lived";
        kill(scene.children[0].pid, SIGKILL);
        EXPECT_TRUE(check.get());
    }
}

// However long past the guard a process computes before it ends, the checks wait for it
// at their own ceiling: it is only slow.
TEST(ProcessChecks, TheChecksWaitForAProcessThatComputesLongAndThenEnds) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    Scene scene({Child::Long}, true);
    ASSERT_TRUE(scene.Up(1)) << "the program did not start its child";
    auto group = std::async(std::launch::async,
                            [&] { return testing_support::NoLiveProcessInGroup(scene.program, kGuardSeconds); });
    auto child = std::async(std::launch::async,
                            [&] { return testing_support::EndedWithin(scene.children[0], kGuardSeconds); });
    EXPECT_TRUE(group.get());
    EXPECT_TRUE(child.get());
    EXPECT_GE(steady_clock::now() - start, kLong) << "the checks did not wait for the child";
}

}  // namespace
