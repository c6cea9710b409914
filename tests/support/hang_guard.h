// For code that must never wait on a FIFO nor hang: runs it on the test's own thread and
// breaks off its system call with a signal (see body_watch.h), so that a fault fails the
// test instead of hanging it, once that thread is seen asleep opening, reading or writing
// a FIFO that has a name (see fifo_waits.h), once nothing of the process has stirred for
// a guard's time past the guard (it waits on what never comes, an unnamed pipe as well as
// anything), or at the ceiling of every check's wait. A body that is only slow returns as
// it does: it is looked at, never timed. The guard is only how long it runs before the
// looks start.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "support/body_watch.h"
#include "support/fifo_waits.h"
#include "support/thread_state.h"

namespace testing_support {

// A success when body returned by itself; a failure, saying what it waited in, when it
// was given up on and had to be broken off. Ends the program when it cannot be.
inline ::testing::AssertionResult ReturnsWithoutBlocking(const std::function<void()>& body, int guardSeconds = 30,
                                                         int ceilingSeconds = kCheckCeilingSeconds) {
    const InterruptingSignal interrupting;
    const pid_t bodyThread = static_cast<pid_t>(::gettid());
    BodyWatch watch({"ReturnsWithoutBlocking", guardSeconds, ceilingSeconds,
                     [bodyThread] { return FifoWaitOf(::getpid(), bodyThread, &AnyNamedFifo); },
                     /*failsWhenStill=*/true, /*interruptsForbidden=*/true, nullptr});
    std::optional<BodyWatch::Verdict> verdict;
    std::thread watchdog([&] { verdict = watch.Watch(); });
    watch.RunBody(body);
    watchdog.join();
    if (!verdict) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << verdict->what;
}

}  // namespace testing_support
