#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/gfx/device.h"
#include "backend/os/heap.h"
#include "backend/os/kept_blocks.h"
#include "backend/os/system_info.h"
#include "backend/os/window.h"
#include "backend/video/video.h"
#include "platform/oak/oak_impl.h"
#include "support/core_fixture.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/recording_spawner.h"
#include "support/temp_dir.h"
#include "support/theora_clips.h"
#include "support/thread_state.h"

using testing_support::ReadFile;

namespace {

using testing_support::FrameHook;

class CoreTest : public testing_support::CoreFixture {
protected:
    // Runs the loop with a frame function that advances the clock by the scripted
    // work times and records each frame's delta; the loop ends when the script does.
    std::vector<float> RunFrames(const std::vector<std::uint32_t>& work) {
        std::vector<float> deltas;
        size_t i = 0;
        FrameHook() = [&]() {
            deltas.push_back(oak->Timer_GetDelta());
            if (i >= work.size()) return true;
            clock.Advance(work[i++]);
            return false;
        };
        oak->System_Start();
        return deltas;
    }
};

TEST(CoreInstance, OnlyInterfaceVersion180CreatesTheInstance) {
    EXPECT_EQ(oakCreate(0x170), nullptr);
    EXPECT_EQ(OAK_Impl::RefCount(), 0);
    OAK* a = oakCreate(OAK_VERSION);
    OAK* b = oakCreate(OAK_VERSION);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(OAK_Impl::RefCount(), 2);
    a->Release();
    EXPECT_EQ(OAK_Impl::Instance(), a) << "the first release leaves the core alive";
    b->Release();
    EXPECT_EQ(OAK_Impl::Instance(), nullptr);
    EXPECT_EQ(OAK_Impl::RefCount(), 0);
}

// A small windowed core, started; null (after a failure) when it does not start.
OAK_Impl* StartedCore(const testing_support::TempDir& dir) {
    OAK_Impl* oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
    if (!oak) return nullptr;
    oak->szAppPath = dir.path();
    oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
    oak->System_SetStateBool(OAK_WINDOWED, true);
    oak->System_SetStateBool(OAK_USESOUND, false);
    oak->System_SetStateInt(OAK_SCREENWIDTH, 64);
    oak->System_SetStateInt(OAK_SCREENHEIGHT, 48);
    oak->System_SetStateFunc(OAK_FRAMEFUNC, &testing_support::FrameThunk);
    if (oak->System_Initiate()) return oak;
    ADD_FAILURE() << oak->System_GetErrorMessage();
    oak->Release();
    return nullptr;
}

// The adapter probe that a start leaves running on a thread of its own may hold a context
// on the window's display: the core's release waits for it before the display goes.
TEST(CoreAdapterProbe, AReleaseWaitsForTheProbeItsCoreStarted) {
    testing_support::TempDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, left = false;
    std::atomic<bool> giveUp{false};
    backend::os::SetGlAdapterProbeHook([&](const std::atomic<bool>& ending) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            entered = true;
        }
        changed.notify_all();
        // The probe holds its context until its core waits for it (or the test gave up).
        while (!ending && !giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lock(mutex);
        left = true;
    });
    OAK_Impl* oak = StartedCore(dir);
    ASSERT_NE(oak, nullptr);
    // However long the probe takes to make its context, it stirs meanwhile; one that made
    // none has ended, and the process goes still.
    EXPECT_TRUE(testing_support::HoldsUnlessStill(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return entered;
        },
        [] { return std::vector<pid_t>{::getpid()}; }, 30))
        << "the probe made no context";
    oak->Release();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(left) << "the probe ended before the display went";
    }
    giveUp = true;
    backend::os::FinishGlAdapterProbe();
    backend::os::SetGlAdapterProbeHook(nullptr);
}

// Cores started and released one after the other in one process, each with its own probe.
TEST(CoreAdapterProbe, CoresStartedAndReleasedInTurnRunClean) {
    testing_support::TempDir dir;
    for (int round = 0; round < 10; ++round) {
        OAK_Impl* oak = StartedCore(dir);
        ASSERT_NE(oak, nullptr) << "round " << round;
        oak->Release();
        ASSERT_EQ(OAK_Impl::Instance(), nullptr);
    }
}

