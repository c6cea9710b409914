// An X server of a test's own (Xvfb), on a display number it chose itself as free.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/thread_state.h"

extern char** environ;

namespace testing_support {

class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server writes its display number there once it accepts clients. The read
        // end goes first: it may be the very descriptor 3.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Left to itself the server starts over whenever its last client leaves, and refuses
        // the next test's connection while it does, which takes long on a busy machine.
        std::vector<std::string> args = {"Xvfb",   "-displayfd", "3", "-nolisten", "tcp", "-noreset",
                                         "-screen", "0",         "1280x1024x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        const std::string number = mPid > 0 ? ReadLine(fds[0], mPid, 60) : std::string();
        close(fds[0]);
        if (!number.empty() && number.back() == '\n') mName = ":" + number.substr(0, number.size() - 1);
    }
    ~OwnXServer() {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        int status = 0;
        while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Empty when no server started.
    const std::string& Name() const { return mName; }

private:
    // What comes through `fd` up to its first newline, or until it closes, or until the
    // server has slept through the guard without once waking (or is still at it at the
    // checks' ceiling): however long a busy machine makes it take to start, a server on
    // its way stirs.
    static std::string ReadLine(int fd, pid_t server, int guardSeconds) {
        std::string text;
        bool closed = false;
        HoldsUnlessStill(
            [&] {
                pollfd p{fd, POLLIN, 0};
                while (!closed && text.find('\n') == std::string::npos && poll(&p, 1, 0) > 0) {
                    char buf[64];
                    const ssize_t n = read(fd, buf, sizeof(buf));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) closed = true;
                    else text.append(buf, static_cast<size_t>(n));
                }
                return closed || text.find('\n') != std::string::npos;
            },
            [server] { return std::vector<pid_t>{server}; }, guardSeconds);
        return text;
    }

    pid_t mPid = -1;
    std::string mName;
};

}  // namespace testing_support
