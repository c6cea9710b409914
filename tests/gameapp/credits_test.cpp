// The scrolling credits, read back from the screen: the block starts below its
// rectangle, moves up 30 pixels a second inside the clipping, starts again from the
// bottom once it has passed, or calls "CreditsFinished" when it does not loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Base/Credits/CreditsText.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/gfx/device.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/engine_setup.h"
#include "support/fresh_process.h"
#include "fonts/font_fixture.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/Singleton.h"
#include "support/image_files.h"
#include "support/scoped_core_files.h"
#include "support/scoped_scripts.h"
#include "support/scoped_singleton.h"
#include "support/script_values.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

const std::uint32_t kRed = 0xFFFF0000u;
const std::uint32_t kBlack = 0xFF000000u;

class CreditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        std::filesystem::create_directories(dir.path() + "data/Texture/Logo");
        // The maker's logo red; the game's logo comes 60 pixels below it, out of the band read.
        testing_support::WriteImage(dir.file("data/Texture/Logo/KarvoLogoMini.png"), testing_support::FileKind::Png, 8,
                                    8, [](int, int) { return kRed; });
        testing_support::WriteImage(dir.file("data/Texture/Logo/GameLogoMini.png"), testing_support::FileKind::Png, 8,
                                    8, [](int, int) { return 0xFF00FF00u; });
        // The game runs in its own folder: textures are found from the working folder.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ASSERT_TRUE(testing_support::StartEngineWithScript(engine, dir.path(), ""));
        oak = static_cast<OAK_Impl*>(engine.mOak);
        oak->szAppPath = dir.path();
        Tarrock::CScriptManager::Instance()->RunString("IS_COLLECTORS_EDITION = nil");
    }
    void TearDown() override {
        Tarrock::CScriptManager::Shutdown();
        std::filesystem::current_path(previous);
    }

    std::uint32_t Pixel(int x, int y) {
        std::uint32_t p = 0;
        oak->pD3DDevice->ReadPixels(x, y, 1, 1, &p);
        return p;
    }
    void Draw() { engine.RenderFunc(); }

    TempDir dir;
    // After the engine: what it left in the core, the scripts, the log and the string table.
    testing_support::ScopedCoreFiles coreFiles;
    testing_support::ScopedScripts scripts;
    testing_support::ScopedFreshSingleton<StringTable> strings;
    std::filesystem::path previous;
    PlinthFramework::CEngine engine;
    OAK_Impl* oak = nullptr;
};

// The tests that draw hold in a fresh process only: the texture cache keeps every font it
// loaded, under its name, for the rest of the process, whatever engine loaded it, and an
// earlier test's menu font would draw the headings here.
TEST_F(CreditsTest, TheBlockRisesFromBelowTheRectangleAndStartsAgainOnceItHasPassed) {
    if (testing_support::RanInAFreshProcess()) return;
    CCreditsText* credits = new CCreditsText();
    EXPECT_FALSE(credits->IsCollectorsEdition());
    engine.mEntityManager->Update(0.0f);  // admitted to the render list
    credits->SetRect(16, 8, 32, 32);
    EXPECT_FLOAT_EQ(credits->GetOffset(), 40.0f);
    // The logo is drawn about its centre: at first its upper half shows at the
    // rectangle's bottom edge, the rest is clipped.
    Draw();
    EXPECT_EQ(Pixel(32, 38), kRed);
    EXPECT_EQ(Pixel(32, 41), kBlack) << "below the clipping rectangle";

    credits->Update(0.5f);  // 15 pixels up: the logo from y 21 to 29
    Draw();
    EXPECT_EQ(Pixel(32, 25), kRed);
    EXPECT_EQ(Pixel(32, 19), kBlack);
    EXPECT_EQ(Pixel(37, 25), kBlack);

    credits->Update(17.0f / 30.0f);  // 17 more: across the rectangle's top edge at y 8
    Draw();
    EXPECT_EQ(Pixel(32, 10), kRed);
    EXPECT_EQ(Pixel(32, 6), kBlack) << "above the clipping rectangle";

    // Once the whole block has passed it waits below the rectangle again.
    credits->Update(CCreditsText::kContentHeight / 30.0f - 0.1f);
    EXPECT_LT(credits->GetOffset(), 8.0f - CCreditsText::kContentHeight + 4.0f);
    credits->Update(0.2f);
    EXPECT_FLOAT_EQ(credits->GetOffset(), 40.0f);
}

