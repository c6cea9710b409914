// Whether the processes a test started are left, as the system shows them in /proc.
//
// A process that has ended stays a zombie until its parent waits for it. When its parent
// has ended before it, a reaper (PID 1, or the nearest subreaper) adopts it, and on a busy
// machine may take seconds to wait for it: such a zombie has ended all the same. A live
// process may be on its way out, too (a child the program forked just before it was
// ended), however slowly on a busy machine: a check waits for what it asks as long as
// the processes it waits on stir (see thread_state.h), and fails when a live process is
// still there after a guard through which none of them once woke, or at the ceiling of
// every check's wait however they stir.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/thread_state.h"

namespace testing_support {

// How long the processes a check waits on may sleep without once waking before it
// fails: generous, since it only costs time when one is left.
constexpr int kProcessEndGuardSeconds = 30;

// A process as /proc/<pid>/stat tells it.
struct ProcessStat {
    pid_t pid = 0;
    std::string name;
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    // In clock ticks after boot: with the id, which process this is, as ids are given out again.
    unsigned long long startTime = 0;
};

// False when there is no such process.
inline bool ReadProcessStat(pid_t pid, ProcessStat* out) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name, in parentheses, may hold anything: the fields come after its last one.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    ProcessStat p;
    p.pid = pid;
    p.name = stat.substr(open + 1, close - open - 1);
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice num_threads itrealvalue starttime
    if (std::sscanf(stat.c_str() + close + 1,
                    " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &p.state,
                    &p.parent, &p.group, &p.startTime) != 4)
        return false;
    *out = p;
    return true;
}

// Neither a zombie nor dead.
inline bool Alive(const ProcessStat& p) { return p.state != 'Z' && p.state != 'X' && p.state != 'x'; }

// Every process there is now.
inline std::vector<ProcessStat> AllProcesses() {
    std::vector<ProcessStat> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        ProcessStat p;
        // One that ended between the listing and the read is none.
        if (ReadProcessStat(static_cast<pid_t>(std::stol(name)), &p)) all.push_back(p);
    }
    return all;
}

// The processes whose parent is `parent`, now.
inline std::vector<ProcessStat> ChildrenOf(pid_t parent) {
    std::vector<ProcessStat> children;
    for (const ProcessStat& p : AllProcesses())
        if (p.parent == parent) children.push_back(p);
    return children;
}

// The live processes of the process group, now.
inline std::vector<ProcessStat> LiveMembersOf(pid_t group) {
    std::vector<ProcessStat> live;
    for (const ProcessStat& p : AllProcesses())
        if (p.group == group && Alive(p)) live.push_back(p);
    return live;
}

// Whether a process seen before has ended: it is gone (its id may be another's by now),
// or it is a zombie that its parent no longer holds because that parent ended. A zombie
// its parent still holds is not over: the parent has yet to wait for it.
inline bool HasEnded(const ProcessStat& seen) {
    ProcessStat now;
    if (!ReadProcessStat(seen.pid, &now) || now.startTime != seen.startTime) return true;
    return !Alive(now) && now.parent != seen.parent;
}

// The ids of the processes.
inline std::vector<pid_t> Ids(const std::vector<ProcessStat>& processes) {
    std::vector<pid_t> ids;
    for (const ProcessStat& p : processes) ids.push_back(p.pid);
    return ids;
}

inline std::string Describe(const std::vector<ProcessStat>& processes) {
    std::string text;
    for (const ProcessStat& p : processes)
        text += (text.empty() ? "" : ", ") + std::to_string(p.pid) + " (" + p.name + ", state " + p.state +
                ", parent " + std::to_string(p.parent) + ")";
    return text;
}

// No live process of the group, at once when none is left; a failure once those left
// have slept through the guard without once waking, or are still there at the ceiling
// however busy (see HoldsUnlessStill).
inline ::testing::AssertionResult NoLiveProcessInGroup(pid_t group, int guardSeconds = kProcessEndGuardSeconds,
                                                       int ceilingSeconds = kCheckCeilingSeconds) {
    std::vector<ProcessStat> live;
    const ::testing::AssertionResult none = HoldsUnlessStill([&] { return (live = LiveMembersOf(group)).empty(); },
                                                             [&] { return Ids(live); }, guardSeconds, {}, ceilingSeconds);
    if (none) return none;
    return ::testing::AssertionFailure() << "alive in the group " << group << ", " << none.message() << ": "
                                         << Describe(live);
}

// The process seen before has ended (see HasEnded), at once when it has; a failure once
// it has slept through the guard without once waking, or is still there at the ceiling
// however busy.
inline ::testing::AssertionResult EndedWithin(const ProcessStat& seen, int guardSeconds = kProcessEndGuardSeconds,
                                              int ceilingSeconds = kCheckCeilingSeconds) {
    ProcessStat last = seen;
    const ::testing::AssertionResult ended = HoldsUnlessStill(
        [&] {
            if (HasEnded(seen)) return true;
            ReadProcessStat(seen.pid, &last);  // what the failure shows
            return false;
        },
        [&] { return std::vector<pid_t>{seen.pid}; }, guardSeconds, {}, ceilingSeconds);
    if (ended) return ended;
    return ::testing::AssertionFailure() << "still there, " << ended.message() << ": " << Describe({last});
}

}  // namespace testing_support
