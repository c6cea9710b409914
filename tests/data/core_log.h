// Holds the platform core for a test and sends its text log to a file of the test.
#pragma once

#include <string>

#include "platform/oak/oak.h"
#include "support/temp_dir.h"

namespace data_tests {

class CoreLog {
public:
    explicit CoreLog(const testing_support::TempDir& dir) : mPath(dir.file("core.log")) {
        mOak = oakCreate(OAK_VERSION);
        mOak->System_SetStateString(OAK_LOGFILE, mPath.c_str());
    }
    ~CoreLog() { mOak->Release(); }

    OAK* oak() const { return mOak; }
    std::string Text() const { return testing_support::ReadFile(mPath); }

private:
    std::string mPath;
    OAK* mOak;
};

}  // namespace data_tests
