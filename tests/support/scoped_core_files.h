// The core outlives an engine while another holder (the texture cache) keeps it: what an
// engine started by a test named in it (its text log, its ini file, its program folder)
// is put back when the object goes, so that later rows go nowhere the test has removed.
// The object holds the core meanwhile, and lets go of it afterwards.
#pragma once

#include <string>

#include "platform/oak/oak_impl.h"

namespace testing_support {

class ScopedCoreFiles {
public:
    ScopedCoreFiles() : mCore(static_cast<OAK_Impl*>(oakCreate(OAK_VERSION))) {
        if (!mCore) return;
        mLog = Text(mCore->System_GetStateString(OAK_LOGFILE));
        mIni = Text(mCore->System_GetStateString(OAK_INIFILE));
        mAppPath = mCore->szAppPath;
    }
    ~ScopedCoreFiles() {
        if (!mCore || OAK_Impl::Instance() != mCore) return;
        // First the folder that relative names are made from.
        mCore->szAppPath = mAppPath;
        // Naming a log starts it anew: only one the test changed is named again.
        if (Text(mCore->System_GetStateString(OAK_LOGFILE)) != mLog)
            mCore->System_SetStateString(OAK_LOGFILE, mLog.empty() ? nullptr : mLog.c_str());
        mCore->System_SetStateString(OAK_INIFILE, mIni.empty() ? nullptr : mIni.c_str());
        mCore->Release();
    }
    ScopedCoreFiles(const ScopedCoreFiles&) = delete;
    ScopedCoreFiles& operator=(const ScopedCoreFiles&) = delete;

private:
    static std::string Text(const char* value) { return value ? value : std::string(); }

    OAK_Impl* mCore = nullptr;
    std::string mLog, mIni, mAppPath;
};

}  // namespace testing_support
