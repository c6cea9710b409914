// The texture preloader: the order of loads, the start delay and the frame-rate
// gate, purging old groups with the kept references they took, stopping the loader
// at any point, folder walks and the script interface.
#include <algorithm>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <future>
#include <luabind/luabind.hpp>
#include <mutex>
#include <thread>

#include "Tarrock/Application/Application.h"
#include "Tarrock/Console/Console.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Resources/ResourcePreloadManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "fonts/font_fixture.h"
#include "platform/utils/TextUtils.h"
#include "support/fake_clock.h"
#include "support/scoped_game_log.h"
#include "support/scoped_scripts.h"
#include "support/thread_state.h"

namespace {

using Tarrock::CResourceManager;
typedef CResourceManager::TextureHandle TextureHandle;

// The clock is installed before the core starts, so the frame loop runs on it.
class PreloadTest : public fonttest::LoggedCoreTest {
protected:
    void SetUp() override {
        fonttest::LoggedCoreTest::SetUp();
        if (HasFatalFailure()) return;
        Tarrock::CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
        cache = CResourceManager::GetInstance();
    }
    void TearDown() override {
        preloader.reset();
        fonttest::LoggedCoreTest::TearDown();
    }

    void StartPreloader(bool thread = true) {
        preloader.reset(new CResourcePreloadManager(thread));
        preloader->SetLoadObserver([this](const std::string& name) {
            std::lock_guard<std::mutex> lock(loadedMutex);
            loaded.push_back(name);
        });
    }

    // A 3x3 picture in the test folder; its path.
    std::string Picture(const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        testing_support::WriteImage(dir.file(name), testing_support::FileKind::Png, 3, 3,
                                    [](int, int) { return 0xFF336699u; });
        return dir.file(name);
    }

    std::vector<std::string> Loaded() {
        std::lock_guard<std::mutex> lock(loadedMutex);
        return loaded;
    }

    // One frame of the level screen: the frame rate the core measured, the step, and
    // the loader's answer to whatever the step woke it for.
    void Frame(float dt, float fps = 60.0f) {
        oak->fFPS = fps;
        preloader->Update(dt);
        preloader->WaitUntilIdle();
    }

    // Fills the frame-rate ring without letting the countdown reach the gate.
    void Samples(const std::vector<float>& fps) {
        preloader->SetThreadResourceLoadDelay(100.0f);
        for (float f : fps) Frame(0.0f, f);
    }

    testing_support::FakeClock clock;
    std::unique_ptr<CResourcePreloadManager> preloader;
    CResourceManager* cache = nullptr;
    std::mutex loadedMutex;
    std::vector<std::string> loaded;
};

TEST_F(PreloadTest, EveryTextureOfTheFirstGroupLoadsBeforeTheSecondGroupsOneAtATime) {
    const std::string a1 = Picture("hall/a1.png"), a2 = Picture("hall/a2.png"), b1 = Picture("cellar/b1.png");
    StartPreloader();
    preloader->SetFPSBufferSize(0);
    preloader->PreloadTextures("Data/Hall", {a1, a2});
    preloader->PreloadTextures("Data/Cellar", {b1});
    preloader->ScheduleLoading();

    Frame(2.99f);
    EXPECT_TRUE(Loaded().empty()) << "nothing before the start delay";
    Frame(0.02f);
    EXPECT_EQ(Loaded(), std::vector<std::string>{a1});
    Frame(0.29f);
    EXPECT_EQ(Loaded().size(), 1u) << "0.3 s between loads";
    Frame(0.02f);
    Frame(0.31f);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{a1, a2, b1}));
    EXPECT_TRUE(preloader->IsPending());
    Frame(0.31f);
    EXPECT_FALSE(preloader->IsPending()) << "a wake that finds nothing to load leaves the loader idle";
    EXPECT_EQ(preloader->GetLoadCount(), 3u);

    // Only the kept references hold the loaded textures.
    for (const std::string& name : {a1, a2, b1}) {
        TextureHandle h = cache->GetTexture(name);
        EXPECT_EQ(h.GetRefCount(), 2) << name;
        EXPECT_EQ(oak->Texture_GetWidth(h.GetValue(), true), 3);
    }
}

