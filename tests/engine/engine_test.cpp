/*
 * Runs the whole engine against a fake clock and a temporary save folder. The engine's fields are
 * set first, SetupOak hands them to the core, core states are then adjusted on mOak, and only
 * after that are Init and Run called. The tests check the frame loop and its quit flag, and the
 * scaled time given to the engine and its entities. They also check the two logs app.log and
 * Log.html, start-up failing on a pack that cannot be attached, the settings SetupOak passes on,
 * NarrowText, and deletion through a base pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>
#include <vector>

#include "backend/gfx/device.h"
#include "backend/os/window.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/Entity.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// Records the time of every frame and samples one pixel at every render. With quitAfter = N, the
// Nth OnFrame sets mQuit.
class CountingEngine : public PlinthFramework::CEngine {
public:
    bool OnFrame(float dt) override {
        frameTimes.push_back(dt);
        if (quitAfter && static_cast<int>(frameTimes.size()) == quitAfter) mQuit = true;
        return true;  // the result is not used: only mQuit ends the loop
    }
    bool OnRender() override {
        ++renders;
        auto* oak = static_cast<OAK_Impl*>(mOak);
        std::uint32_t px = 0;
        oak->pD3DDevice->ReadPixels(10, 10, 1, 1, &px);
        pixels.push_back(px);
        return false;
    }
    std::vector<float> frameTimes;
    std::vector<std::uint32_t> pixels;
    int renders = 0;
    int quitAfter = 0;
};

class Ticker : public PlinthFramework::CEntity {
public:
    void Update(float dt) override { times.push_back(dt); }
    std::vector<float> times;
};

TEST(Engine, StartsFramesScaledTimeAndEndsOnTheQuitFlag) {
    TempDir dir;
    testing_support::FakeClock clock;
    {
        CountingEngine engine;
        // Constructing an engine makes it the one GetEngine returns, and leaving the block clears
        // that again.
        EXPECT_EQ(GetEngine(), &engine);
        engine.mSaveFolder = dir.path();
        engine.mScreenWidth = 320;
        engine.mScreenHeight = 240;
        engine.mTitle = u"Test Game";
        engine.mVersion = u"1.0";
        engine.mTimeScale = 0.5f;
        engine.quitAfter = 3;
        engine.SetupOak();
        engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
        engine.mOak->System_SetStateBool(OAK_DONTSUSPEND, true);
        engine.mOak->System_SetStateInt(OAK_FPS, 0);
        ASSERT_TRUE(engine.Init());
        ASSERT_NE(engine.mEntityManager, nullptr);
        // Added before Run, the ticker is admitted only at the end of the first update pass, so
        // three frames give it two updates.
        Ticker* ticker = new Ticker();
        engine.mEntityManager->AddEntity(ticker);
        engine.Run();

        ASSERT_EQ(engine.frameTimes.size(), 3u);
        EXPECT_EQ(engine.renders, 2) << "no render pass after the frame that set the quit flag";
        for (std::uint32_t px : engine.pixels) EXPECT_EQ(px, 0xFF000000u) << "cleared to opaque black";
        ASSERT_EQ(ticker->times.size(), 2u) << "admitted in frame 1, updated from frame 2";
        // The fake clock's raw delta is halved by mTimeScale 0.5, both for OnFrame and for the
        // entity's Update.
        float raw = engine.mOak->Timer_GetDelta();
        EXPECT_FLOAT_EQ(engine.frameTimes.back(), raw * 0.5f);
        EXPECT_FLOAT_EQ(ticker->times.back(), raw * 0.5f);
    }
    EXPECT_EQ(GetEngine(), nullptr);
    // Once the engine is gone, so is the core instance, and every counted object, the manager's
    // entity included, has been deleted.
    EXPECT_EQ(OAK_Impl::Instance(), nullptr) << "the engine's reference was the last";
    EXPECT_EQ(PlinthFramework::CCountBase::GetCount(), 0);

    // app.log is the core's log and Log.html the game log, both written to the save folder.
    std::string coreLog = ReadFile(dir.file("app.log"));
    for (const char* line : {"Production name: Test Game ( version: 1.0 )", "----HINT: OAK is created.",
                             "-WARNING: Resource file is not used.", "----HINT: EntityManager is created.",
                             "----HINT: EntityManager is destroyed (0).", "----HINT: OAK is destroyed."})
        EXPECT_NE(coreLog.find(line), std::string::npos) << line;
    std::string html = ReadFile(dir.file("Log.html"));
    for (const char* row : {"Executable file path: /", "Production name: Test Game ( version: 1.0 )",
                            "OAK is created.", "EntityManager is destroyed: 0"})
        EXPECT_NE(html.find(row), std::string::npos) << row;
}

// The log is named before the window is made and written once Init returns, when the
// adapter is cheaply asked: the rows of the meantime keep their order behind the run's
// first rows, and no file exists in between.
TEST(Engine, TheLogKeepsItsRowsInOrderUntilItIsWritten) {
    TempDir dir;
    CGameLog* log = CGameLog::Instance();
    // Rows logged after SetFileLater are held back, and no file exists, until Open writes the
    // header with its Video row followed by those rows. Rows logged later are added after them.
    log->SetFileLater(dir.file("Log.html"));
    log->Info("first of the meantime");
    log->Warning("second of the meantime");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Log.html")));
    log->Open();
    log->Info("after the opening");
    const std::string html = ReadFile(dir.file("Log.html"));
    const size_t video = html.find("Video: "), first = html.find("first of the meantime"),
                 second = html.find("second of the meantime"), after = html.find("after the opening");
    ASSERT_NE(video, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_LT(video, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, after);
    // After every write the file ends with the footer, so it is always a complete document.
    EXPECT_EQ(html.rfind(log->GetFooter()), html.size() - log->GetFooter().size()) << "a whole document";

    // The engine's own start: the header, then its rows in the order they were written.
    TempDir engineDir;
    testing_support::FakeClock clock;
    PlinthFramework::CEngine engine;
    engine.mSaveFolder = engineDir.path();
    engine.mScreenWidth = 320;
    engine.mScreenHeight = 240;
    engine.SetupOak();
    engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
    ASSERT_TRUE(engine.Init());
    const std::string started = ReadFile(engineDir.file("Log.html"));
    size_t at = started.find("Video: ");
    ASSERT_NE(at, std::string::npos);
    for (const char* row : {"Executable file path: /", "Production name: ", "OAK is created.",
                            "Resource file is not used.", "EntityManager is created."}) {
        // Each search starts where the previous row was found, so the rows must appear in this
        // order after the Video row.
        const size_t next = started.find(row, at);
        ASSERT_NE(next, std::string::npos) << row;
        at = next;
    }
}

TEST(Engine, AResourcePackThatDoesNotAttachStopsStartUpAndSaysSoOnStandardError) {
    TempDir dir;
    testing_support::FakeClock clock;
    PlinthFramework::CEngine engine;
    engine.mSaveFolder = dir.path();
    engine.mScreenWidth = 320;
    engine.mScreenHeight = 240;
    engine.mPackName = dir.file("missing.pak");
    engine.SetupOak();
    engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
    // stderr is captured so the exact one-line message can be compared.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine.Init());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "cannot attach the resource pack \"" + dir.file("missing.pak") +
                       "\": it is missing, unreadable, no zip archive or too large; app.log says which\n");
    // The core's log gives the reason reported by the operating system, and both logs carry the
    // error row.
    EXPECT_NE(ReadFile(dir.file("app.log")).find("Can't attach pack " + dir.file("missing.pak") + ": No such file or directory"),
              std::string::npos);
    EXPECT_NE(ReadFile(dir.file("app.log")).find("ERORR: Error ResPack attaching."), std::string::npos);
    EXPECT_NE(ReadFile(dir.file("Log.html")).find("Error ResPack attaching."), std::string::npos);
}

TEST(Engine, SetupHandsTheSettingsToTheCore) {
    TempDir dir;
    // The file is written to the working directory; SetupOak copies it into the save folder when
    // no copy is there yet.
    testing_support::WriteFile("app.ini", "[SYSTEM]\nWindowed=1\n");
    PlinthFramework::CEngine engine;
    engine.mSaveFolder = dir.path();
    // The fractional width is truncated to 1024, and the negative minimum width is passed on
    // unchanged.
    engine.mScreenWidth = 1024.9f;
    engine.mMinVisibleWidth = -1.0f;
    engine.SetupOak();
    OAK* oak = engine.mOak;
    EXPECT_EQ(oak->System_GetStateInt(OAK_SCREENWIDTH), 1024);
    EXPECT_EQ(oak->System_GetStateInt(OAK_MINVISIBLEWIDTH), -1);
    // With nothing set by the test, the core gets 300 for OAK_FPS, sound off and a z-buffer on.
    EXPECT_EQ(oak->System_GetStateInt(OAK_FPS), 300);
    EXPECT_FALSE(oak->System_GetStateBool(OAK_USESOUND));
    EXPECT_TRUE(oak->System_GetStateBool(OAK_ZBUFFER));
    EXPECT_STREQ(oak->System_GetStateString(OAK_LOGFILE), dir.file("app.log").c_str());
    EXPECT_STREQ(oak->System_GetStateString(OAK_INIFILE), dir.file("app.ini").c_str());
    EXPECT_EQ(ReadFile(dir.file("app.ini")), "[SYSTEM]\nWindowed=1\n") << "seeded from the working directory";
    EXPECT_NE(oak->System_GetStateFunc(OAK_FRAMEFUNC), nullptr);
    EXPECT_NE(oak->System_GetStateFunc(OAK_EXITFUNC), nullptr);

    // An existing copy in the save folder is never overwritten.
    testing_support::WriteFile("app.ini", "[SYSTEM]\nWindowed=0\n");
    engine.SetupOak();
    EXPECT_EQ(ReadFile(dir.file("app.ini")), "[SYSTEM]\nWindowed=1\n");
    // The working-directory copy is removed so that later tests do not seed from it.
    std::remove("app.ini");
}

TEST(Engine, NarrowTextKeepsTheLowByteOfEveryUnit) {
    // Each UTF-16 unit keeps only its low byte: U+00E9 gives 0xE9 and U+0141 gives 0x41, an 'A'.
    EXPECT_EQ(NarrowText(u"Caf\u00e9 \u0141"), std::string("Caf\xe9 A", 6));
    EXPECT_EQ(NarrowText(u""), "");
}

bool gGameEngineGone = false;

// A game's engine, as the program deletes it: through the framework's engine pointer.
class GameEngine : public PlinthFramework::CEngine {
public:
    ~GameEngine() { gGameEngineGone = true; }
};

TEST(Engine, AGameEngineDeletedThroughTheFrameworkPointerRunsItsOwnDestructor) {
    // The static_assert checks the requirement at compile time, and the flag shows at run time
    // that ~GameEngine ran.
    static_assert(std::has_virtual_destructor<PlinthFramework::CEngine>::value, "deleted through base pointers");
    gGameEngineGone = false;
    PlinthFramework::CEngine* engine = new GameEngine();
    delete engine;
    EXPECT_TRUE(gGameEngineGone);
}

}  // namespace