TEST_F(CreditsTest, WithoutLoopTheScriptsAreToldEveryUpdateAfterTheEnd) {
    Tarrock::CScriptManager::Instance()->RunString(
        "finished = 0\nfunction CreditsFinished() finished = finished + 1 end\n"
        "credits = CreateCreditsText()\ncredits:SetRect(0, 0, 64, 48)\ncredits:SetLoop(false)\n"
        "credits:SetBlackBackgroundMode(true)");
    CCreditsText* credits = testing_support::ScriptGlobal<CCreditsText>("credits");
    ASSERT_NE(credits, nullptr);
    credits->Update((48.0f + CCreditsText::kContentHeight) / 30.0f - 0.1f);
    credits->Update(0.0f);
    credits->Update(0.2f);
    credits->Update(0.1f);
    EXPECT_EQ(testing_support::RunForResult("result = finished"), "2");
}

// Credits may open with the block in view: it rises from where the script put it and
// ends as far on from there.
TEST_F(CreditsTest, AScriptPutsTheBlockWhereItStartsRising) {
    Tarrock::CScriptManager::Instance()->RunString(
        "finished = 0\nfunction CreditsFinished() finished = finished + 1 end\n"
        "credits = CreateCreditsText()\ncredits:SetRect(0, 0, 64, 48)\ncredits:SetLoop(false)\n"
        "credits:SetScrollPosition(10)");
    CCreditsText* credits = testing_support::ScriptGlobal<CCreditsText>("credits");
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(testing_support::RunForResult("result = credits:GetScrollPosition()"), "10");
    credits->Update(1.0f);
    EXPECT_FLOAT_EQ(credits->GetOffset(), -20.0f);
    credits->Update((10.0f + CCreditsText::kContentHeight) / 30.0f - 1.1f);
    EXPECT_EQ(testing_support::RunForResult("result = finished"), "0");
    credits->Update(0.2f);
    EXPECT_EQ(testing_support::RunForResult("result = finished"), "1");
}

TEST_F(CreditsTest, HeadingsTakeTheColourOfTheBackgroundMode) {
    if (testing_support::RanInAFreshProcess()) return;
    std::filesystem::create_directories(dir.path() + "data/Font");
    fonttest::WriteTestFont(dir.path() + "data/Font/", "menu_font.fnt");
    oak->System_SetStateBool(OAK_TEXTUREFILTER, false);
    Tarrock::CSingleton<StringTable>::Instance()->Set("CREDITS_PRODUCERS", "producers");
    CCreditsText* credits = new CCreditsText();
    engine.mEntityManager->Update(0.0f);
    credits->SetRect(0, 0, 64, 48);
    // The block's top at y 20: the first heading's line starts 4 pixels above it and
    // its glyphs 2 below that, 12 rows high; the maker's logo ends at y 24.
    credits->Update(28.0f / 30.0f);
    const std::uint32_t light = 0xFF5B1110u, dark = 0xFFFFFF9Bu;
    for (bool black : {false, true}) {
        credits->SetBlackBackgroundMode(black);
        Draw();
        int lightCount = 0, darkCount = 0;
        for (int x = 0; x < 64; ++x) {
            lightCount += Pixel(x, 27) == light;
            darkCount += Pixel(x, 27) == dark;
        }
        EXPECT_GT(black ? darkCount : lightCount, 10) << black;
        EXPECT_EQ(black ? lightCount : darkCount, 0) << black;
    }
}

}  // namespace
