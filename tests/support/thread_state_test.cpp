// The watch of a test that holds a thread up: it tells a main thread that waits on a lock
// from one that computes or sleeps on something else, however long either takes, up to
// its ceiling.
#include "support/thread_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

using testing::HasSubstr;

// How long the main thread keeps at what it does: long against the watch's look.
constexpr std::chrono::seconds kLong{2};
// The ceiling of the watch, short here.
constexpr int kShortCeilingSeconds = 1;

// What the watch tells of the main thread.
enum class Seen {
    Over,          // it got over what it did without waiting on a lock
    WaitingOnALock,
    NotOverAtTheCeiling,
};

TEST(HeldThreadWatch, OnlyAThreadAsleepOnALockIsSeenWaitingAndNoneIsWaitedForPastTheCeiling) {
    const struct {
        const char* what;
        int ceilingSeconds;
        Seen seen;
        std::function<void(std::mutex& held)> main;
    } cases[] = {
        {"locking the mutex the held thread holds", testing_support::kCheckCeilingSeconds, Seen::WaitingOnALock,
         [](std::mutex& held) { std::lock_guard<std::mutex> lock(held); }},
        {"computing", testing_support::kCheckCeilingSeconds, Seen::Over,
         [](std::mutex&) { testing_support::ComputeUntil(std::chrono::steady_clock::now() + kLong); }},
        {"asleep, on no lock", testing_support::kCheckCeilingSeconds, Seen::Over,
         [](std::mutex&) { std::this_thread::sleep_for(kLong); }},
        // Never asleep, and never over until the watch lets go at its ceiling, however
        // long the watch itself takes to get there on a busy machine.
        {"spinning on the mutex the held thread holds", kShortCeilingSeconds, Seen::NotOverAtTheCeiling,
         [](std::mutex& held) {
             while (!held.try_lock()) {
             }
             held.unlock();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex held, m;
        std::condition_variable changed;
        bool holding = false, over = false;
        ::testing::AssertionResult watched = ::testing::AssertionSuccess();
        const pid_t mainThread = static_cast<pid_t>(::gettid());
        std::thread holder([&] {
            std::lock_guard<std::mutex> hold(held);
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            changed.notify_all();
            watched = testing_support::WaitUnlessThreadWaits(changed, lock, [&] { return over; }, mainThread,
                                                             std::chrono::milliseconds(200), c.ceilingSeconds);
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
        EXPECT_EQ(bool(watched), c.seen == Seen::Over) << watched.message();
        if (c.seen == Seen::WaitingOnALock) {
            EXPECT_THAT(watched.message(), HasSubstr(", seen there through 200 ms without once waking: it waits on a "
                                                     "lock or a condition"));
        }
        if (c.seen == Seen::NotOverAtTheCeiling) {
            EXPECT_THAT(watched.message(), HasSubstr("not over at the ceiling of " +
                                                     std::to_string(kShortCeilingSeconds) + " s: thread "));
        }
    }
}

}  // namespace
