// For code that must refuse a FIFO at once: runs it on a thread of its own and fails the
// test when a thread of the process, or of a process it started, is seen asleep opening,
// reading or writing one of the FIFOs (see fifo_waits.h); the body is then freed by
// opening the FIFOs for writing and for reading (then closing them), which lets a reader
// blocked in opening or reading one, or a writer blocked in opening one, go on. A body
// that is only slow passes, however slow: it is looked at, never timed. The limit is only
// how long it runs before the looks start, so that code that does not block costs
// nothing to check.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fifo_waits.h"

namespace testing_support {

// True when body returned by itself; false (and a test failure naming the thread, its
// call and the FIFO) when it was seen waiting on a FIFO and had to be freed.
// alsoFree, when given, runs with each round of freeing: a test that holds a FIFO open for
// reading empties it there, which lets a writer blocked on the full pipe go on.
inline bool WithoutBlocking(const std::vector<std::string>& fifos, const std::function<void()>& body,
                            int guardSeconds = 10, const std::function<void()>& alsoFree = nullptr) {
    GivenFifos given(fifos);
    const pid_t checker = static_cast<pid_t>(::gettid());
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread worker([&] {
        body();
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    std::optional<std::string> seen;
    if (!cv.wait_for(lock, std::chrono::seconds(guardSeconds), [&] { return done; })) {
        while (!seen && !cv.wait_for(lock, kFifoLookPause, [&] { return done; })) {
            given.Look();
            seen = AnyThreadWaitingOnAFifo(checker, std::cref(given));
        }
        // Again until it returns: a reader may open the FIFO more than once.
        while (seen && !cv.wait_for(lock, kFifoLookPause, [&] { return done; })) {
            for (const std::string& fifo : fifos)
                for (const int mode : {O_WRONLY, O_RDONLY}) {
                    const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) ::close(fd);
                }
            if (alsoFree) alsoFree();
        }
    }
    lock.unlock();
    worker.join();
    EXPECT_FALSE(seen) << "a call waited on a FIFO: " << seen.value_or("");
    return !seen;
}

}  // namespace testing_support
