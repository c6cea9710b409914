// For code that must refuse a FIFO at once: runs it on a thread of its own and fails the
// test when a thread of the process, or of a process it started, is seen asleep opening,
// reading or writing one of the FIFOs (see fifo_waits.h); the body is then freed by
// opening the FIFOs for writing and for reading (then closing them), which lets a reader
// blocked in opening or reading one, or a writer blocked in opening one, go on. A body
// that is only slow passes, however slow: it is looked at, never timed, up to the ceiling
// of every check's wait; past it the body is broken off and fails too (see body_watch.h).
// The guard is only how long it runs before the looks start, so that code that does not
// block costs nothing to check.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/body_watch.h"
#include "support/fifo_waits.h"
#include "support/thread_state.h"

namespace testing_support {

// True when body returned by itself; false (and a test failure naming what it waited in)
// when it was seen waiting on a FIFO, or was still at it at the ceiling of every check's
// wait, and had to be freed. Ends the program when it cannot be (see body_watch.h).
// alsoFree, when given, runs with each round of freeing: a test that holds a FIFO open for
// reading empties it there, which lets a writer blocked on the full pipe go on.
inline bool WithoutBlocking(const std::vector<std::string>& fifos, const std::function<void()>& body,
                            int guardSeconds = 10, const std::function<void()>& alsoFree = nullptr,
                            int ceilingSeconds = kCheckCeilingSeconds) {
    GivenFifos given(fifos);
    const InterruptingSignal interrupting;
    const pid_t checker = static_cast<pid_t>(::gettid());
    BodyWatch watch({"WithoutBlocking", guardSeconds, ceilingSeconds,
                     [&] {
                         given.Look();
                         return AnyThreadWaitingOnAFifo(checker, std::cref(given));
                     },
                     // A body may sleep past its guard on no FIFO, and still be only slow.
                     /*failsWhenStill=*/false,
                     // Freed by its partner, a wait on a FIFO goes on as if it had come.
                     /*interruptsForbidden=*/false,
                     [&] {
                         for (const std::string& fifo : fifos)
                             for (const int mode : {O_WRONLY, O_RDONLY}) {
                                 const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
                                 if (fd >= 0) ::close(fd);
                             }
                         if (alsoFree) alsoFree();
                     }});
    std::thread worker([&] { watch.RunBody(body); });
    const std::optional<BodyWatch::Verdict> verdict = watch.Watch();
    worker.join();
    EXPECT_FALSE(verdict) << (!verdict ? "" : verdict->forbidden ? "a call waited on a FIFO: " : "")
                          << (verdict ? verdict->what : "");
    return !verdict;
}

}  // namespace testing_support
