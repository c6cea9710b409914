// A process held to a little more address space than it has, so that a block larger than
// that cannot be had: how a test meets the failure of an allocation for real.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace testing_support {

// The address space this process has now, in bytes; 0 when it cannot be told.
inline rlim_t AddressSpaceNow() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    if (!(statm >> pages)) return 0;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Holds the process to `room` bytes of address space more than it has now (to its limit
// already set, when that is lower). The limit it had goes into *old when given, for the
// caller to put back. False when it cannot be done.
inline bool LimitAddressSpaceToRoomOf(rlim_t room, rlimit* old = nullptr) {
    rlimit limit{};
    const rlim_t now = AddressSpaceNow();
    if (now == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) return false;
    if (old) *old = limit;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > now + room) limit.rlim_cur = now + room;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace testing_support
