// What a test changes of its process, put back when the scope that changed it ends, so
// that the next test of the same program, in whichever order they run, finds the process
// as the program's start left it. Each scope puts back on every way out of the test,
// a failed assertion's too.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "backend/os/paths.h"
#include "platform/log/GameLog.h"
#include "support/scoped_game_log.h"

extern char** environ;

namespace testing_support {

// Every variable of the environment, as it was: those set since are unset again, those
// changed or unset get their old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() : mSaved(Now()) {}
    ~ScopedEnvironment() {
        for (const auto& [name, value] : Now())
            if (!Find(mSaved, name)) unsetenv(name.c_str());
        for (const auto& [name, value] : mSaved) {
            const char* now = std::getenv(name.c_str());
            if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    using Variables = std::vector<std::pair<std::string, std::string>>;
    static Variables Now() {
        Variables variables;
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            const size_t equals = entry.find('=');
            if (equals != std::string::npos) variables.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
        }
        return variables;
    }
    static bool Find(const Variables& variables, const std::string& name) {
        for (const auto& v : variables)
            if (v.first == name) return true;
        return false;
    }
    Variables mSaved;
};

// The current folder, held open: it is found again even when a test renamed its path.
class ScopedCurrentFolder {
public:
    ScopedCurrentFolder() : mFolder(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~ScopedCurrentFolder() {
        if (mFolder < 0) return;
        if (::fchdir(mFolder) != 0) {
        }
        ::close(mFolder);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    int mFolder;
};

// A signal's action, as it was.
class ScopedSignalAction {
public:
    explicit ScopedSignalAction(int signal) : mSignal(signal) { sigaction(signal, nullptr, &mOld); }
    ~ScopedSignalAction() { sigaction(mSignal, &mOld, nullptr); }
    ScopedSignalAction(const ScopedSignalAction&) = delete;
    ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

private:
    int mSignal;
    struct sigaction mOld = {};
};

// The mask of new files' permissions, set to `mask` meanwhile.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : mOld(::umask(mask)) {}
    ~ScopedUmask() { ::umask(mOld); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t mOld;
};

// The save folder as the HTML log finds it (CGameLog's hook), `hook` meanwhile.
class ScopedLogSaveFolderHook {
public:
    explicit ScopedLogSaveFolderHook(CGameLog::SaveFolderHook hook) : mOld(CGameLog::SetSaveFolderHook(hook)) {}
    ~ScopedLogSaveFolderHook() { CGameLog::SetSaveFolderHook(mOld); }
    ScopedLogSaveFolderHook(const ScopedLogSaveFolderHook&) = delete;
    ScopedLogSaveFolderHook& operator=(const ScopedLogSaveFolderHook&) = delete;

private:
    CGameLog::SaveFolderHook mOld;
};

// The save folder as the program's own paths find it (backend::os's hook), `hook` meanwhile.
class ScopedPathsSaveFolderHook {
public:
    explicit ScopedPathsSaveFolderHook(backend::os::SaveFolderHook hook)
        : mOld(backend::os::SetSaveFolderHook(hook)) {}
    ~ScopedPathsSaveFolderHook() { backend::os::SetSaveFolderHook(mOld); }
    ScopedPathsSaveFolderHook(const ScopedPathsSaveFolderHook&) = delete;
    ScopedPathsSaveFolderHook& operator=(const ScopedPathsSaveFolderHook&) = delete;

private:
    backend::os::SaveFolderHook mOld;
};

}  // namespace testing_support
