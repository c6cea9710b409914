// A listening Unix socket's name at a path, for tests of what stands in a file's place.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace testing_support {

class SocketFile {
public:
    explicit SocketFile(const std::string& path) {
        mFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (mFd < 0 || path.size() >= sizeof(address.sun_path)) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        mBound = ::bind(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                 ::listen(mFd, 1) == 0;
    }
    ~SocketFile() {
        if (mFd >= 0) ::close(mFd);
    }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

    // False when the path is too long for a socket's name or the name could not be bound.
    bool Bound() const { return mBound; }

private:
    int mFd = -1;
    bool mBound = false;
};

}  // namespace testing_support
