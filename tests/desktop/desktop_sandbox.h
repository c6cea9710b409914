// A user of our own for desktop tests: home, configuration folder and program folder
// in a temporary folder, a desktop size the test chooses, and a spawner that records
// what would have been started instead of starting it. Nothing reaches the real desktop.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tarrock/System/Desktop.h"
#include "backend/os/key_store.h"
#include "platform/log/GameLog.h"
#include "support/recording_spawner.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace testing_support {

class DesktopSandbox {
public:
    DesktopSandbox()
        : mHome("HOME", (mDir.path() + "home").c_str()),
          mConfig("XDG_CONFIG_HOME", (mDir.path() + "config").c_str()),
          mDesktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME") {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(program());
        CGameLog::Instance()->SetFile(mDir.file("Log.html"));
        SDesktopHooks hooks;
        hooks.displaySize = [this](int* w, int* h) {
            *w = width;
            *h = height;
        };
        hooks.exeFolder = [this] { return program(); };
        mPreviousHooks = SetDesktopHooks(hooks);
    }
    ~DesktopSandbox() {
        SetDesktopHooks(mPreviousHooks);
    }

    std::string home() const { return mDir.path() + "home/"; }
    std::string program() const { return mDir.path() + "program/"; }
    std::string config() const { return mDir.path() + "config/"; }
    std::string file(const std::string& name) const { return mDir.file(name); }

    // A file of the program's folder, with its folders.
    std::string AddProgramFile(const std::string& name, const std::string& content) {
        std::string path = program() + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, content);
        return path;
    }

    // A value of the user's desktop key; "<none>" when it is not there.
    std::string Stored(const char* value) const {
        std::string text;
        return backend::os::KeyStoreRead(kDesktopKey, value, &text) ? text : "<none>";
    }

    std::string Log() const { return ReadFile(mDir.file("Log.html")); }

    int width = 1024, height = 768;

private:
    TempDir mDir;
    ScopedEnv mHome, mConfig, mDesktop;
    RecordingSpawner mSpawner;

public:
    std::vector<std::vector<std::string>>& spawned = mSpawner.spawned;
    bool& spawnSucceeds = mSpawner.succeeds;

private:
    SDesktopHooks mPreviousHooks;
};

}  // namespace testing_support
