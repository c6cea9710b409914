// The checks that a call never waits on a FIFO, against bodies of the test's own making
// that wait on one in each way a call can, and against bodies that only take long.
#include "support/fifo_guard.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/hang_guard.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ComputeUntil;
using testing_support::ReturnsWithoutBlocking;
using testing_support::TempDir;
using testing_support::WithoutBlocking;

// The check's own limit, short here: the bodies below take seconds past it.
constexpr int kGuardSeconds = 1;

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

// Writes a byte to the descriptor once the time given has passed, on a thread of its own.
std::thread ByteAt(int fd, std::chrono::steady_clock::time_point at) {
    return std::thread([fd, at] {
        std::this_thread::sleep_until(at);
        if (::write(fd, "x", 1) < 0) {
        }
    });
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

// The guard of the test's own thread: interrupted only once seen asleep on a FIFO that
// has a name; an unnamed pipe or computing is no such wait, however long.
TEST(HangGuard, OnlyAWaitOnANamedFifoIsInterrupted) {
    using namespace std::chrono;
    Scene s;
    ASSERT_TRUE(s.made);
    std::string waited;
    int error = 0;
    EXPECT_FALSE(ReturnsWithoutBlocking(
        [&] {
            errno = 0;
            if (Opens(AT_FDCWD, s.fifo, O_RDONLY)) ADD_FAILURE() << "opened with no writer";
            error = errno;
        },
        kGuardSeconds, &waited));
    EXPECT_EQ(error, EINTR);
    EXPECT_EQ(waited.rfind("openat of a FIFO", 0), 0u) << waited;

    const auto past = seconds(kGuardSeconds + 2);
    auto start = steady_clock::now();
    EXPECT_TRUE(ReturnsWithoutBlocking([&] { ComputeUntil(start + past); }, kGuardSeconds)) << "computing";

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    start = steady_clock::now();
    std::thread late = ByteAt(ends[1], start + past);
    char byte = 0;
    EXPECT_TRUE(ReturnsWithoutBlocking([&] { EXPECT_EQ(::read(ends[0], &byte, 1), 1); }, kGuardSeconds))
        << "reading an unnamed pipe";
    late.join();
    EXPECT_GE(steady_clock::now() - start, past);
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
