// Whether a thread of this process, or of a process it started, is asleep opening,
// reading or writing a FIFO, as the system shows it in /proc (see thread_state.h): the
// thread's state, the system call it sleeps in with its arguments, and what the call's
// descriptor or path stands for. This is what tells a call that waits on a FIFO from one
// that is only slow, however busy the machine.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/thread_state.h"

namespace testing_support {

namespace fifo_waits_detail {

// How a system call names the file it waits on.
enum class Names {
    Path,         // a path in its first argument
    DirAndPath,   // a folder's descriptor in its first argument, a path in its second
    Descriptors,  // descriptors in the arguments listed
};

struct Call {
    long number;  // named as FindSystemCall names it
    Names names;
    std::vector<int> descriptors;  // for Names::Descriptors: which arguments
};

// The calls that open, read or write a file; the others never wait on a FIFO's partner.
inline const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = {
#ifdef SYS_open
        {SYS_open, Names::Path, {}},
#endif
#ifdef SYS_creat
        {SYS_creat, Names::Path, {}},
#endif
        {SYS_openat, Names::DirAndPath, {}},
#ifdef SYS_openat2
        {SYS_openat2, Names::DirAndPath, {}},
#endif
        {SYS_read, Names::Descriptors, {0}},
        {SYS_readv, Names::Descriptors, {0}},
        {SYS_pread64, Names::Descriptors, {0}},
        {SYS_preadv, Names::Descriptors, {0}},
#ifdef SYS_preadv2
        {SYS_preadv2, Names::Descriptors, {0}},
#endif
        {SYS_write, Names::Descriptors, {0}},
        {SYS_writev, Names::Descriptors, {0}},
        {SYS_pwrite64, Names::Descriptors, {0}},
        {SYS_pwritev, Names::Descriptors, {0}},
#ifdef SYS_pwritev2
        {SYS_pwritev2, Names::Descriptors, {0}},
#endif
        {SYS_sendfile, Names::Descriptors, {0, 1}},
        {SYS_splice, Names::Descriptors, {0, 2}},
        {SYS_tee, Names::Descriptors, {0, 1}},
#ifdef SYS_copy_file_range
        {SYS_copy_file_range, Names::Descriptors, {0, 2}},
#endif
    };
    return calls;
}

// Asleep as a wait on a FIFO's partner or room sleeps: a signal may wake it. (A sleep
// on a lock of the system's own, on the way through a call that does not wait, is
// not one.)
inline bool Asleep(const std::string& folder) { return ThreadState(folder) == 'S'; }

// The text at an address in a process, read without trusting the address: what a thread
// passed to a system call may be gone or no string at all.
inline std::optional<std::string> ReadPathAt(pid_t process, unsigned long address) {
    if (address == 0) return std::nullopt;
    const unsigned long page = static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
    std::string text;
    while (text.size() < PATH_MAX) {
        // Up to the end of the page only: the next one may not be there.
        const unsigned long at = address + text.size();
        char buffer[PATH_MAX];
        const size_t want = std::min<size_t>(page - at % page, sizeof buffer);
        iovec local{buffer, want};
        iovec remote{reinterpret_cast<void*>(at), want};
        const ssize_t got = ::process_vm_readv(process, &local, 1, &remote, 1, 0);
        if (got <= 0) return std::nullopt;
        const std::string piece(buffer, static_cast<size_t>(got));
        const size_t end = piece.find('\0');
        text += piece.substr(0, end);
        if (end != std::string::npos) return text;
    }
    return std::nullopt;
}

}  // namespace fifo_waits_detail

// How often a body still running past its guard is looked at; the pause only spares
// the machine, nothing is decided by it.
constexpr std::chrono::milliseconds kFifoLookPause{50};

// A FIFO: what stat tells of it, and a name for a failure's message.
struct FifoSeen {
    struct stat st;
    std::string name;
};

// Tells, of what a thread's call waits on (links followed), whether it is a FIFO that
// counts and under what name.
using FifoCounts = std::function<std::optional<std::string>(const struct stat& st)>;

