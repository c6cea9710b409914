// Shared by the data-format tests: the platform core with its text log in a file of the
// test, and the line ends of saved XML files.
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

// A text as the XML wrapper stores it in a file: every line feed as CR LF.
inline std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace data_tests
