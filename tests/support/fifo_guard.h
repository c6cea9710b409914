// For code that must refuse a FIFO at once: runs it on a thread of its own and, should it
// still be running after a limit, opens the FIFOs for writing and for reading (then closes
// them), which lets a reader blocked in opening or reading one, or a writer blocked in
// opening one, go on; the test then fails rather than hangs. The limit only guards against
// a hang: code that does not block never meets it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// True when body returned by itself; false (and a test failure) when it had to be freed.
// alsoFree, when given, runs with each round of freeing: a test that holds a FIFO open for
// reading empties it there, which lets a writer blocked on the full pipe go on.
inline bool WithoutBlocking(const std::vector<std::string>& fifos, const std::function<void()>& body,
                            int guardSeconds = 10, const std::function<void()>& alsoFree = nullptr) {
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
    bool blocked = false;
    if (!cv.wait_for(lock, std::chrono::seconds(guardSeconds), [&] { return done; })) {
        blocked = true;
        // Again until it returns: a reader may open the FIFO more than once.
        while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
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
    EXPECT_FALSE(blocked) << "opening a path that is no file blocked";
    return !blocked;
}

}  // namespace testing_support
