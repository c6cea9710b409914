// The program's one HTML log and its one console are the process's: a test that points
// the log at its own folder, or whose calls make the console (a script error prints to
// it), leaves them as it found them, for the tests after it find that folder gone. Each
// is an object whose life is the test's; declared after the test's folder, it goes
// before the folder does.
#pragma once

#include <string>

#include "Tarrock/Console/Console.h"
#include "platform/log/GameLog.h"
#include "platform/utils/ScriptObject.h"
#include "platform/utils/Singleton.h"

namespace testing_support {

// Puts the HTML log back where it went when the object was made: a log that named no
// file then (as a process starts it) is made anew, naming none.
class HtmlLogBack {
public:
    HtmlLogBack() : mPath(CGameLog::Instance()->GetPath()) {}
    ~HtmlLogBack() {
        if (CGameLog::Instance()->GetPath() == mPath) return;
        if (mPath.empty())
            Tarrock::CSingleton<CGameLog>::Destroy();
        else
            CGameLog::Instance()->SetFile(mPath);
    }
    HtmlLogBack(const HtmlLogBack&) = delete;
    HtmlLogBack& operator=(const HtmlLogBack&) = delete;

private:
    std::string mPath;
};

// A console made while the object lived goes with it, saving its history where its
// engine said (the test's folder). One that an entity manager owned went with the
// manager already.
class ConsoleBack {
public:
    ConsoleBack() : mHad(Tarrock::CConsole::Existing() != nullptr) {}
    ~ConsoleBack() {
        if (!mHad) Tarrock::DeleteScriptObject(Tarrock::CConsole::Existing());
    }
    ConsoleBack(const ConsoleBack&) = delete;
    ConsoleBack& operator=(const ConsoleBack&) = delete;

private:
    bool mHad;
};

}  // namespace testing_support
