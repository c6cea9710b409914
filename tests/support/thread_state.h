// What the threads of a process are doing, as the system shows it in /proc: a thread's
// state and the system call it sleeps in with its arguments.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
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

}  // namespace testing_support