TEST_F(PreloadTest, AtSixtyFramesASecondTheFirstLoadComesJustAfterTheDelayAndTheNextAboutAThirdOfASecondLater) {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(Picture("level/t" + std::to_string(i) + ".png"));
    StartPreloader();
    preloader->PreloadTextures("level", names);
    preloader->ScheduleLoading();
    oak->System_SetStateInt(OAK_FPS, 60);

    struct Load {
        float time;
        float before;  // the game time of the frame before
    };
    std::vector<Load> loads;
    float previous = 0.0f;
    static std::function<bool()> step;
    step = [&]() {
        preloader->Update(oak->Timer_GetDelta());
        preloader->WaitUntilIdle();
        if (preloader->GetLoadCount() > loads.size()) loads.push_back(Load{oak->Timer_GetTime(), previous});
        previous = oak->Timer_GetTime();
        return loads.size() == names.size() || oak->Timer_GetTime() > 10.0f;
    };
    oak->System_SetStateFunc(OAK_FRAMEFUNC, [] { return step(); });
    oak->System_Start();
    step = nullptr;

    ASSERT_EQ(loads.size(), names.size());
    EXPECT_GT(loads[0].time, 3.0f);
    EXPECT_LE(loads[0].before, 3.0f) << "the first frame after the start delay";
    for (size_t i = 1; i < loads.size(); ++i) {
        EXPECT_GE(loads[i].time - loads[i - 1].time, 0.3f);
        EXPECT_LT(loads[i].time - loads[i - 1].time, 0.34f);
    }
    EXPECT_EQ(Loaded(), names);
}

struct GateCase {
    const char* what;
    unsigned bufferSize;
    std::vector<float> samples;
    bool opens;
};

TEST_F(PreloadTest, TheFrameRateGate) {
    const std::vector<float> nine41 = {41, 41, 41, 41, 41, 41, 41, 41, 41};
    auto with = [&](float last) {
        std::vector<float> s = nine41;
        s.push_back(last);
        return s;
    };
    const GateCase cases[] = {
        {"average 41, newest 45", 10, with(45), false},
        {"average 41, newest 46", 10, with(46), true},
        {"average 40, newest 49", 10, {40, 40, 40, 40, 40, 40, 40, 40, 40, 49}, false},
        {"nine samples while the buffer holds ten", 10, {99, 99, 99, 99, 99, 99, 99, 99, 99}, false},
        {"buffer size 0: no gate", 0, {}, true},
        {"buffer size 2", 2, {50, 50}, true},
    };
    const std::string texture = Picture("gate.png");
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartPreloader();
        preloader->SetFPSBufferSize(c.bufferSize);
        preloader->PreloadTextures("gate", {texture});
        preloader->ScheduleLoading();
        Samples(c.samples);
        preloader->SetThreadResourceLoadDelay(0.0f);
        Frame(0.001f, 0.0f);
        EXPECT_EQ(preloader->GetLoadCount(), c.opens ? 1u : 0u);
        if (!c.opens) {
            EXPECT_EQ(preloader->GetSampleCount(), std::min<size_t>(c.samples.size() + 1, c.bufferSize))
                << "a closed gate keeps the ring";
        }
        preloader.reset();
    }
}

TEST_F(PreloadTest, APassingGateEmptiesTheRingSoLoadsAreAtLeastABufferOfFramesApart) {
    std::vector<std::string> names = {Picture("r/1.png"), Picture("r/2.png")};
    StartPreloader();
    preloader->PreloadTextures("r", names);
    preloader->ScheduleLoading();
    Samples(std::vector<float>(10, 60.0f));
    preloader->SetThreadResourceLoadDelay(0.0f);
    Frame(0.001f);
    ASSERT_EQ(preloader->GetLoadCount(), 1u);
    // Long frames run the 0.3 s down at once; the ring needs ten frames again.
    for (int i = 0; i < 9; ++i) Frame(0.5f);
    EXPECT_EQ(preloader->GetLoadCount(), 1u);
    Frame(0.5f);
    EXPECT_EQ(preloader->GetLoadCount(), 2u);
}

