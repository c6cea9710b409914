// For code that must never block: runs it on the test's own thread and, should it
// still be running after a generous limit, breaks off the system call it is stuck
// in with a signal, so that a fault fails the test instead of hanging it. The limit
// only guards against a hang; code that does not block never meets it.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testing_support {

namespace hang_guard_detail {
inline void Interrupted(int) {}
}  // namespace hang_guard_detail

// True when body returned by itself; false when it had to be interrupted.
inline bool ReturnsWithoutBlocking(const std::function<void()>& body, int guardSeconds = 30) {
    // Without SA_RESTART a blocked open or read ends with EINTR.
    struct sigaction action = {}, previous = {};
    action.sa_handler = &hang_guard_detail::Interrupted;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, &previous);

    const pthread_t self = pthread_self();
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false, interrupted = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (doneChanged.wait_for(lock, std::chrono::seconds(guardSeconds), [&] { return done; })) return;
        interrupted = true;
        // Again until it returns: a signal between two calls interrupts nothing.
        while (!done) {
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
    return !interrupted;
}

}  // namespace testing_support
