// A small windowed engine started in a test's folder with a resource script of its own.
#pragma once

#include <string>

#include "framework/Engine/Engine.h"
#include "support/temp_dir.h"

namespace testing_support {

// Writes the script as the folder's "main.res" and starts the engine on it; false when
// the engine's start-up failed.
inline bool StartEngineWithScript(PlinthFramework::CEngine& engine, const std::string& folder,
                                  const std::string& script) {
    WriteFile(folder + "main.res", script);
    engine.mSaveFolder = folder;
    engine.mScreenWidth = 64;
    engine.mScreenHeight = 48;
    engine.mResourceScript = folder + "main.res";
    engine.SetupOak();
    engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
    return engine.Init();
}

}  // namespace testing_support
