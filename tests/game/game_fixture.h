// The game manager in a test's own save folder, with a display that records what the
// player settings switch, and the HTML log in the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/GameManager/GameManager.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "platform/log/GameLog.h"
#include "support/scoped_game_log.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

namespace game_tests {

class FakeDisplay : public IGameDisplay {
public:
    bool IsFullScreen() override { return fullScreen; }
    void SetFullScreen(bool value, bool quiet) override {
        calls.push_back(std::string("full ") + (value ? "1" : "0") + (quiet ? " quiet" : " message"));
        if (!refuseFullScreen || !value) fullScreen = value;
    }
    void SetWidescreen(bool value) override { calls.push_back(std::string("wide ") + (value ? "1" : "0")); }
    void SetCursorMode(int mode) override { calls.push_back("cursor " + std::to_string(mode)); }
    bool IsWidescreenModeSupported() override { return wideSupported; }

    bool fullScreen = false;
    bool refuseFullScreen = false;
    bool wideSupported = false;
    std::vector<std::string> calls;
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        engine.reset(new PlinthFramework::CEngine());
        engine->mSaveFolder = dir.path();
        // The game's scripts define the console's commands; none are needed here.
        Tarrock::CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
    }
    void TearDown() override {
        engine.reset();
        // A cache the test's calls made holds the engine's core: both end here.
        Tarrock::CResourceManager::DestroyInstance();
    }

    // A manager on the save folder's "data\users.xml", as the game sets it up.
    std::unique_ptr<CGameManager> NewManager() {
        std::unique_ptr<CGameManager> gm(new CGameManager());
        gm->SetDisplay(&display);
        gm->SetProfilesFile("data\\users.xml");
        return gm;
    }
    std::string Data(const std::string& name) const { return dir.path() + "data/" + name; }

    testing_support::TempDir dir;
    testing_support::ScopedGameLog logBack;
    testing_support::ConsoleBack consoleBack;
    std::unique_ptr<PlinthFramework::CEngine> engine;
    FakeDisplay display;
};

}  // namespace game_tests