// The frame after a passing gate finds the ring just emptied, so its gate is closed;
// a wake the loader has not taken yet must survive that frame.
TEST_F(PreloadTest, AWakeStaysGivenWhenTheNextFrameComesBeforeTheLoaderRan) {
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back(Picture("w/" + std::to_string(i) + ".png"));
    StartPreloader();
    preloader->PreloadTextures("w", names);
    preloader->ScheduleLoading();
    for (unsigned load = 1; load <= names.size(); ++load) {
        Samples(std::vector<float>(10, 60.0f));
        preloader->SetThreadResourceLoadDelay(0.0f);
        oak->fFPS = 60.0f;
        preloader->Update(0.001f);
        preloader->Update(0.001f);
        preloader->WaitUntilIdle();
        ASSERT_EQ(preloader->GetLoadCount(), load) << "the second frame took the wake back";
    }
    EXPECT_EQ(Loaded(), names);
}

TEST_F(PreloadTest, GroupsAreAddressedByTheirKeyAndOldOnesArePurgedWithTheirTextures) {
    const std::string t = Picture("Levels/Hall/bg.png");
    StartPreloader(false);
    preloader->PreloadTextures("Data/Levels/Hall", {t});
    preloader->PreloadTextures("Data/Levels/Hall", {Picture("Levels/Hall/other.png")});
    preloader->PreloadTextures("Data/Levels/Empty", {});
    ASSERT_EQ(preloader->GetGroups().size(), 1u) << "an empty list makes no group";
    EXPECT_EQ(preloader->GetGroups()[0].name, "data\\levels\\hall");
    EXPECT_EQ(preloader->GetGroups()[0].entries.size(), 1u) << "an existing group takes no new names";

    // Five level changes with the default distance of 4: touched at the first only.
    for (int change = 1; change <= 5; ++change) {
        if (change == 1) preloader->TouchGroup("data\\levels\\hall");
        preloader->PurgeGroups();
        EXPECT_EQ(preloader->GetGroups().size(), change < 5 ? 1u : 0u) << "level change " << change;
    }

    preloader->SetDistanceToPurge(0);  // behaves as 1
    preloader->PreloadTextures("x", {t});
    preloader->TouchGroup("X");
    preloader->PurgeGroups();
    EXPECT_EQ(preloader->GetGroups().size(), 1u);
    preloader->PurgeGroups();
    EXPECT_TRUE(preloader->GetGroups().empty()) << "dropped by the first change that does not touch it";
}

TEST_F(PreloadTest, APurgeGivesBackOnlyTheKeptReferencesItsLoadsTook) {
    const std::string own = Picture("k/own.png"), kept = Picture("k/kept.png"), held = Picture("k/held.png");
    // Someone else keeps one texture (a script's pre-cache) and holds another through a handle.
    { TextureHandle h = cache->GetTexture(kept, true); }
    TextureHandle handle = cache->GetTexture(held);

    StartPreloader();
    preloader->SetFPSBufferSize(0);
    preloader->PreloadTextures("k", {own, kept, held});
    preloader->ScheduleLoading();
    for (int i = 0; i < 4; ++i) Frame(3.1f);
    ASSERT_EQ(preloader->GetLoadCount(), 3u);
    const std::vector<SPreloadGroup> groups = preloader->GetGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups[0].entries[0].keptReference);
    EXPECT_FALSE(groups[0].entries[1].keptReference) << "already cached: the cache took none";
    EXPECT_FALSE(groups[0].entries[2].keptReference);

    preloader->SetDistanceToPurge(1);
    preloader->PurgeGroups();
    preloader->PurgeGroups();
    ASSERT_TRUE(preloader->GetGroups().empty());

    EXPECT_EQ(cache->ReleaseTexture(own), 0) << "its own texture was freed";
    EXPECT_EQ(oak->Texture_GetWidth(handle.GetValue(), true), 3) << "not freed under a live handle";
    EXPECT_EQ(handle.GetRefCount(), 1);
    EXPECT_GT(cache->GetTextureMemory(), 0);
    {
        TextureHandle again = cache->GetTexture(kept);
        EXPECT_EQ(again.GetRefCount(), 2) << "the other keeper's reference is still there";
    }
    EXPECT_EQ(cache->ReleaseTexture(kept), 0);
    handle = TextureHandle();
    EXPECT_EQ(cache->GetTextureMemory(), 0);
}