// What a thread of a process is asleep in, when it sleeps opening, reading or writing a
// FIFO that `counts`: "openat of NAME", "read of NAME", ...; nothing otherwise.
inline std::optional<std::string> FifoWaitOf(pid_t process, pid_t thread, const FifoCounts& counts) {
    using namespace fifo_waits_detail;
    const std::string folder = ThreadFolder(process, thread);
    if (!Asleep(folder)) return std::nullopt;
    long number = -1;
    unsigned long args[6] = {};
    if (!ReadThreadCall(folder, &number, args)) return std::nullopt;
    const Call* call = nullptr;
    for (const Call& c : Calls())
        if (c.number == number) call = &c;
    if (!call) return std::nullopt;

    // What the call names, as paths stat can follow from here.
    std::vector<std::string> targets;
    if (call->names == Names::Descriptors) {
        for (const int arg : call->descriptors)
            targets.push_back(folder + "fd/" + std::to_string(static_cast<int>(args[arg])));
    } else {
        const bool withDir = call->names == Names::DirAndPath;
        const std::optional<std::string> path = ReadPathAt(process, args[withDir ? 1 : 0]);
        if (!path || path->empty()) return std::nullopt;
        const int dir = withDir ? static_cast<int>(args[0]) : AT_FDCWD;
        if ((*path)[0] == '/')
            targets.push_back(*path);
        else if (dir == AT_FDCWD)
            targets.push_back(folder + "cwd/" + *path);
        else
            targets.push_back(folder + "fd/" + std::to_string(dir) + "/" + *path);
    }
    std::optional<std::string> seen;
    for (const std::string& target : targets) {
        struct stat st;
        if (::stat(target.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
        if (const std::optional<std::string> name = counts(st))
            seen = std::string(FindSystemCall(number)->name) + " of " + *name;
    }
    if (!seen) return std::nullopt;
    // Still in that very call: what was looked at is what it waits on.
    long again = -1;
    unsigned long argsAgain[6] = {};
    if (!ReadThreadCall(folder, &again, argsAgain) || again != number || !std::equal(args, args + 6, argsAgain) ||
        !Asleep(folder))
        return std::nullopt;
    return seen;
}

// This process and the processes it started, and those they started, now.
inline std::vector<pid_t> ThisProcessAndItsDescendants() {
    const std::vector<ProcessStat> all = AllProcesses();
    std::vector<pid_t> family = {::getpid()};
    for (size_t i = 0; i < family.size(); ++i)
        for (const ProcessStat& p : all)
            if (p.parent == family[i] && Alive(p)) family.push_back(p.pid);
    return family;
}

// What the first thread of this process or of a process it started, other than the
// thread `except` of this process, is asleep in on a FIFO that `counts`: "thread 123
// asleep in read of NAME"; nothing when none is.
inline std::optional<std::string> AnyThreadWaitingOnAFifo(pid_t except, const FifoCounts& counts) {
    const pid_t self = ::getpid();
    for (const pid_t process : ThisProcessAndItsDescendants())
        for (const pid_t thread : ThreadsOf(process)) {
            if (process == self && thread == except) continue;
            if (const std::optional<std::string> wait = FifoWaitOf(process, thread, counts))
                return (process == self ? "" : "process " + std::to_string(process) + ", ") + "thread " +
                       std::to_string(thread) + " asleep in " + *wait;
        }
    return std::nullopt;
}

// Counts the FIFOs at the given paths (links followed), as they are when asked and as
// they were at any earlier ask: a FIFO may come after the body started, or go while a
// thread still waits on it.
class GivenFifos {
public:
    explicit GivenFifos(std::vector<std::string> paths) : mPaths(std::move(paths)) { Look(); }

    // Takes in what stands at the paths now.
    void Look() {
        for (const std::string& path : mPaths) {
            struct stat st;
            if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
            bool known = false;
            for (const FifoSeen& f : mSeen) known = known || (f.st.st_dev == st.st_dev && f.st.st_ino == st.st_ino);
            if (!known) mSeen.push_back({st, path});
        }
    }
    std::optional<std::string> operator()(const struct stat& st) const {
        for (const FifoSeen& f : mSeen)
            if (f.st.st_dev == st.st_dev && f.st.st_ino == st.st_ino) return f.name;
        return std::nullopt;
    }

private:
    std::vector<std::string> mPaths;
    std::vector<FifoSeen> mSeen;
};

// Counts every FIFO that has a name in a folder; an unnamed pipe is no FIFO of a path.
inline std::optional<std::string> AnyNamedFifo(const struct stat& st) {
    static const dev_t pipes = [] {
        int ends[2];
        struct stat end;
        dev_t dev = static_cast<dev_t>(-1);
        if (::pipe(ends) == 0) {
            if (::fstat(ends[0], &end) == 0) dev = end.st_dev;
            ::close(ends[0]);
            ::close(ends[1]);
        }
        return dev;
    }();
    if (st.st_dev == pipes) return std::nullopt;
    return "a FIFO (inode " + std::to_string(st.st_ino) + ")";
}

}  // namespace testing_support
