// What the threads of a process are doing, as the system shows it in /proc: a thread's
// state, the system call it sleeps in with its arguments, and how often it has left the
// processor. From these a check tells a thread that waits for something from one that is
// only slow: on a busy machine a thread on its way runs or is ready to run; one that waits
// sleeps, and one that waits for what never comes sleeps without once waking.
#pragma once

#include <gtest/gtest.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

// How long a check waits at most, however busy what it watches still is: past it, a wait
// is a hang. Fifty times the slowest honest wait of the suite's checks on a machine
// loaded many times over (under 4 s beside `stress-ng --cpu 64` on eight processors, at
// a load of 100 to 120), so that only a hang meets it. tests/CMakeLists.txt reads it
// from here for the time limits of the tests that run a check.
constexpr int kCheckCeilingSeconds = 180;

// Where /proc shows a thread: /proc/PID/task/TID/.
inline std::string ThreadFolder(pid_t process, pid_t thread) {
    return "/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/";
}

// The threads of a process, now; none once it has gone.
inline std::vector<pid_t> ThreadsOf(pid_t process) {
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            threads.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return threads;
}

// A thread at one look.
struct ThreadLook {
    char state = 0;  // as stat tells it: 'R' running or ready, 'S' asleep, 'D' in a disk wait, ...
    long call = -1;  // the system call it sleeps in; -1 while it runs or is in none
    unsigned long args[6] = {};
    unsigned long long switches = 0;  // how often it left the processor, by itself or not
};

// A thread's system call as its folder's syscall tells it: false when the thread is
// running or in no system call. The system reads it only while the thread sleeps.
inline bool ReadThreadCall(const std::string& folder, long* number, unsigned long args[6]) {
    const std::string text = ReadFile(folder + "syscall");
    if (text.empty() || text.compare(0, 7, "running") == 0) return false;
    return std::sscanf(text.c_str(), "%ld %lx %lx %lx %lx %lx %lx", number, &args[0], &args[1], &args[2], &args[3],
                       &args[4], &args[5]) == 7 &&
           *number >= 0;
}

