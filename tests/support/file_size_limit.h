// A full disk without root, the same on every machine: while it lives, this process
// makes no file larger than the limit (RLIMIT_FSIZE). A write that would cross it is
// short, one that starts at it fails with EFBIG, as writes fail on a full disk with
// ENOSPC; a file may still shrink. SIGXFSZ, which would end the process, is ignored
// meanwhile. Everything is put back afterwards: keep the scope to the writes under test,
// as the process's other files (and programs it starts) are limited too.
#pragma once

#include <sys/resource.h>

#include <csignal>

#include <gtest/gtest.h>

namespace testing_support {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &mOld), 0);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = SIG_DFL;
};

}  // namespace testing_support
