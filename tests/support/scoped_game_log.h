// The program's one HTML log (CGameLog's singleton) is the process's: a test that points
// it at a file of its own folder puts it back when the object goes, so that rows written
// after the test go where they went before it, never into a folder the test has removed.
// Declared after the test's folder, the object goes before the folder does.
#pragma once

#include <string>

#include "platform/log/GameLog.h"
#include "platform/utils/Singleton.h"

namespace testing_support {

class ScopedGameLog {
public:
    // A log that names no file yet starts over, as at the start of the program: it finds
    // its file at its first row, and has said nothing yet of a file it could not keep.
    // The test names its own file (SetFile) as it needs.
    ScopedGameLog() : mPrevious(CGameLog::Instance()->GetPath()) {
        if (mPrevious.empty()) Tarrock::CSingleton<CGameLog>::Destroy();
    }
    explicit ScopedGameLog(const std::string& path) : ScopedGameLog() { CGameLog::Instance()->SetFile(path); }
    ~ScopedGameLog() {
        if (mPrevious.empty())
            Tarrock::CSingleton<CGameLog>::Destroy();
        else if (CGameLog::Instance()->GetPath() != mPrevious)
            CGameLog::Instance()->SetFile(mPrevious);
    }
    ScopedGameLog(const ScopedGameLog&) = delete;
    ScopedGameLog& operator=(const ScopedGameLog&) = delete;

private:
    std::string mPrevious;
};

}  // namespace testing_support
