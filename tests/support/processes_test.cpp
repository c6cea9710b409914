// The checks of processes left behind, against programs of the test's own making that
// leave exactly the processes a case names.
#include "support/processes.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

namespace {

using testing_support::ProcessStat;

// What the program does with a child it forked.
enum class Child {
    Live,    // leaves it running
    Zombie,  // lets it end and does not wait for it
    Waited,  // lets it end and waits for it
    Busy,    // leaves it computing, past any guard here, until it ends by itself
};

// The check's own guard, short here: what a case leaves stays as it is.
constexpr int kGuardSeconds = 1;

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
            if (c == Child::Busy) {
                // Never asleep: only the processor's time it gets makes it go on.
                testing_support::ComputeUntil(std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds + 2));
            }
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

// Whether the check held, and, when it did not, that it waited out its guard first.
template <typename Check>
bool CheckedWithin(Check check, int guardSeconds) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const bool held = check(guardSeconds);
    if (!held) {
        EXPECT_GE(steady_clock::now() - start, seconds(guardSeconds)) << "failed before its guard had passed";
    }
    return held;
}

TEST(ProcessChecks, AGroupIsLeftWhileAnyLiveProcessOfItIs) {
    const struct {
        const char* what;
        std::vector<Child> children;
        bool programEnds;
        bool noneLeft;
    } cases[] = {
        {"a live child of the ended program", {Child::Live}, true, false},
        {"a live child and a zombie of the ended program", {Child::Zombie, Child::Live}, true, false},
        {"only a zombie, whose parent ended", {Child::Zombie}, true, true},
        {"two zombies, whose parent ended", {Child::Zombie, Child::Zombie}, true, true},
        {"nothing: the children were waited for, the program ended", {Child::Waited}, true, true},
        {"a child of the ended program that computes past the guard, then ends", {Child::Busy}, true, true},
        {"the program itself, with a zombie it has not waited for", {Child::Zombie}, false, false},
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
        const bool noneLeft = CheckedWithin(
            [&](int guard) { return bool(testing_support::NoLiveProcessInGroup(scene.program, guard)); },
            kGuardSeconds);
        EXPECT_EQ(noneLeft, c.noneLeft) << (c.noneLeft ? "counted as left" : "counted as none left");
    }
}

TEST(ProcessChecks, AChildHasEndedOnceGoneOrAZombieWhoseParentEnded) {
    const struct {
        const char* what;
        Child child;
        bool programEnds;
        bool ended;
    } cases[] = {
        {"alive, its parent running", Child::Live, false, false},
        {"alive, its parent ended", Child::Live, true, false},
        {"a zombie its running parent has not waited for", Child::Zombie, false, false},
        {"a zombie whose parent ended", Child::Zombie, true, true},
        {"waited for by its parent", Child::Waited, false, true},
        {"computing past the guard, then ending, its parent ended", Child::Busy, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene({c.child}, c.programEnds);
        ASSERT_TRUE(scene.Up(1)) << "the program did not start its child";
        const bool ended = CheckedWithin(
            [&](int guard) { return bool(testing_support::EndedWithin(scene.children[0], guard)); }, kGuardSeconds);
        EXPECT_EQ(ended, c.ended) << (c.ended ? "counted as left" : "counted as ended");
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

}  // namespace
