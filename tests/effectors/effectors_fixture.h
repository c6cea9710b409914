// An engine with an entity manager and no window, for effectors and entities driven by
// hand-made time; and a way to run script chunks against it.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <string>

#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/script_values.h"
#include "support/temp_dir.h"

namespace effectors_test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CGameLog::Instance()->Open();
        engine = new PlinthFramework::CEngine();
        engine->mEntityManager = new EntityManager();
        manager = engine->mEntityManager;
    }
    void TearDown() override {
        // What scripts still hold of this engine's objects must not outlive it unseen.
        Tarrock::CScriptManager::Instance()->RunString("collectgarbage('collect')");
        delete engine;
    }

    // Runs a chunk and returns the global "result" as a text.
    std::string Run(const std::string& chunk) { return testing_support::RunForResult(chunk); }

    std::string Log() const { return testing_support::ReadFile(dir.file("Log.html")); }

    testing_support::TempDir dir;
    PlinthFramework::CEngine* engine = nullptr;
    EntityManager* manager = nullptr;
};

}  // namespace effectors_test
