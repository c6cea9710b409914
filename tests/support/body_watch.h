// What the checks that run a body and must never hang on it share (hang_guard.h,
// fifo_guard.h): when they give up on the body, how they free it, and how they end the
// program when it cannot be freed.
//
// A check gives up on a body once, past its guard, a thread is seen in a wait the check
// forbids (on a FIFO), or, for a check that asks it, nothing of this process or of the
// processes it started has stirred for as long again; and at the ceiling of every
// check's wait (thread_state.h) whatever still stirs. A body that is only slow is looked at, never
// timed, up to that ceiling.
//
// Given up on, the body is freed: a signal breaks off the system call its thread sleeps in
// (SIGUSR2 without SA_RESTART: a blocked open, read or write ends with EINTR), again until
// the body returns, and the check frees what else it can. A body that cannot be freed
// (computing, in a disk wait, or back in its wait whenever it is broken off) would hang
// the program: the check ends the program instead, with the test's failure on standard
// error.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "support/fifo_waits.h"
#include "support/thread_state.h"

namespace testing_support {

// The status of a program a check ended because it could not free its body.
constexpr int kUnfreedBodyExitStatus = 3;

namespace body_watch_detail {

inline void Interrupted(int) {}

inline std::string CurrentTestName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : "(outside any test)";
}

}  // namespace body_watch_detail

// While it stands, SIGUSR2 breaks off the system call of the thread it is sent to.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action = {};
        action.sa_handler = &body_watch_detail::Interrupted;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &mPrevious);
    }
    ~InterruptingSignal() { sigaction(SIGUSR2, &mPrevious, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

private:
    struct sigaction mPrevious = {};
};

// Ends the program for a check that could not free the body of the test `test`: the
// failure on standard error, as GoogleTest words a failed test, then the status
// kUnfreedBodyExitStatus. Nothing else runs first: the body's thread may hold any lock.
[[noreturn]] inline void EndTheProgram(const std::string& test, const std::string& check, const std::string& why) {
    const std::string text = "Failure in " + test + "\n" + check + " gave up on its body: " + why +
                             "\nThe body cannot be freed: the program ends with status " +
                             std::to_string(kUnfreedBodyExitStatus) + ".\n[  FAILED  ] " + test + "\n";
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n > 0)
            at += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    ::_exit(kUnfreedBodyExitStatus);
}

// A body that runs on one thread of this process, watched from another.
class BodyWatch {
public:
    struct Rules {
        const char* check;  // the check's name, for its messages
        int guardSeconds;
        int ceilingSeconds;
        // Past the guard, at each look: what a thread is asleep in that the check forbids,
        // or nothing.
        std::function<std::optional<std::string>()> forbidden;
        // Whether the body is also given up on once nothing of this process (the watching
        // thread left out) or of the processes it started stirred for a guard's time past
        // the guard.
        bool failsWhenStill;
        // Whether the body's thread is broken off when it was given up on for a forbidden
        // wait; otherwise only `alsoFree` frees it from one.
        bool interruptsForbidden;
        // What else frees the body, at each round of freeing; may be null.
        std::function<void()> alsoFree;
    };
    // Why the body was given up on.
    struct Verdict {
        bool forbidden = false;  // for a forbidden wait
        std::string what;
    };

    explicit BodyWatch(Rules rules) : mRules(std::move(rules)), mTest(body_watch_detail::CurrentTestName()) {}
    BodyWatch(const BodyWatch&) = delete;
    BodyWatch& operator=(const BodyWatch&) = delete;

    // On the body's thread: runs the body and tells the watch when it has returned.
    void RunBody(const std::function<void()>& body) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mBodyThread = static_cast<pid_t>(::gettid());
            mBodyHandle = pthread_self();
            mStarted = true;
        }
        mChanged.notify_all();
        body();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReturned = true;
        }
        mChanged.notify_all();
    }

    // On the watching thread, until the body has returned: nothing when it returned by
    // itself, why it was given up on when it had to be freed. Ends the program when it
    // cannot be freed.
    std::optional<Verdict> Watch() {
        using namespace std::chrono;
        const auto start = steady_clock::now();
        const auto returned = [this] { return mReturned; };
        const pid_t self = ::getpid(), watcher = static_cast<pid_t>(::gettid());
        const auto lookAtAll = [watcher] { return LookAtThreads(ThisProcessAndItsDescendants(), {watcher}); };

        std::unique_lock<std::mutex> lock(mMutex);
        // The body's thread starts it at once.
        mChanged.wait(lock, [this] { return mStarted; });
        if (mChanged.wait_for(lock, seconds(mRules.guardSeconds), returned)) return std::nullopt;
        // Stillness counts from the guard on: a body that returns before it costs no look.
        ThreadsLook since;
        if (mRules.failsWhenStill) since = lookAtAll();
        auto sinceWhen = steady_clock::now();
        Verdict verdict;
        bool pastCeiling = false;
        for (;;) {
            if (mRules.forbidden) {
                if (std::optional<std::string> seen = mRules.forbidden()) {
                    verdict = {true, *seen};
                    break;
                }
            }
            const auto now = steady_clock::now();
            if (mRules.failsWhenStill) {
                ThreadsLook look = lookAtAll();
                if (!NothingStirred(since, look)) {
                    since = std::move(look);
                    sinceWhen = now;
                } else if (now - sinceWhen >= seconds(mRules.guardSeconds)) {
                    verdict.what = "nothing stirred for " + std::to_string(mRules.guardSeconds) +
                                   " s; the body's " + DescribeThread(self, mBodyThread);
                    break;
                }
            }
            if (now - start >= seconds(mRules.ceilingSeconds)) {
                verdict.what = "not returned at the ceiling of " + std::to_string(mRules.ceilingSeconds) +
                               " s; the body's " + DescribeThread(self, mBodyThread);
                pastCeiling = true;
                break;
            }
            if (mChanged.wait_for(lock, kFifoLookPause, returned)) return std::nullopt;
        }

        // Nothing to break off: a thread that computes or waits on a disk at the ceiling
        // goes on so.
        ThreadLook body;
        if (pastCeiling && !(LookAtThread(self, mBodyThread, &body) && body.state == 'S'))
            EndTheProgram(mTest, mRules.check, verdict.what);
        // A body freed is given the guard to return, and up to the ceiling in all.
        const auto deadline = std::max(start + seconds(mRules.ceilingSeconds),
                                       steady_clock::now() + seconds(mRules.guardSeconds));
        // Again until it returns: a signal between two calls breaks off nothing, and a
        // reader may open the FIFO more than once.
        for (;;) {
            if (!verdict.forbidden || mRules.interruptsForbidden) pthread_kill(mBodyHandle, SIGUSR2);
            if (mRules.alsoFree) mRules.alsoFree();
            if (mChanged.wait_for(lock, kFifoLookPause, returned)) return verdict;
            if (steady_clock::now() >= deadline)
                EndTheProgram(mTest, mRules.check,
                              verdict.what + "; freed in vain, the body's " + DescribeThread(self, mBodyThread));
        }
    }

private:
    const Rules mRules;
    const std::string mTest;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mStarted = false, mReturned = false;
    pid_t mBodyThread = 0;
    pthread_t mBodyHandle{};
};

}  // namespace testing_support
