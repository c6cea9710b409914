// The engine makes the resource-script manager from its script, precaches group 1
// and frees everything at shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Engine/Engine.h"
#include "platform/oak/oak_impl.h"
#include "platform/resource/oakResourceManager.h"
#include "support/engine_setup.h"
#include "support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// One start-up scenario: the test-name suffix, the script with "$/" standing for the test folder,
// and the verdict line that group 1 must log.
struct Case {
    const char* name;
    const char* script;
    const char* groupLine;
    // The lines that name the resources the group left unloaded, in order, before groupLine.
    std::vector<std::string> unloaded;
};

class EngineResources : public ::testing::TestWithParam<Case> {};

// Starts an engine on the scenario's script and checks that raw, from group 1, already has a
// handle. After shutdown it reads both app.log and Log.html for the manager's creation, the
// unloaded resources, the verdict and the order of teardown.
TEST_P(EngineResources, AreMadeAtStartAndFreedAtTheEnd) {
    TempDir dir;
    WriteFile(dir.file("raw.bin"), "payload");
    // File names in the script are relative to the program's folder: give them in full.
    std::string script = GetParam().script;
    // Each "$/" becomes the test folder.
    for (size_t at; (at = script.find("$/")) != std::string::npos;) script.replace(at, 2, dir.path());
    {
        // Scoped so the engine shuts down before the logs are read.
        PlinthFramework::CEngine engine;
        ASSERT_TRUE(testing_support::StartEngineWithScript(engine, dir.path(), script));
        ASSERT_NE(engine.mResourceManager, nullptr);
        ResDesc* raw = engine.mResourceManager->FindRes(RES_RESOURCE, "raw");
        ASSERT_NE(raw, nullptr);
        EXPECT_NE(raw->handle, 0u) << "group 1 is loaded before the game starts";
    }
    std::string log = ReadFile(dir.file("app.log"));
    std::string html = ReadFile(dir.file("Log.html"));
    // The creation line names main.res in the test folder as the script that was read.
    EXPECT_NE(log.find("----HINT: ResourceManager is created. Resource file: " + dir.file("main.res")),
              std::string::npos);
    EXPECT_NE(log.find(GetParam().groupLine), std::string::npos);
    std::size_t logAt = 0, htmlAt = 0;
    // Unloaded lines are matched in order in both logs; app.log carries the -WARNING: prefix,
    // while Log.html has just the text.
    for (const std::string& line : GetParam().unloaded) {
        const std::size_t inLog = log.find("-WARNING: " + line, logAt), inHtml = html.find(line, htmlAt);
        ASSERT_NE(inLog, std::string::npos) << line << "\n" << log;
        ASSERT_NE(inHtml, std::string::npos) << line;
        logAt = inLog + 1;
        htmlAt = inHtml + 1;
    }
    // All unloaded lines must come before the verdict; with none, logAt stays 0.
    EXPECT_LT(logAt, log.find(GetParam().groupLine));
    // raw loads in both scenarios, so no line names it.
    EXPECT_EQ(log.find("Init resource raw"), std::string::npos) << "raw was loaded";
    EXPECT_NE(log.find("----HINT: ResourceManager is destroyed."), std::string::npos);
    // The manager is destroyed before OAK.
    EXPECT_LT(log.find("ResourceManager is destroyed."), log.find("OAK is destroyed."));
    EXPECT_NE(html.find("ResourceManager is created. Resource file: "), std::string::npos);
    EXPECT_NE(html.find("ResourceManager is destroyed."), std::string::npos);
}

// The name generator turns each Case's name into the test's suffix, Loaded or NotLoaded.
INSTANTIATE_TEST_SUITE_P(
    Groups, EngineResources,
    ::testing::Values(Case{"Loaded", "Resource raw { filename = \"$/raw.bin\" resgroup = 1 }",
                           "----HINT: Init resource group is loaded.", {}},
                      // Newest first: raw is made before the missing file stops the group, and
                      // the texture after it is not tried.
                      Case{"NotLoaded",
                           "Texture later { filename = \"$/raw.bin\" resgroup = 1 }\n"
                           "Resource gone { filename = \"$/gone.bin\" resgroup = 1 }\n"
                           "Resource raw { filename = \"$/raw.bin\" resgroup = 1 }",
                           "-WARNING: Init resource group is NOT loaded.",
                           {"Init resource gone (Resource) did not load.",
                            "Init resource later (Texture) was not loaded, as one before it did not load."}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
