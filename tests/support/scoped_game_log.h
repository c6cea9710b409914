// The program's one HTML log pointed at a test's file for the lifetime of an object, and
// put back afterwards: rows written after the test go where they went before it, never
// into a folder the test has removed.
#pragma once

#include <string>

#include "platform/log/GameLog.h"
#include "platform/utils/Singleton.h"

namespace testing_support {

class ScopedGameLog {
public:
    // Names no file yet: the test names its own (SetFile) as it needs.
    ScopedGameLog() : mPrevious(CGameLog::Instance()->GetPath()) {}
    explicit ScopedGameLog(const std::string& path) : ScopedGameLog() { CGameLog::Instance()->SetFile(path); }
    ~ScopedGameLog() {
        // A log that had no file yet is made anew: it finds its file at its first row, as
        // at the start of the program.
        if (mPrevious.empty())
            Tarrock::CSingleton<CGameLog>::Destroy();
        else
            CGameLog::Instance()->SetFile(mPrevious);
    }
    ScopedGameLog(const ScopedGameLog&) = delete;
    ScopedGameLog& operator=(const ScopedGameLog&) = delete;

private:
    std::string mPrevious;
};

}  // namespace testing_support
