// The checks that a call never waits on a FIFO nor hangs, against bodies of the test's own
// making that wait on one in each way a call can, that wait on what never comes, that
// compute forever, and that only take long.
#include "support/fifo_guard.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/hang_guard.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing_support::ComputeUntil;
using testing_support::ReturnsWithoutBlocking;
using testing_support::TempDir;
using testing_support::WithoutBlocking;

// The check's own limit, short here: the bodies below take seconds past it.
constexpr int kGuardSeconds = 1;
// The ceiling of the checks' waits, short here for the bodies that never return.
constexpr int kCeilingSeconds = 4;

// A FIFO in a folder of its own, and what the test holds open on it.
class Scene {
public:
    Scene() {
        made = ::mkfifo(fifo.c_str(), 0600) == 0 && ::symlink(fifo.c_str(), link.c_str()) == 0;
        folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Scene() {
        for (const int fd : {folder, held})
            if (fd >= 0) ::close(fd);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Holds the FIFO open so: O_RDWR is a writer that never writes, O_RDONLY a reader that
    // never reads. Neither open waits.
    bool Hold(int mode) {
        held = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
        return held >= 0;
    }
    // A byte for a reader that waits, or room for a writer that waits.
    void Feed() {
        if (::write(held, "x", 1) < 0) {
        }
    }
    void Drain() {
        char buffer[65536];
        while (::read(held, buffer, sizeof buffer) > 0) {
        }
    }

    TempDir dir;
    const std::string fifo = dir.file("fifo");
    const std::string link = dir.file("link");
    bool made = false;
    int folder = -1;
    int held = -1;
};

// Opens the path as asked; whether it opened. Freed or not, the descriptor goes.
bool Opens(int dir, const std::string& path, int mode) {
    const int fd = ::openat(dir, path.c_str(), mode | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// How a body waits on the scene's FIFO, and what the check says it waited in.
struct Wait {
    const char* what;
    int hold;  // what the test holds open on the FIFO first; -1: nothing
    const char* call;
    std::function<bool(Scene&)> body;  // whether it did what it set out to do, once freed
    void (Scene::*free)();             // what else frees it, or null
};

const Wait kWaits[] = {
    {"opening it for reading, no writer there", -1, "openat",
     [](Scene& s) { return Opens(AT_FDCWD, s.fifo, O_RDONLY); }, nullptr},
    {"opening it for writing, no reader there", -1, "openat",
     [](Scene& s) { return Opens(AT_FDCWD, s.fifo, O_WRONLY); }, nullptr},
    {"opening a link to it for reading", -1, "openat",
     [](Scene& s) { return Opens(AT_FDCWD, s.link, O_RDONLY); }, nullptr},
    {"opening it by a name relative to its folder's descriptor", -1, "openat",
     [](Scene& s) { return Opens(s.folder, "fifo", O_RDONLY); }, nullptr},
    {"opening it for reading in a process the body started", -1, "openat",
     [](Scene& s) {
         std::fflush(nullptr);
         const pid_t child = ::fork();
         if (child == 0) ::_exit(Opens(AT_FDCWD, s.fifo, O_RDONLY) ? 0 : 1);
         int status = 0;
         while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
         }
         return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
     },
     nullptr},
    {"reading it, with a writer that never writes", O_RDWR, "read",
     [](Scene& s) {
         const int fd = ::open(s.fifo.c_str(), O_RDONLY | O_CLOEXEC);
         char byte = 0;
         const bool read = fd >= 0 && ::read(fd, &byte, 1) == 1;
         if (fd >= 0) ::close(fd);
         return read;
     },
     &Scene::Feed},
    {"writing more than the pipe holds, with a reader that never reads", O_RDONLY, "write",
     [](Scene& s) {
         const int fd = ::open(s.fifo.c_str(), O_WRONLY | O_CLOEXEC);
         const std::string bytes(1 << 20, 'x');
         size_t written = 0;
         for (ssize_t n; fd >= 0 && written < bytes.size(); written += static_cast<size_t>(n))
             if ((n = ::write(fd, bytes.data() + written, bytes.size() - written)) <= 0) break;
         if (fd >= 0) ::close(fd);
         return written == bytes.size();
     },
     &Scene::Drain},
};

using Clock = std::chrono::steady_clock;

void SleepUntil(Clock::time_point until) { std::this_thread::sleep_until(until); }

// Writes a byte to the descriptor once the time given has passed, on a thread of its own
// that sleeps or computes until then.
std::thread ByteAt(int fd, Clock::time_point at, void (*waitUntil)(Clock::time_point) = &SleepUntil) {
    return std::thread([fd, at, waitUntil] {
        waitUntil(at);
        if (::write(fd, "x", 1) < 0) {
        }
    });
}

// An unnamed pipe, both ends open, that nobody writes to.
struct Pipe {
    Pipe() { made = ::pipe2(ends, O_CLOEXEC) == 0; }
    ~Pipe() {
        if (!made) return;
        ::close(ends[0]);
        ::close(ends[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Reads a byte, once; the error it ended with.
    int ReadOnce() const {
        char byte = 0;
        errno = 0;
        if (::read(ends[0], &byte, 1) >= 0) ADD_FAILURE() << "read what nobody wrote";
        return errno;
    }

    int ends[2] = {-1, -1};
    bool made = false;
};

// A thread of the test's own that wakes twice a second until it goes: the process never
// stands still while it is there, as a program's frame loop or sound thread keeps it.
class Waking {
public:
    Waking()
        : mThread([this] {
              std::unique_lock<std::mutex> lock(mMutex);
              while (!mStop) mChanged.wait_for(lock, std::chrono::milliseconds(500));
          }) {}
    ~Waking() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    Waking(const Waking&) = delete;
    Waking& operator=(const Waking&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mStop = false;
    std::thread mThread;
};

// Computes until the program ends.
[[noreturn]] void ComputeForever() {
    for (;;) ComputeUntil(Clock::now() + std::chrono::seconds(1));
}

// The failures a call records on this thread, as one text, instead of failing the test.
std::string FailuresOf(const std::function<void()>& call) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        call();
    }
    std::string text;
    for (int i = 0; i < results.size(); ++i) text += std::string(results.GetTestPartResult(i).message()) + "\n";
    return text;
}

TEST(FifoGuard, ABodyWaitingOnAFifoFailsTheCheckNamingItsCallAndIsFreed) {
    for (const Wait& w : kWaits) {
        SCOPED_TRACE(w.what);
        Scene s;
        ASSERT_TRUE(s.made);
        ASSERT_GE(s.folder, 0);
        if (w.hold >= 0) {
            ASSERT_TRUE(s.Hold(w.hold)) << std::strerror(errno);
        }
        bool returned = true, did = false;
        const auto start = std::chrono::steady_clock::now();
        // Named by the test's name for it; a given path with nothing there is no matter.
        EXPECT_NONFATAL_FAILURE(returned = WithoutBlocking(
                                    {s.dir.file("nothing"), s.fifo}, [&] { did = w.body(s); }, kGuardSeconds,
                                    w.free ? std::function<void()>([&] { (s.*w.free)(); }) : nullptr),
                                std::string(" asleep in ") + w.call + " of " + s.fifo);
        EXPECT_FALSE(returned);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(kGuardSeconds))
            << "failed before its limit had passed";
        EXPECT_TRUE(did) << "the body was not freed as the check frees it";
    }
}

// However long it takes past the limit, a body that waits on no given FIFO returns by
// itself and passes.
TEST(FifoGuard, ABodyThatIsOnlySlowPasses) {
    using namespace std::chrono;
    const auto past = seconds(kGuardSeconds + 2);
    const struct {
        const char* what;
        std::function<void(Scene&, steady_clock::time_point until)> body;
    } bodies[] = {
        {"computing", [](Scene&, steady_clock::time_point until) { ComputeUntil(until); }},
        {"asleep, on no FIFO", [](Scene&, steady_clock::time_point until) { std::this_thread::sleep_until(until); }},
        {"opening the FIFO without waiting, again and again",
         [](Scene& s, steady_clock::time_point until) {
             while (steady_clock::now() < until)
                 for (const int mode : {O_RDONLY, O_WRONLY}) {
                     const int fd = ::open(s.fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
                     if (fd >= 0) ::close(fd);
                 }
         }},
        {"reading another FIFO, whose writer writes late",
         [](Scene& s, steady_clock::time_point until) {
             const std::string other = s.dir.file("other");
             if (::mkfifo(other.c_str(), 0600) != 0) return;
             const int writer = ::open(other.c_str(), O_RDWR | O_CLOEXEC);
             if (writer < 0) return;
             std::thread late = ByteAt(writer, until);
             const int fd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
             char byte;
             if (fd >= 0 && ::read(fd, &byte, 1) != 1) ADD_FAILURE() << "nothing read";
             late.join();
             if (fd >= 0) ::close(fd);
             ::close(writer);
         }},
    };
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.what);
        Scene s;
        ASSERT_TRUE(s.made);
        const auto start = steady_clock::now();
        EXPECT_TRUE(WithoutBlocking({s.fifo, s.link}, [&] { b.body(s, start + past); }, kGuardSeconds));
        EXPECT_GE(steady_clock::now() - start, past) << "the body did not run past the limit";
    }
}

// Past the ceiling, a body on a thread of its own is given up on whatever it waits on:
// the system call it sleeps in is broken off, and it fails saying what it was in. Short of
// it, a body asleep on no given FIFO is only slow (as above).
TEST(FifoGuard, ABodyStillAtItAtTheCeilingIsBrokenOffAndFails) {
    using namespace std::chrono;
    Scene s;
    ASSERT_TRUE(s.made);
    Pipe nobodyWrites;
    ASSERT_TRUE(nobodyWrites.made);
    bool returned = true;
    int error = 0;
    const auto start = steady_clock::now();
    const std::string failures = FailuresOf([&] {
        returned = WithoutBlocking(
            {s.fifo}, [&] { error = nobodyWrites.ReadOnce(); }, kGuardSeconds, nullptr, kCeilingSeconds);
    });
    EXPECT_FALSE(returned);
    EXPECT_THAT(failures, HasSubstr("not returned at the ceiling of " + std::to_string(kCeilingSeconds) +
                                    " s; the body's thread "));
    EXPECT_THAT(failures, HasSubstr(", asleep in read of pipe:["));
    EXPECT_EQ(error, EINTR) << "not broken off";
    EXPECT_GE(steady_clock::now() - start, seconds(kCeilingSeconds)) << "failed before the ceiling";
}

// The guard of the test's own thread: a body is broken off and fails once its thread is
// seen asleep on a FIFO that has a name; once nothing of the process has stirred through
// the guard (it waits on what never comes); and at the ceiling, whatever still stirs.
TEST(HangGuard, ABodyThatWaitsOnWhatNeverComesIsBrokenOffAndFails) {
    using namespace std::chrono;
    Scene s;
    ASSERT_TRUE(s.made);
    Pipe nobodyWrites;
    ASSERT_TRUE(nobodyWrites.made);
    const auto openTheFifo = [&] {
        errno = 0;
        if (Opens(AT_FDCWD, s.fifo, O_RDONLY)) ADD_FAILURE() << "opened with no writer";
        return errno;
    };
    const auto readThePipe = [&] { return nobodyWrites.ReadOnce(); };
    const std::string ceiling = std::to_string(kCeilingSeconds), guard = std::to_string(kGuardSeconds);
    const struct {
        const char* what;
        std::function<int()> body;  // the error its call ended with
        bool waking;                // whether a thread of the process wakes meanwhile
        int failsAfter;
        std::vector<std::string> said;  // the failure begins with the first, and holds the others
    } cases[] = {
        {"opening a named FIFO", openTheFifo, true, kGuardSeconds, {"openat of a FIFO"}},
        {"reading an unnamed pipe, nothing of the process stirring", readThePipe, false, kGuardSeconds,
         {"nothing stirred for " + guard + " s; the body's thread ", ", asleep in read of pipe:["}},
        {"reading an unnamed pipe while another thread wakes twice a second", readThePipe, true, kCeilingSeconds,
         {"not returned at the ceiling of " + ceiling + " s; the body's thread ", ", asleep in read of pipe:["}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Waking> waking;
        if (c.waking) waking.emplace();
        int error = 0;
        const auto start = steady_clock::now();
        const ::testing::AssertionResult returned =
            ReturnsWithoutBlocking([&] { error = c.body(); }, kGuardSeconds, kCeilingSeconds);
        const auto took = steady_clock::now() - start;
        EXPECT_FALSE(returned);
        const std::string said = returned.message();
        EXPECT_EQ(said.rfind(c.said[0], 0), 0u) << said;
        for (const std::string& part : c.said) EXPECT_THAT(said, HasSubstr(part));
        EXPECT_EQ(error, EINTR) << "not broken off";
        EXPECT_GE(took, seconds(c.failsAfter)) << "failed too soon";
    }
}

// However long it takes past the guard, a body on its way returns by itself and passes:
// one that computes, and one that reads an unnamed pipe whose writer computes until it
// writes.
TEST(HangGuard, ABodyThatIsOnlySlowPasses) {
    using namespace std::chrono;
    const auto past = seconds(kGuardSeconds + 2);
    auto start = steady_clock::now();
    EXPECT_TRUE(ReturnsWithoutBlocking([&] { ComputeUntil(start + past); }, kGuardSeconds)) << "computing";

    Pipe pipe;
    ASSERT_TRUE(pipe.made);
    start = steady_clock::now();
    std::thread late = ByteAt(pipe.ends[1], start + past, &ComputeUntil);
    char byte = 0;
    EXPECT_TRUE(ReturnsWithoutBlocking([&] { EXPECT_EQ(::read(pipe.ends[0], &byte, 1), 1); }, kGuardSeconds))
        << "reading an unnamed pipe";
    late.join();
    EXPECT_GE(steady_clock::now() - start, past);
}

// A body that cannot be freed would hang the program: the check ends it, with the
// failure of the test it ran in on standard error and a status of its own. Each case
// runs in a fresh start of the program.
class BodyChecksDeathTest : public ::testing::Test {
protected:
    BodyChecksDeathTest() : mStyle(GTEST_FLAG_GET(death_test_style)) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~BodyChecksDeathTest() override { GTEST_FLAG_SET(death_test_style, mStyle); }

private:
    const std::string mStyle;
};

TEST_F(BodyChecksDeathTest, ABodyThatCannotBeFreedEndsTheProgramWithTheTestsFailure) {
    // Back in its read whenever it is broken off.
    const auto readAgainAndAgain = [] {
        Pipe nobodyWrites;
        char byte;
        while (::read(nobodyWrites.ends[0], &byte, 1) < 0 && errno == EINTR) {
        }
    };
    const std::string ceiling = std::to_string(kCeilingSeconds), guard = std::to_string(kGuardSeconds);
    const struct {
        const char* what;
        std::function<void()> check;
        std::string said;  // what comes after "<check> gave up on its body: "
    } cases[] = {
        {"computing forever on the test's thread",
         [] { ReturnsWithoutBlocking(&ComputeForever, kGuardSeconds, kCeilingSeconds); },
         "ReturnsWithoutBlocking gave up on its body: not returned at the ceiling of " + ceiling +
             " s; the body's thread [0-9]+ .*, running or ready to run"},
        {"computing forever on a thread of its own",
         [] { WithoutBlocking({}, &ComputeForever, kGuardSeconds, nullptr, kCeilingSeconds); },
         "WithoutBlocking gave up on its body: not returned at the ceiling of " + ceiling +
             " s; the body's thread [0-9]+ .*, running or ready to run"},
        {"reading an unnamed pipe again and again on the test's thread",
         [&] { ReturnsWithoutBlocking(readAgainAndAgain, kGuardSeconds, kCeilingSeconds); },
         "ReturnsWithoutBlocking gave up on its body: nothing stirred for " + guard +
             " s; the body's thread .*, asleep in read of pipe:\\[[0-9]+\\]; freed in vain, "},
        {"reading an unnamed pipe again and again on a thread of its own",
         [&] { WithoutBlocking({}, readAgainAndAgain, kGuardSeconds, nullptr, kCeilingSeconds); },
         "WithoutBlocking gave up on its body: not returned at the ceiling of " + ceiling +
             " s; the body's thread .*, asleep in read of pipe:\\[[0-9]+\\]; freed in vain, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(c.check(), ::testing::ExitedWithCode(testing_support::kUnfreedBodyExitStatus),
                    "Failure in BodyChecksDeathTest\\.ABodyThatCannotBeFreedEndsTheProgramWithTheTestsFailure\n" +
                        c.said + ".*\nThe body cannot be freed: the program ends with status 3\\.\n"
                        "\\[  FAILED  \\] BodyChecksDeathTest\\.ABodyThatCannotBeFreedEndsTheProgramWithTheTestsFailure\n");
    }
}

}  // namespace