TEST_F(CoreTest, LaunchHandsTheTextToTheDesktopOpenerAsOneArgument) {
    testing_support::RecordingSpawner spawner;
    const std::string text = "https://example.org/a page?x=1;rm -rf ~";
    EXPECT_TRUE(oak->System_Launch(text.c_str()));
    spawner.succeeds = false;
    EXPECT_FALSE(oak->System_Launch("/tmp/readme.txt")) << "the opener's failure is the launch's";
    EXPECT_FALSE(oak->System_Launch(""));
    EXPECT_FALSE(oak->System_Launch(nullptr));
    const std::vector<std::vector<std::string>> expected = {{"xdg-open", text}, {"xdg-open", "/tmp/readme.txt"}};
    EXPECT_EQ(spawner.spawned, expected) << "nothing is started for an empty text";
}

TEST_F(CoreTest, StatesFollowTheirTables) {
    EXPECT_TRUE(oak->System_GetStateBool(OAK_TEXTUREFILTER));
    EXPECT_TRUE(oak->System_GetStateBool(OAK_HIDEMOUSE));
    EXPECT_EQ(oak->System_GetStateInt(OAK_POWERSTATUS), -2);
    EXPECT_EQ(oak->System_GetStateInt(OAK_SAMPLERATE), 44100);
    EXPECT_EQ(oak->System_GetStateInt(OAK_STENCILMODE), -1) << "unset until a device exists";
    EXPECT_EQ(std::u16string(oak->System_GetStateWString(OAK_TITLE)), u"OAK");

    struct FpsCase {
        int fps;
        unsigned fixed;
    } cases[] = {{60, 16}, {0, 0}, {-5, 0}, {-1, 0}, {300, 3}, {1, 1000}};
    for (const auto& c : cases) {
        oak->System_SetStateInt(OAK_FPS, c.fps);
        EXPECT_EQ(oak->System_GetStateInt(OAK_FPS), c.fps);
        EXPECT_EQ(oak->nFixedDelta, c.fixed) << "fps " << c.fps;
    }

    oak->System_SetStateString(OAK_LOGFILE, static_cast<const char*>(nullptr));
    EXPECT_EQ(oak->System_GetStateString(OAK_LOGFILE), nullptr);

    // Unknown states change nothing and read as nothing.
    oak->System_SetStateBool(static_cast<oakBoolState>(7), true);
    EXPECT_FALSE(oak->System_GetStateBool(static_cast<oakBoolState>(7)));
    oak->System_SetStateInt(static_cast<oakIntState>(99), 5);
    EXPECT_EQ(oak->System_GetStateInt(static_cast<oakIntState>(99)), 0);
    EXPECT_EQ(oak->System_GetStateFunc(OAK_GFXRESTOREFUNC), nullptr) << "not readable";
    EXPECT_EQ(oak->System_GetStateFunc(OAK_FRAMEFUNC), &testing_support::FrameThunk);
}

TEST_F(CoreTest, ParentWindowIsTakenOnlyBeforeTheWindowAndLeavesWindowedSettable) {
    int parentStandIn = 0;
    oak->System_SetStateHwnd(OAK_HWNDPARENT, &parentStandIn);
    EXPECT_EQ(oak->System_GetStateHwnd(OAK_HWNDPARENT), &parentStandIn);
    // Without a device the mode is only stored, with a parent window as without one.
    for (bool windowed : {false, true}) {
        oak->System_SetStateBool(OAK_WINDOWED, windowed);
        EXPECT_EQ(oak->System_GetStateBool(OAK_WINDOWED), windowed);
    }
    oak->System_SetStateHwnd(OAK_HWNDPARENT, nullptr);
    Initiate();
    oak->System_SetStateHwnd(OAK_HWNDPARENT, &parentStandIn);
    EXPECT_EQ(oak->System_GetStateHwnd(OAK_HWNDPARENT), nullptr) << "settable only before the window exists";
}