// A thread's state; 0 once it has gone.
inline char ThreadState(const std::string& folder) {
    const std::string stat = ReadFile(folder + "stat");
    // The name, in parentheses, may hold anything: the state comes after its last one.
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// False once the thread has gone.
inline bool LookAtThread(pid_t process, pid_t thread, ThreadLook* out) {
    const std::string folder = ThreadFolder(process, thread);
    ThreadLook look;
    const std::string status = ReadFile(folder + "status");
    for (const char* key : {"\nvoluntary_ctxt_switches:", "\nnonvoluntary_ctxt_switches:"}) {
        const size_t at = status.find(key);
        if (at == std::string::npos) return false;
        look.switches += std::strtoull(status.c_str() + at + std::char_traits<char>::length(key), nullptr, 10);
    }
    look.state = ThreadState(folder);
    if (!look.state) return false;
    if (!ReadThreadCall(folder, &look.call, look.args)) look.call = -1;
    *out = look;
    return true;
}

// A system call by number, as a failure's message names it; and whether its first
// argument is a descriptor, whose file the message then names too.
struct SystemCall {
    long number;
    const char* name;
    bool onADescriptor;
};

inline const SystemCall* FindSystemCall(long number) {
    static const SystemCall calls[] = {
#ifdef SYS_open
        {SYS_open, "open", false},
#endif
#ifdef SYS_creat
        {SYS_creat, "creat", false},
#endif
#ifdef SYS_poll
        {SYS_poll, "poll", false},
#endif
#ifdef SYS_select
        {SYS_select, "select", false},
#endif
#ifdef SYS_pause
        {SYS_pause, "pause", false},
#endif
#ifdef SYS_epoll_wait
        {SYS_epoll_wait, "epoll_wait", true},
#endif
#ifdef SYS_openat2
        {SYS_openat2, "openat2", false},
#endif
#ifdef SYS_preadv2
        {SYS_preadv2, "preadv2", true},
#endif
#ifdef SYS_pwritev2
        {SYS_pwritev2, "pwritev2", true},
#endif
#ifdef SYS_copy_file_range
        {SYS_copy_file_range, "copy_file_range", true},
#endif
#ifdef SYS_futex_waitv
        {SYS_futex_waitv, "futex_waitv", false},
#endif
        {SYS_openat, "openat", false},
        {SYS_read, "read", true},
        {SYS_readv, "readv", true},
        {SYS_pread64, "pread64", true},
        {SYS_preadv, "preadv", true},
        {SYS_write, "write", true},
        {SYS_writev, "writev", true},
        {SYS_pwrite64, "pwrite64", true},
        {SYS_pwritev, "pwritev", true},
        {SYS_sendfile, "sendfile", true},
        {SYS_splice, "splice", true},
        {SYS_tee, "tee", true},
        {SYS_futex, "futex", false},
        {SYS_ppoll, "ppoll", false},
        {SYS_pselect6, "pselect6", false},
        {SYS_epoll_pwait, "epoll_pwait", true},
        {SYS_nanosleep, "nanosleep", false},
        {SYS_clock_nanosleep, "clock_nanosleep", false},
        {SYS_wait4, "wait4", false},
        {SYS_waitid, "waitid", false},
        {SYS_accept, "accept", true},
        {SYS_accept4, "accept4", true},
        {SYS_connect, "connect", true},
        {SYS_recvfrom, "recvfrom", true},
        {SYS_recvmsg, "recvmsg", true},
        {SYS_sendto, "sendto", true},
        {SYS_sendmsg, "sendmsg", true},
        {SYS_flock, "flock", true},
        {SYS_fcntl, "fcntl", true},
        {SYS_ioctl, "ioctl", true},
        {SYS_rt_sigsuspend, "rt_sigsuspend", false},
        {SYS_rt_sigtimedwait, "rt_sigtimedwait", false},
    };
    for (const SystemCall& call : calls)
        if (call.number == number) return &call;
    return nullptr;
}

// What a thread does at a look, for a failure's message: "running or ready to run",
// "asleep in read of pipe:[1234]", "in a disk wait in openat", ...
inline std::string DescribeLook(const std::string& folder, const ThreadLook& look) {
    if (look.state == 'R') return "running or ready to run";
    if (look.state == 'Z' || look.state == 'X' || look.state == 'x') return "ended";
    std::string text = look.state == 'S'                       ? "asleep"
                       : look.state == 'D'                     ? "in a disk wait"
                       : look.state == 'T' || look.state == 't' ? "stopped"
                                                               : std::string("in state ") + look.state;
    if (look.call < 0) return text;
    const SystemCall* call = FindSystemCall(look.call);
    text += " in " + (call ? std::string(call->name) : "system call " + std::to_string(look.call));
    if (call && call->onADescriptor) {
        char target[PATH_MAX];
        const std::string descriptor = folder + "fd/" + std::to_string(static_cast<int>(look.args[0]));
        const ssize_t n = ::readlink(descriptor.c_str(), target, sizeof target);
        if (n > 0) text += " of " + std::string(target, static_cast<size_t>(n));
    }
    return text;
}

// A thread and what it does now: "thread 123 (name) of process 45, asleep in read of
// pipe:[1234]"; "..., gone" once it has gone.
inline std::string DescribeThread(pid_t process, pid_t thread) {
    const std::string folder = ThreadFolder(process, thread);
    std::string name = ReadFile(folder + "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    std::string text = "thread " + std::to_string(thread) + (name.empty() ? "" : " (" + name + ")") + " of process " +
                       std::to_string(process) + ", ";
    ThreadLook look;
    return text + (LookAtThread(process, thread, &look) ? DescribeLook(folder, look) : "gone");
}

// Asleep in a wait for a lock or a condition, of the kind a mutex, a condition variable
// or a future waits in.
inline bool InFutexWait(const ThreadLook& look) {
    if (look.state != 'S') return false;
#ifdef SYS_futex_waitv
    if (look.call == SYS_futex_waitv) return true;
#endif
    if (look.call != SYS_futex) return false;
    const int op = static_cast<int>(look.args[1]) & FUTEX_CMD_MASK;
    return op == FUTEX_WAIT || op == FUTEX_WAIT_BITSET || op == FUTEX_LOCK_PI || op == FUTEX_WAIT_REQUEUE_PI
#ifdef FUTEX_LOCK_PI2
           || op == FUTEX_LOCK_PI2
#endif
        ;
}

// Doing nothing at the look: asleep, stopped or ended. A thread in a disk wait is not
// idle: the disk answers it.
inline bool Idle(char state) {
    return state == 'S' || state == 'T' || state == 't' || state == 'Z' || state == 'X' || state == 'x' ||
           state == 'I';
}

// The one thread slept through from one look to the next: idle at both, in the same
// system call, and never back on the processor in between.
inline bool SleptThrough(const ThreadLook& before, const ThreadLook& after) {
    return Idle(before.state) && Idle(after.state) && before.switches == after.switches && before.call == after.call &&
           std::equal(before.args, before.args + 6, after.args);
}

// The threads of some processes at one look, by process and thread.
using ThreadsLook = std::map<std::pair<pid_t, pid_t>, ThreadLook>;

// Every thread of the processes but the threads of this process `except` (a checker's own).
inline ThreadsLook LookAtThreads(const std::vector<pid_t>& processes, const std::vector<pid_t>& except = {}) {
    ThreadsLook look;
    const pid_t self = ::getpid();
    for (const pid_t process : processes)
        for (const pid_t thread : ThreadsOf(process)) {
            if (process == self && std::find(except.begin(), except.end(), thread) != except.end()) continue;
            ThreadLook one;
            if (LookAtThread(process, thread, &one)) look[{process, thread}] = one;
        }
    return look;
}

// The threads that stirred between the two looks: those that came, went, or did not
// sleep through.
inline std::vector<std::pair<pid_t, pid_t>> Stirred(const ThreadsLook& before, const ThreadsLook& after) {
    std::vector<std::pair<pid_t, pid_t>> stirred;
    for (const auto& [id, look] : after) {
        const auto was = before.find(id);
        if (was == before.end() || !SleptThrough(was->second, look)) stirred.push_back(id);
    }
    for (const auto& [id, look] : before)
        if (!after.count(id)) stirred.push_back(id);
    return stirred;
}

// Nothing stirred between the two looks: the same threads, each of which slept through.
inline bool NothingStirred(const ThreadsLook& before, const ThreadsLook& after) {
    return Stirred(before, after).empty();
}

// The threads that stirred between the two looks, for a failure's message: each as it
// is now, with how often it left the processor in between; a handful at most.
inline std::string DescribeStirred(const ThreadsLook& before, const ThreadsLook& after) {
    const std::vector<std::pair<pid_t, pid_t>> stirred = Stirred(before, after);
    constexpr size_t kNamed = 6;
    std::string text;
    for (size_t i = 0; i < stirred.size() && i < kNamed; ++i) {
        const auto [process, thread] = stirred[i];
        const auto was = before.find(stirred[i]), is = after.find(stirred[i]);
        text += (text.empty() ? "" : "; ") + DescribeThread(process, thread);
        if (was == before.end())
            text += ", come since";
        else if (is != after.end() && is->second.switches != was->second.switches)
            text += ", off the processor " + std::to_string(is->second.switches - was->second.switches) + " times";
    }
    if (stirred.size() > kNamed) text += "; and " + std::to_string(stirred.size() - kNamed) + " more";
    return text;
}

// Asks again and again until `holds` says so; fails once every thread of the processes
// `watched` names (asked anew at each look; the asking thread, and the threads of this
// process `alsoLeftOut`, left out) has slept through `stillSeconds` without once waking:
// nothing there is on its way to what is asked any more. However busy the machine, a
// wait that goes on is not ended by the time it took, as a thread on its way runs, is
// ready to run, or wakes; only past `ceilingSeconds` is it a hang, whatever still stirs.
// The failure says which: asleep through the guard, or what still stirred at the ceiling.
// The pause between two looks only spares the machine.
inline ::testing::AssertionResult HoldsUnlessStill(const std::function<bool()>& holds,
                                                   const std::function<std::vector<pid_t>()>& watched,
                                                   int stillSeconds, std::vector<pid_t> alsoLeftOut = {},
                                                   int ceilingSeconds = kCheckCeilingSeconds) {
    using namespace std::chrono;
    alsoLeftOut.push_back(static_cast<pid_t>(::gettid()));
    const auto start = steady_clock::now();
    ThreadsLook since = LookAtThreads(watched(), alsoLeftOut);
    auto sinceWhen = start;
    // The look before `since`: between the two, something last stirred.
    ThreadsLook stirredBefore = since;
    for (;;) {
        if (holds()) return ::testing::AssertionSuccess();
        ThreadsLook now = LookAtThreads(watched(), alsoLeftOut);
        if (!NothingStirred(since, now)) {
            stirredBefore = std::move(since);
            since = std::move(now);
            sinceWhen = steady_clock::now();
        } else if (steady_clock::now() - sinceWhen >= seconds(stillSeconds)) {
            if (holds()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "asleep for " << stillSeconds << " s without once waking";
        }
        if (steady_clock::now() - start >= seconds(ceilingSeconds)) {
            if (holds()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "stirring at the ceiling of " << ceilingSeconds
                                                 << " s: " << DescribeStirred(stirredBefore, since);
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

// Computes, never sleeping, until the time given: a thread that is only slow, as a check's
// own tests make one.
inline void ComputeUntil(std::chrono::steady_clock::time_point until) {
    volatile unsigned long long sum = 0;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 100000; ++i) sum = sum + static_cast<unsigned long long>(i) * 2654435761u;
}

// For a test that holds a thread up and checks that another never waits for it: waits on
// `changed` (with `lock` held, as a condition variable's wait_for takes it) until `over`
// says so, a success then; fails once `thread` of this process is seen asleep in a wait
// for a lock or a condition through a whole look without once waking. A thread that is
// only slow runs or is ready to run, and the wait goes on for it however long it takes,
// up to `ceilingSeconds`: past it the wait fails too, whatever the thread does (it may
// spin on the lock held up, or never end). Either way the caller lets go of what it holds
// up and fails its test with the message, which says what the thread was seen doing.
inline ::testing::AssertionResult WaitUnlessThreadWaits(std::condition_variable& changed,
                                                        std::unique_lock<std::mutex>& lock,
                                                        const std::function<bool()>& over, pid_t thread,
                                                        std::chrono::milliseconds look = std::chrono::milliseconds(200),
                                                        int ceilingSeconds = kCheckCeilingSeconds) {
    using namespace std::chrono;
    const pid_t self = ::getpid();
    const auto start = steady_clock::now();
    for (;;) {
        ThreadLook before, after;
        const bool seen = LookAtThread(self, thread, &before);
        if (changed.wait_for(lock, look, over)) return ::testing::AssertionSuccess();
        if (seen && InFutexWait(before) && LookAtThread(self, thread, &after) && SleptThrough(before, after)) {
            if (over()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure()
                   << DescribeThread(self, thread) << ", seen there through " << look.count()
                   << " ms without once waking: it waits on a lock or a condition";
        }
        if (steady_clock::now() - start >= seconds(ceilingSeconds)) {
            if (over()) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "not over at the ceiling of " << ceilingSeconds
                                                 << " s: " << DescribeThread(self, thread);
        }
    }
}

}  // namespace testing_support