// The program that ends waits for the loader: a stop while it is at a file ends it
// there, and what it had is not taken up.
TEST_F(PreloadTest, AStopDuringALoadEndsTheLoaderWithoutTakingUpWhatItHad) {
    const std::string t = Picture("s.png");
    StartPreloader();
    std::promise<void> started, release;
    std::shared_future<void> go = release.get_future().share();
    preloader->SetLoadObserver([&](const std::string&) {
        started.set_value();
        go.wait();
    });
    preloader->SetFPSBufferSize(0);
    preloader->PreloadTextures("s", {t, Picture("s2.png")});
    preloader->ScheduleLoading();
    preloader->SetThreadResourceLoadDelay(0.0f);
    preloader->Update(0.001f);
    started.get_future().wait();

    std::thread stopper([&] { preloader->Stop(); });
    release.set_value();
    stopper.join();
    preloader->Join();
    EXPECT_FALSE(preloader->IsThreadRunning());
    preloader->Update(0.5f);
    EXPECT_EQ(preloader->GetLoadCount(), 1u) << "no other load began";
    EXPECT_FALSE(preloader->GetGroups()[0].entries[0].loaded);
    TextureHandle h = cache->GetTexture(t);
    EXPECT_EQ(h.GetRefCount(), 1) << "nothing kept: the loader's picture was not taken up";
    EXPECT_EQ(oak->Texture_GetWidth(h.GetValue(), true), 3);
}

// On a loaded machine the system runs the idle-priority loader only now and then, for
// seconds at a time not at all. Here it is held in the middle of a load: whatever the
// main thread does meanwhile must go on without it. A watchdog lets the loader go should
// the main thread be seen waiting on a lock after all, so that the test fails instead of
// hanging; a main thread that is only slow is waited for, up to the checks' ceiling.
TEST_F(PreloadTest, NothingOnTheMainThreadWaitsForALoaderHeldInItsLoad) {
    const std::string a = Picture("held/a.png"), b = Picture("held/b.png"), other = Picture("held/other.png");
    StartPreloader();
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false, finished = false;
    ::testing::AssertionResult finishedAlone = ::testing::AssertionSuccess();
    const pid_t mainThread = static_cast<pid_t>(::gettid());
    preloader->SetLoadObserver([&](const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(loadedMutex);
            loaded.push_back(name);
        }
        std::unique_lock<std::mutex> lock(m);
        if (name != a) return;
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    });
    preloader->SetFPSBufferSize(0);
    preloader->PreloadTextures("held", {a, b});
    preloader->ScheduleLoading();
    preloader->Update(3.1f);
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        finishedAlone = testing_support::WaitUnlessThreadWaits(cv, lock, [&] { return finished; }, mainThread);
        if (!finishedAlone) {
            released = true;
            cv.notify_all();
        }
    });

    const std::size_t texturesBefore = oak->textures.size();
    for (int frame = 0; frame < 5; ++frame) preloader->Update(0.5f);
    TextureHandle another = cache->GetTexture(other);
    EXPECT_EQ(oak->Texture_GetWidth(another.GetValue(), true), 3) << "another texture loads at once";
    TextureHandle inFlight = cache->GetTexture(a);
    EXPECT_EQ(oak->Texture_GetWidth(inFlight.GetValue(), true), 3) << "so does the one the loader is at";
    // A level change.
    preloader->TouchGroup("held");
    preloader->PurgeGroups();
    preloader->PreloadTextures("next", {other});
    preloader->ScheduleLoading();
    preloader->SetThreadResourceLoadDelay(0.0f);
    preloader->Update(0.5f);
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(finishedAlone) << "the main thread waited for the loader";
        finished = released = true;
        cv.notify_all();
    }
    watchdog.join();
    EXPECT_EQ(oak->textures.size(), texturesBefore + 2) << "the two textures the main thread loaded";

    // The next frame takes up what the loader had: the main thread's own copy stays, the
    // loader's is dropped, and no reference is kept for it.
    preloader->WaitUntilIdle();
    EXPECT_EQ(oak->textures.size(), texturesBefore + 2) << "the loader's copy is not left behind";
    EXPECT_EQ(cache->GetTexture(a).GetValue(), inFlight.GetValue());
    EXPECT_EQ(inFlight.GetRefCount(), 1);
    ASSERT_EQ(preloader->GetGroups().size(), 2u);
    EXPECT_TRUE(preloader->GetGroups()[0].entries[0].loaded);
    EXPECT_FALSE(preloader->GetGroups()[0].entries[0].keptReference);

    // Loading goes on in order, the countdown as the level change set it.
    Frame(0.01f);
    Frame(0.5f);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{a, b, other}));
    TextureHandle second = cache->GetTexture(b);
    EXPECT_EQ(second.GetRefCount(), 2) << "the handle and the reference the preloader keeps";
    EXPECT_EQ(another.GetRefCount(), 1) << "cached already when its group's turn came";
}

