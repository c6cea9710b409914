// What the threads of a process are doing, as the system shows it in /proc: a thread's
// state, the system call it sleeps in with its arguments, and how often it has left the
// processor. From these a check tells a thread that waits for something from one that is
// only slow: on a busy machine a thread on its way runs or is ready to run; one that waits
// sleeps, and one that waits for what never comes sleeps without once waking.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// Nothing stirred between the two looks: the same threads, each of which slept through.
inline bool NothingStirred(const ThreadsLook& before, const ThreadsLook& after) {
    if (before.size() != after.size()) return false;
    for (auto b = before.begin(), a = after.begin(); b != before.end(); ++b, ++a)
        if (b->first != a->first || !SleptThrough(b->second, a->second)) return false;
    return true;
}

// Asks again and again until `holds` says so; false only once every thread of the
// processes `watched` names (asked anew at each look; the asking thread, and the threads
// of this process `alsoLeftOut`, left out) has slept through `stillSeconds` without once
// waking: nothing there is on its way to what is asked any more. However busy the
// machine, a wait that goes on is never ended by the time it took: a thread on its way
// runs, is ready to run, or wakes. The pause between two looks only spares the machine.
inline bool HoldsUnlessStill(const std::function<bool()>& holds, const std::function<std::vector<pid_t>()>& watched,
                             int stillSeconds, std::vector<pid_t> alsoLeftOut = {}) {
    using namespace std::chrono;
    alsoLeftOut.push_back(static_cast<pid_t>(::gettid()));
    ThreadsLook since = LookAtThreads(watched(), alsoLeftOut);
    auto sinceWhen = steady_clock::now();
    for (;;) {
        if (holds()) return true;
        const ThreadsLook now = LookAtThreads(watched(), alsoLeftOut);
        if (!NothingStirred(since, now)) {
            since = now;
            sinceWhen = steady_clock::now();
        } else if (steady_clock::now() - sinceWhen >= seconds(stillSeconds)) {
            return holds();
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
// says so, true then; false once `thread` of this process is seen asleep in a wait for a
// lock or a condition through a whole look without once waking. A thread that is only
// slow runs or is ready to run, and the wait goes on for it however long it takes.
inline bool WaitUnlessThreadWaits(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                                  const std::function<bool()>& over, pid_t thread,
                                  std::chrono::milliseconds look = std::chrono::milliseconds(200)) {
    const pid_t self = ::getpid();
    for (;;) {
        ThreadLook before, after;
        const bool seen = LookAtThread(self, thread, &before);
        if (changed.wait_for(lock, look, over)) return true;
        if (seen && InFutexWait(before) && LookAtThread(self, thread, &after) && SleptThrough(before, after))
            return over();
    }
}

}  // namespace testing_support
