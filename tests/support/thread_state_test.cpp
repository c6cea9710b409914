// The watch of a test that holds a thread up: it tells a main thread that waits on a lock
// from one that computes or sleeps on something else, however long either takes.
#include "support/thread_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// How long the main thread keeps at what it does: long against the watch's look.
constexpr std::chrono::seconds kLong{2};

TEST(HeldThreadWatch, OnlyAThreadAsleepOnALockIsSeenWaiting) {
    const struct {
        const char* what;
        bool waits;
        std::function<void(std::mutex& held)> main;
    } cases[] = {
        {"locking the mutex the held thread holds", true,
         [](std::mutex& held) { std::lock_guard<std::mutex> lock(held); }},
        {"computing", false,
         [](std::mutex&) { testing_support::ComputeUntil(std::chrono::steady_clock::now() + kLong); }},
        {"asleep, on no lock", false, [](std::mutex&) { std::this_thread::sleep_for(kLong); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex held, m;
        std::condition_variable changed;
        bool holding = false, over = false, seenWaiting = false;
        const pid_t mainThread = static_cast<pid_t>(::gettid());
        std::thread holder([&] {
            std::lock_guard<std::mutex> hold(held);
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            changed.notify_all();
            seenWaiting = !testing_support::WaitUnlessThreadWaits(changed, lock, [&] { return over; }, mainThread);
        });
        {
            std::unique_lock<std::mutex> lock(m);
            changed.wait(lock, [&] { return holding; });
        }
        c.main(held);
        {
            std::lock_guard<std::mutex> lock(m);
            over = true;
        }
        changed.notify_all();
        holder.join();
        EXPECT_EQ(seenWaiting, c.waits);
    }
}

}  // namespace
