// For code that must never wait on a FIFO: runs it on the test's own thread and, should
// that thread be seen asleep opening, reading or writing a FIFO that has a name (see
// fifo_waits.h), breaks off the system call with a signal, so that a fault fails the test
// instead of hanging it. A body that is only slow returns as it does, however slow: it is
// looked at, never timed. The limit is only how long it runs before the looks start.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/fifo_waits.h"

namespace testing_support {

namespace hang_guard_detail {
inline void Interrupted(int) {}
}  // namespace hang_guard_detail

// True when body returned by itself; false when it was seen waiting on a FIFO and had to
// be interrupted. `waited`, when given, then tells what it waited in.
inline bool ReturnsWithoutBlocking(const std::function<void()>& body, int guardSeconds = 30,
                                   std::string* waited = nullptr) {
    // Without SA_RESTART a blocked open or read ends with EINTR.
    struct sigaction action = {}, previous = {};
    action.sa_handler = &hang_guard_detail::Interrupted;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, &previous);

    const pthread_t self = pthread_self();
    const pid_t selfId = static_cast<pid_t>(::gettid());
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::optional<std::string> seen;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (doneChanged.wait_for(lock, std::chrono::seconds(guardSeconds), [&] { return done; })) return;
        while (!seen && !doneChanged.wait_for(lock, kFifoLookPause, [&] { return done; }))
            seen = FifoWaitOf(::getpid(), selfId, &AnyNamedFifo);
        // Again until it returns: a signal between two calls interrupts nothing.
        while (seen && !done) {
            pthread_kill(self, SIGUSR2);
            doneChanged.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    body();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    doneChanged.notify_all();
    watchdog.join();
    sigaction(SIGUSR2, &previous, nullptr);
    if (seen && waited) *waited = *seen;
    return !seen;
}

}  // namespace testing_support