TEST_F(CoreTest, InitiateOpensTheWindowAndLogsTheStartUp) {
    Initiate();
    EXPECT_NE(oak->System_GetStateHwnd(OAK_HWND), nullptr);
    oak->System_SetStateInt(OAK_SCREENWIDTH, 1024);
    EXPECT_EQ(oak->System_GetStateInt(OAK_SCREENWIDTH), 320) << "ignored once the device exists";
    EXPECT_EQ(oak->System_GetStateInt(OAK_STENCILMODE), -1);
    oak->System_SetStateInt(OAK_STENCILMODE, 0);
    EXPECT_EQ(oak->System_GetStateInt(OAK_STENCILMODE), 0);
    oak->Release();
    oak = nullptr;

    std::string log = ReadFile(dir.file("app.log"));
    for (const char* line : {"OAK Started..\n", "OAK version: 1.80\n", "Date: ", "Application: OAK\n", "OS: Linux ",
                             "Memory: ", "K total, ", "Init done.\n", "\nFinishing..\n", "The End.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n--- log ---\n" << log;
    EXPECT_LT(log.find("Init done."), log.find("Finishing.."));
}

TEST_F(CoreTest, ALineRepeatedIsCountedAndTheRunsLinesStopAtTheLimit) {
    const std::string path = dir.file("app.log");
    // A failure met every frame: its line once, then a count now and then and when another
    // line comes.
    for (int i = 0; i < 25000; ++i) oak->System_Log("Can't load texture %s", "missing.png");
    oak->System_Log("another line");
    std::string log = ReadFile(path);
    EXPECT_EQ(log,
              "Can't load texture missing.png\n(the line above came 10000 more times)\n"
              "(the line above came 10000 more times)\n(the line above came 4999 more times)\nanother line\n");

    // Different lines stop at the limit, the last saying so.
    const size_t before = log.size();
    oak->_SetLogLimit(before + 1000);
    for (int i = 0; i < 1000; ++i) oak->System_Log("line %d of many", i);
    log = ReadFile(path);
    EXPECT_LT(log.size(), before + 1000 + 200);
    EXPECT_NE(log.find("line 10 of many\n"), std::string::npos);
    EXPECT_EQ(log.find("line 999 of many"), std::string::npos);
    const size_t lastLine = log.rfind('\n', log.size() - 2) + 1;
    EXPECT_EQ(log.compare(lastLine, std::string::npos,
                          "The log of this run reached its limit of " + std::to_string(before + 1000) +
                              " bytes: later lines are left out.\n"),
              0)
        << log.substr(lastLine);

    // A new log file starts with room again.
    oak->System_SetStateString(OAK_LOGFILE, path.c_str());
    oak->System_Log("a new run");
    EXPECT_EQ(ReadFile(path), "a new run\n");
}

// A full disk (here a file-size limit) ends the run's lines as their limit does: what the
// failed write left of its line is cut off, the line saying why follows when there is room
// for it, and later lines are not written, not even once there is room again.
TEST_F(CoreTest, AFailedWriteEndsTheRunsLinesWithTheLastWholeOne) {
    const std::string path = dir.file("app.log");
    const std::string why =
        "The log of this run stops here: writing to its file failed (File too large): later lines are left out.\n";
    const std::string count = "(the line above came 4 more times)\n";
    const struct {
        const char* name;
        int repeats;  // of the line before the one that fails, counted ahead of it
        size_t room;  // beyond the file as it stood before that line
        bool keepsCount;
        bool saysWhy;
    } cases[] = {
        {"no room at all", 0, 0, false, false},
        {"room for a part of the line", 0, 20, false, false},
        {"room for the line saying why", 0, 150, false, true},
        {"room for a part of the count", 4, 20, false, false},
        {"room for the count and a part of the line", 4, count.size() + 20, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oak->System_SetStateString(OAK_LOGFILE, path.c_str());
        oak->System_Log("first line");
        oak->System_Log("second line");
        for (int i = 0; i < c.repeats; ++i) oak->System_Log("second line");
        const std::string before = ReadFile(path);
        {
            testing_support::FileSizeLimit full(before.size() + c.room);
            oak->System_Log("a line longer than the room left: %s", std::string(200, 'x').c_str());
            oak->System_Log("a line after it");
        }
        const std::string log = ReadFile(path);
        EXPECT_EQ(log, before + (c.keepsCount ? count : "") + (c.saysWhy ? why : ""));
        oak->System_Log("a line once there is room again");
        EXPECT_EQ(ReadFile(path), log) << "nothing more in this run";
    }
}

TEST_F(CoreTest, StartNeedsAWindowAndAFrameFunction) {
    EXPECT_FALSE(oak->System_Start());
    EXPECT_STREQ(oak->System_GetErrorMessage(), "System_Start: System_Initiate wasn't called");
    Initiate();
    oak->System_SetStateFunc(OAK_FRAMEFUNC, nullptr);
    EXPECT_FALSE(oak->System_Start());
    EXPECT_STREQ(oak->System_GetErrorMessage(), "System_Start: No frame function defined");
    EXPECT_NE(ReadFile(dir.file("app.log")).find("System_Start: No frame function defined"), std::string::npos);
}

TEST_F(CoreTest, FrameDeltaIsClampedAboveTwoTenthsOfASecond) {
    Initiate();
    struct Case {
        int fps;
        std::uint32_t work;
        float delta;
    } cases[] = {
        {0, 250, 0.01f}, {0, 200, 0.2f}, {0, 201, 0.01f}, {0, 37, 0.037f}, {50, 250, 0.02f}, {50, 120, 0.12f},
    };
    for (const auto& c : cases) {
        oak->System_SetStateInt(OAK_FPS, c.fps);
        std::vector<float> d = RunFrames({c.work});
        ASSERT_EQ(d.size(), 2u);
        EXPECT_FLOAT_EQ(d[1], c.delta) << "fps " << c.fps << " work " << c.work;
    }
}

TEST_F(CoreTest, UnlimitedLoopRunsAtMostOnceAMillisecond) {
    Initiate();
    oak->System_SetStateInt(OAK_FPS, 0);
    std::vector<float> d = RunFrames({0, 0, 0, 0, 0});
    ASSERT_EQ(d.size(), 6u);
    for (size_t i = 1; i < d.size(); ++i) EXPECT_GE(d[i], 0.001f);
    EXPECT_EQ(clock.sleeps, 0) << "the unthrottled loop never sleeps";
}

// A block kept for the next load (a picture's pixels given back after their upload, say)
// outlasts the frame while loads keep coming, one a frame or further apart: the next load
// takes it. Once they have stopped for a while, the frame's end gives it back, so nothing
// of theirs stays resident.
TEST_F(CoreTest, BlocksKeptForLoadsStayWhileLoadsGoOnAndGoBackOnceTheyStop) {
    Initiate();
    constexpr int kLoadFrames = 5;
    constexpr std::uint32_t kFrameMs = 100;
    struct Frame {
        std::uint32_t at;
        std::size_t kept;  // as the frame begins
    };
    std::vector<Frame> frames;
    std::uint32_t lastLoad = 0;
    FrameHook() = [&]() {
        frames.push_back({clock.now, backend::os::KeptBlockBytes()});
        if (frames.size() <= kLoadFrames) {
            backend::os::GiveBackBlock(backend::os::TakeBlock(backend::os::kLargeBlockBytes));
            lastLoad = clock.now;
        }
        clock.Advance(kFrameMs);
        return (frames.size() > kLoadFrames && frames.back().kept == 0) || frames.size() > 100;
    };
    oak->System_Start();
    ASSERT_GT(frames.size(), std::size_t(kLoadFrames) + 1);
    for (std::size_t i = 1; i + 1 < frames.size(); ++i)
        EXPECT_EQ(frames[i].kept, backend::os::kLargeBlockBytes) << "frame " << i << " at " << frames[i].at;
    // Given back by the end of the first frame that ends 2 s after the last load's frame.
    EXPECT_EQ(frames.back().kept, 0u);
    EXPECT_GE(frames.back().at - lastLoad, backend::os::kKeptBlocksQuietMs);
    EXPECT_LE(frames.back().at - lastLoad, backend::os::kKeptBlocksQuietMs + 2 * kFrameMs);
}

// A game put aside (its window inactive, the loop waiting) while its loads ran gives back
// what they kept all the same, without a frame.
TEST_F(CoreTest, BlocksKeptForLoadsGoBackWhileTheGameIsPutAside) {
    oak->System_SetStateBool(OAK_DONTSUSPEND, false);
    Initiate();
    // The clock the loop sleeps on brings the window back 3 s after it was put aside.
    struct WakingClock : backend::os::TimeSource {
        testing_support::FakeClock* base = nullptr;
        backend::os::Window* window = nullptr;
        std::uint32_t wakeAt = 0;
        std::uint32_t NowMs() override { return base->NowMs(); }
        void SleepMs(std::uint32_t ms) override {
            base->SleepMs(ms);
            if (wakeAt && base->now >= wakeAt) {
                wakeAt = 0;
                backend::os::Message m = testing_support::Msg(backend::os::MsgType::Activate);
                m.active = true;
                window->PostMessage(m);
            }
        }
    } waking;
    waking.base = &clock;
    waking.window = oak->window.get();
    backend::os::SetTimeSource(&waking);
    std::vector<std::size_t> kept;
    FrameHook() = [&]() {
        kept.push_back(backend::os::KeptBlockBytes());
        if (kept.size() == 1) {
            backend::os::GiveBackBlock(backend::os::TakeBlock(backend::os::kLargeBlockBytes));
            oak->_FocusChange(false);
            waking.wakeAt = clock.now + 3000;
        }
        clock.Advance(20);
        return kept.size() == 2;
    };
    oak->System_Start();
    backend::os::SetTimeSource(&clock);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_GE(clock.sleeps, 2000) << "the loop waited while the game was put aside";
    EXPECT_EQ(kept[1], 0u);
}

// The frames a destroyed clip leaves for the next clip last no longer than the frame it
// was destroyed in: a game whose intro has played and gone holds none of its pictures.
TEST_F(CoreTest, FramesOfDestroyedClipsGoBackAtTheEndOfTheFrame) {
    Initiate();
    testing_support::TempDir dir;
    testing_support::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 2;
    spec.colour = [](int, int, int) { return testing_support::Rgb{200, 100, 50}; };
    const std::string path = dir.file("intro.ogv");
    ASSERT_TRUE(testing_support::WriteTheoraClip(path, spec));
    backend::video::VideoManager videos(1);
    ASSERT_EQ(backend::video::VideoManager::Current(), &videos);
    std::vector<std::size_t> spare;
    FrameHook() = [&]() {
        spare.push_back(videos.SparePixelBytes());
        if (spare.size() == 1) {
            backend::video::VideoClip* clip =
                videos.CreateClip(std::make_unique<backend::video::MemoryDataSource>(path));
            clip->Play();
            while (clip->WaitForFrame(10000)) {
                clip->AdvanceToNextFrame();
                clip->PopFrame();
            }
            videos.DestroyClip(clip);
            // Kept for a clip that follows in this frame.
            spare.push_back(videos.SparePixelBytes());
        }
        clock.Advance(20);
        return spare.size() == 3;
    };
    oak->System_Start();
    ASSERT_EQ(spare.size(), 3u);
    EXPECT_EQ(spare[0], 0u);
    EXPECT_GE(spare[1], 64u * 48u * 4u);
    EXPECT_EQ(spare[2], 0u);
}

TEST_F(CoreTest, FixedFrameTimeGatesFramesAndSleepsWhenFarAway) {
    Initiate();
    oak->System_SetStateInt(OAK_FPS, 50);  // 20 ms
    std::vector<float> deltas;
    int sleepsAtFirstFrame = -1;
    FrameHook() = [&]() {
        deltas.push_back(oak->Timer_GetDelta());
        if (sleepsAtFirstFrame < 0) sleepsAtFirstFrame = clock.sleeps;
        if (deltas.size() == 4) return true;
        clock.Advance(2);
        return false;
    };
    oak->System_Start();
    ASSERT_EQ(deltas.size(), 4u);
    for (size_t i = 1; i < deltas.size(); ++i) EXPECT_FLOAT_EQ(deltas[i], 0.020f);
    // After 2 ms of work a frame sleeps while more than 3 ms remain (raw 2..16), then spins.
    EXPECT_EQ(clock.sleeps - sleepsAtFirstFrame, 3 * 15);
}

TEST_F(CoreTest, FramesPerSecondAreMeasuredEveryHalfSecond) {
    Initiate();
    std::vector<float> fps;
    int frames = 0;
    FrameHook() = [&]() {
        fps.push_back(oak->Timer_GetFPS());
        clock.Advance(10);
        return ++frames == 60;
    };
    oak->System_Start();
    // The first frame comes 1 ms after start-up, each next one 10 ms later: frame 51 is the
    // first at 500 ms or more (501 ms), and it closes the period with 51 frames counted.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(fps[i], 0.0f) << i;
    EXPECT_NEAR(fps[50], 51 * 1000.0f / 501.0f, 0.01f);
    EXPECT_NEAR(fps[59], 51 * 1000.0f / 501.0f, 0.01f) << "kept until the next period closes";
    EXPECT_NEAR(oak->Timer_GetTime(), 0.001f + 59 * 0.010f, 1e-4f);
}

TEST_F(CoreTest, QuitEndsEveryNestedLoop) {
    Initiate();
    int outer = 0, inner = 0, depth = 0;
    FrameHook() = [&]() {
        if (depth == 0) {
            ++outer;
            depth = 1;
            oak->System_Start();
            depth = 0;
            return false;
        }
        if (++inner == 2) {
            backend::os::Message close;
            close.type = backend::os::MsgType::SysCommandClose;
            oak->window->PostMessage(close);
        }
        return inner > 10;
    };
    EXPECT_TRUE(oak->System_Start());
    EXPECT_EQ(inner, 2) << "the close ended the nested loop";
    EXPECT_EQ(outer, 1) << "and the outer one, without another frame";
    EXPECT_FALSE(oak->System_IsActive());
}

TEST_F(CoreTest, NestedLoopReturnsToTheOuterOneWhenItsFrameFunctionSaysSo) {
    Initiate();
    int outer = 0, inner = 0, depth = 0;
    bool activeAfterNested = false;
    FrameHook() = [&]() {
        if (depth == 1) return ++inner == 3;
        ++outer;
        if (outer == 1) {
            depth = 1;
            oak->System_Start();
            depth = 0;
            activeAfterNested = oak->System_IsActive();
        }
        return outer == 3;
    };
    oak->System_Start();
    EXPECT_EQ(inner, 3);
    EXPECT_EQ(outer, 3);
    EXPECT_TRUE(activeAfterNested);
    EXPECT_FALSE(oak->System_IsActive());
}

TEST_F(CoreTest, ExitCallbackKeepsTheWindowOnClose) {
    Initiate();
    static int asked = 0;
    static bool allow = false;
    asked = 0;
    allow = false;
    oak->System_SetStateFunc(OAK_EXITFUNC, []() {
        ++asked;
        return allow;
    });
    int frames = 0;
    FrameHook() = [&]() {
        ++frames;
        if (frames == 1 || frames == 3) {
            backend::os::Message close;
            close.type = backend::os::MsgType::SysCommandClose;
            oak->window->PostMessage(close);
            if (frames == 3) allow = true;
        }
        return frames == 20;
    };
    oak->System_Start();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(frames, 3) << "the second close was allowed and ended the loop";
}

TEST_F(CoreTest, AltF4AsksTheExitCallbackTwice) {
    Initiate();
    static int asked = 0;
    asked = 0;
    oak->System_SetStateFunc(OAK_EXITFUNC, []() {
        ++asked;
        return true;
    });
    FrameHook() = [&]() {
        backend::os::Message f4;
        f4.type = backend::os::MsgType::SysKeyDown;
        f4.key = 0x73;
        oak->window->PostMessage(f4);
        return false;
    };
    oak->System_Start();
    EXPECT_EQ(asked, 2);
}

TEST(FrameLimiter, SmoothsTheWorkTime) {
    oakFrameLimiter steady;
    for (int i = 0; i < 200; ++i) steady.NextDelay(20, 0);
    EXPECT_NEAR(steady.Smoothed(), 20.0f, 0.01f);

    oakFrameLimiter first;
    first.NextDelay(20, 0);
    EXPECT_FLOAT_EQ(first.Smoothed(), 1.0f) << "rate 0.05 from 0";

    // Past 15 ms a frame well above the mean moves it at rate 0.4.
    oakFrameLimiter spike;
    for (int i = 0; i < 200; ++i) spike.NextDelay(20, 0);
    float m = spike.Smoothed();
    spike.NextDelay(40, 0);
    EXPECT_NEAR(spike.Smoothed(), m + 0.4f * (40.0f - m), 1e-4f);

    // Just below the mean it barely moves (rate 0.001).
    oakFrameLimiter slow;
    for (int i = 0; i < 200; ++i) slow.NextDelay(20, 0);
    m = slow.Smoothed();
    slow.NextDelay(18, 0);
    EXPECT_NEAR(slow.Smoothed(), m + 0.001f * (18.0f - m), 1e-4f);
}

TEST(FrameLimiter, DelayIsTheStretchedMeanBeyondTheFixedTime) {
    struct Case {
        unsigned work, fixed, delay;
    } cases[] = {
        // The mean approaches the work time from below and is truncated: 20 -> 19;
        // 1000 mod 19 = 12, 19 / 0.988 = 19.2 -> 19; then less the fixed time.
        {20, 0, 19},
        {20, 16, 3},
        {20, 25, 0},
        // 29: 1000 mod 29 = 14, 29 / 0.986 = 29.4 -> 29.
        {30, 0, 29},
        // 299: 1000 mod 299 = 103, 299 / 0.897 = 333.3 -> 333.
        {300, 0, 333},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        oakFrameLimiter l;
        unsigned d = 0;
        for (int i = 0; i < 2000; ++i) d = l.NextDelay(c.work, c.fixed);
        EXPECT_EQ(d, c.delay) << c.work << "/" << c.fixed;
    }
}

TEST_F(CoreTest, ClearPaintsTheWholeBackBuffer) {
    Initiate();
    ASSERT_TRUE(oak->Gfx_BeginScene());
    EXPECT_FALSE(oak->Gfx_BeginScene());
    EXPECT_STREQ(oak->System_GetErrorMessage(), "Gfx_BeginScene: Scene is already being rendered");
    oak->Gfx_Clear(0xFF336699);
    std::vector<std::uint32_t> px(320 * 240);
    ASSERT_TRUE(oak->pD3DDevice->ReadPixels(0, 0, 320, 240, px.data()));
    EXPECT_EQ(px.front(), 0xFF336699u);
    EXPECT_EQ(px.back(), 0xFF336699u);
    EXPECT_EQ(px[120 * 320 + 160], 0xFF336699u);
    oak->Gfx_EndScene();
    EXPECT_TRUE(oak->Gfx_BeginScene());
    oak->Gfx_EndScene();
}

}  // namespace

namespace {

std::uint32_t Le32(const std::string& bmp, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bmp[at + i]);
    return v;
}

std::uint32_t PixelAt(const std::string& bmp, size_t fileRow, size_t x) {
    const size_t stride = (Le32(bmp, 18) * 3 + 3) & ~size_t(3);
    size_t at = Le32(bmp, 10) + fileRow * stride + x * 3;
    return static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
           static_cast<unsigned char>(bmp[at + 2]) << 16;
}

}  // namespace

TEST_F(CoreTest, SnapshotSavesTheBackBufferAsABitmap) {
    oak->System_Snapshot(dir.file("early.bmp").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir.file("early.bmp"))) << "nothing without a device";

    Initiate();
    ASSERT_TRUE(oak->Gfx_BeginScene());
    oak->Gfx_Clear(0xFF336699);
    // A red band over the top ten rows tells top from bottom.
    oakQuad band;
    band.Reset();
    band.blend = BLEND_DEFAULT;
    const float corners[4][2] = {{0, 0}, {320, 0}, {320, 10}, {0, 10}};
    for (int i = 0; i < 4; ++i) {
        band.v[i].x = corners[i][0];
        band.v[i].y = corners[i][1];
        band.v[i].z = 0.5f;
        band.v[i].col = 0xFFFF0000;
    }
    oak->Gfx_RenderQuad(&band);
    oak->Gfx_EndScene();

    oak->System_Snapshot(dir.file("named.bmp").c_str());
    std::string bmp = ReadFile(dir.file("named.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 18), 320u);
    EXPECT_EQ(Le32(bmp, 22), 240u);
    EXPECT_EQ(bmp.size(), 54u + 320u * 3u * 240u);
    EXPECT_EQ(PixelAt(bmp, 0, 0), 0x336699u) << "rows are stored bottom-up";
    EXPECT_EQ(PixelAt(bmp, 239, 319), 0xFF0000u) << "the top row comes last";

    // Without a name: the next free number among the shots in the program folder.
    auto shots = [&]() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(oak->szAppPath)) {
            std::string n = e.path().filename().string();
            if (n.size() == 11 && n.rfind("shot", 0) == 0 && n.substr(7) == ".bmp") names.push_back(n);
        }
        return names;
    };
    size_t before = shots().size();
    oak->System_Snapshot();
    oak->System_Snapshot();
    char first[16], second[16];
    std::snprintf(first, sizeof(first), "shot%03zu.bmp", before);
    std::snprintf(second, sizeof(second), "shot%03zu.bmp", before + 1);
    bool madeFirst = std::filesystem::exists(oak->szAppPath + first);
    bool madeSecond = std::filesystem::exists(oak->szAppPath + second);
    std::filesystem::remove(oak->szAppPath + first);
    std::filesystem::remove(oak->szAppPath + second);
    EXPECT_TRUE(madeFirst) << first;
    EXPECT_TRUE(madeSecond) << second;
}
