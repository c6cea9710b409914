// What a test that runs scripts leaves in the whole process, put back when the object
// goes: the console and the mouse holder that no entity manager owns are deleted, the Lua
// state is closed (the next use opens a fresh one, with every binding run into it again,
// and none of the test's globals, errors counted as repeats or settings), and the HTML
// log goes back to its file. As at the start of the program, none of them is left.
//
// A member of the fixture declared before the engine (and after the test's folder): it
// goes after the engine, whose entity manager deletes what it owns, and before the folder
// the console keeps its history in.
#pragma once

#include "Tarrock/Console/Console.h"
#include "Tarrock/Entity/MouseHolder.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/utils/ScriptObject.h"
#include "support/scoped_game_log.h"

namespace testing_support {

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

class ScopedScripts {
public:
    ScopedScripts() = default;
    ~ScopedScripts() {
        // Lines other threads printed go to the console before it goes.
        if (Tarrock::CConsole::Existing()) Tarrock::CConsole::FlushPending();
        // What a running engine's entity manager holds is that manager's to delete.
        if (Tarrock::CConsole* console = Tarrock::CConsole::Existing(); console && !console->IsRegistered())
            Tarrock::DeleteScriptObject(console);
        if (Tarrock::CMouseHolder* holder = Tarrock::CMouseHolder::Existing(); holder && !holder->IsRegistered())
            Tarrock::DeleteScriptObject(holder);
        Tarrock::CScriptManager::Shutdown();
    }
    ScopedScripts(const ScopedScripts&) = delete;
    ScopedScripts& operator=(const ScopedScripts&) = delete;

private:
    // Put back last: what goes before may still write rows.
    ScopedGameLog mLog;
};

}  // namespace testing_support