TEST_F(PreloadTest, AStopIsNeverSleptThroughWhenItComesBeforeTheLoaderWaits) {
    // However the stop falls against the loader's start, the join returns.
    for (int i = 0; i < 200; ++i) {
        CResourcePreloadManager p(true);
        if (i % 2) p.ScheduleLoading();
        p.Stop();
        p.Join();
        ASSERT_FALSE(p.IsThreadRunning());
    }
    // And a loader asleep with nothing to do wakes for it.
    StartPreloader();
    preloader->Update(0.1f);
    preloader->Stop();
    preloader->Join();
    EXPECT_FALSE(preloader->IsThreadRunning());
}

TEST_F(PreloadTest, WithoutALoaderThreadGroupsAreKeptAndPurgedButNothingLoads) {
    StartPreloader(false);
    preloader->SetFPSBufferSize(0);
    preloader->PreloadTextures("one", {Picture("one.png")});
    preloader->ScheduleLoading();
    for (int i = 0; i < 5; ++i) Frame(3.1f);
    EXPECT_EQ(preloader->GetLoadCount(), 0u);
    EXPECT_EQ(preloader->GetGroups().size(), 1u);
    EXPECT_EQ(cache->GetTextureMemory(), 0);
}

TEST_F(PreloadTest, WarningsOfABackgroundLoadReachTheConsoleFromTheMainThread) {
    testing_support::WriteImage(dir.file("big.png"), testing_support::FileKind::Png, 2049, 4,
                                [](int, int) { return 0xFF808080u; });
    StartPreloader();
    std::thread::id observedOn;
    preloader->SetLoadObserver([&](const std::string&) { observedOn = std::this_thread::get_id(); });
    preloader->SetFPSBufferSize(0);
    preloader->PreloadTextures("big", {dir.file("big.png")});
    preloader->ScheduleLoading();
    Frame(3.1f);
    ASSERT_EQ(preloader->GetLoadCount(), 1u);
    EXPECT_NE(observedOn, std::this_thread::get_id()) << "decoded on the loader's thread";
    ASSERT_NE(Tarrock::CConsole::Existing(), nullptr);
    const std::vector<std::string> lines = Tarrock::CConsole::Existing()->GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "WARNING: Animation created by more than the permissible size.");
}

TEST_F(PreloadTest, AFolderWalkKeepsTheTexturesUnderTheSizeLimitsInListingOrder) {
    const std::string root = dir.file("Walk");
    std::filesystem::create_directories(root + "/Sub");
    testing_support::WriteFile(root + "/A.PNG", std::string(499999, 'x'));
    testing_support::WriteFile(root + "/b.png", std::string(500000, 'x'));
    testing_support::WriteFile(root + "/c.jpeg", std::string(1000, 'x'));
    testing_support::WriteFile(root + "/d.bmp", std::string(10, 'x'));
    testing_support::WriteFile(root + "/Sub/e.dds", std::string(1000, 'x'));
    testing_support::WriteFile(root + "/z.jpg", std::string(300000, 'x'));
    StartPreloader(false);
    const std::string key = Tarrock::NormalizeFilePath(root + "/");
    EXPECT_EQ(preloader->ParseFolder(root),
              (std::vector<std::string>{key + "a.png", key + "c.jpeg", key + "sub\\e.dds"}));
    EXPECT_TRUE(preloader->ParseFolder(dir.file("Nowhere")).empty());
    EXPECT_TRUE(preloader->ParseFolder("").empty());
    preloader->SetMaxSizeJPG(300001);
    EXPECT_EQ(preloader->ParseFolder(root).size(), 4u);
}

TEST_F(PreloadTest, ScriptsReachTheOnePreloaderThroughItsGlobal) {
    // The names come back as the game's script class "vector_string".
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    StartPreloader(false);
    const size_t errorsBefore = Tarrock::CConsole::Existing() ? Tarrock::CConsole::Existing()->GetLines().size() : 0;
    std::filesystem::create_directories(dir.file("lua"));
    testing_support::WriteFile(dir.file("lua/a.png"), "x");
    Tarrock::CScriptManager::Instance()->RunString(
        "local p = GResourcePreloadManager\n"
        "local names = p:ParseFolder('" + dir.file("lua") + "')\n"
        "found = names:size()\n"
        "p:PreloadTextures('Lua/Group', names)\n"
        "p:SetFPSBufferSize(3) p:SetFPSThrashold(20) p:SetDistanceToPurge(0)\n"
        "p:SetMaxSizePNG(1) p:SetMaxSizeJPG(1) p:SetMaxSizeDDS(1)\n"
        "p:SetThreadResourceLoadDelay(1.5)\n"
        "enabled = IsPreloadManagerEnabled()\n");
    luabind::object globals = luabind::globals(L);
    EXPECT_EQ(luabind::object_cast<int>(globals["found"]), 1);
    EXPECT_TRUE(luabind::object_cast<bool>(globals["enabled"]));
    ASSERT_EQ(preloader->GetGroups().size(), 1u);
    EXPECT_EQ(preloader->GetGroups()[0].name, "lua\\group");
    EXPECT_FLOAT_EQ(preloader->GetDelay(), 1.5f);
    EXPECT_TRUE(preloader->ParseFolder(dir.file("lua")).empty()) << "the sizes the script set";
    const size_t errorsAfter = Tarrock::CConsole::Existing() ? Tarrock::CConsole::Existing()->GetLines().size() : 0;
    EXPECT_EQ(errorsAfter, errorsBefore) << "no script error";
}

// The application starts the preloader with the engine and stops its thread before
// the engine goes, even while the loader has work.
TEST(PreloadApplicationTest, TheApplicationStartsThePreloaderAndJoinsItsThread) {
    testing_support::TempDir dir;
    testing_support::ScopedGameLog logBack;
    testing_support::ConsoleBack consoleBack;
    testing_support::FakeClock clock;
    // The cache that the preloader made holds the application's core: both end with the test.
    struct EndCache {
        ~EndCache() { CResourceManager::DestroyInstance(); }
    } endCache;
    // The preloader the application made lives until the end of the process, as in the
    // game; a later application of this process (the test run again) must make its own.
    struct EndPreloader {
        const bool had = CResourcePreloadManager::Existing() != nullptr;
        ~EndPreloader() {
            if (!had) Tarrock::DeleteScriptObject(CResourcePreloadManager::Existing());
        }
    } endPreloader;
    CGameLog::Instance()->SetFile(dir.file("Log.html"));
    {
        Tarrock::CApplication app;
        testing_support::WriteFile(dir.file("main.res"), "");
        app.mSaveFolder = dir.path();
        app.mScreenWidth = 64;
        app.mScreenHeight = 48;
        app.mResourceScript = dir.file("main.res");
        app.SetupOak();
        app.mOak->System_SetStateBool(OAK_WINDOWED, true);
        ASSERT_TRUE(app.Init());
        CResourcePreloadManager* preloader = CResourcePreloadManager::Existing();
        ASSERT_NE(preloader, nullptr);
        EXPECT_EQ(preloader->IsThreadRunning(), std::thread::hardware_concurrency() > 1);
        preloader->PreloadTextures("g", {dir.file("missing.png")});
        preloader->ScheduleLoading();
    }
    ASSERT_NE(CResourcePreloadManager::Existing(), nullptr) << "the preloader itself lives until exit";
    EXPECT_FALSE(CResourcePreloadManager::Existing()->IsThreadRunning());
}

}  // namespace
