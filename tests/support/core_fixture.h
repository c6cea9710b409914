// The core for tests: alone with its program folder and log in the test's own folder,
// or with a small headless window and a fake clock for driving the window procedure,
// the frame loop and input.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "backend/os/window.h"
#include "platform/oak/oak_impl.h"
#include "support/end_core.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace testing_support {

inline std::function<bool()>& FrameHook() {
    static std::function<bool()> hook;
    return hook;
}
inline bool FrameThunk() { return FrameHook() ? FrameHook()() : true; }

// The core alone: relative names and its log live in the test's folder.
class CoreTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        ASSERT_NE(oak, nullptr);
        oak->szAppPath = dir.path();
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
    }
    void TearDown() override {
        testing_support::EndCore();
    }

    testing_support::TempDir dir;
    OAK_Impl* oak = nullptr;
};

// The core set up for a small headless window that Initiate opens.
class CoreFixture : public CoreTestBase {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        CoreTestBase::SetUp();
        ASSERT_NE(oak, nullptr);
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_DONTSUSPEND, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, kWidth);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, kHeight);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &FrameThunk);
        FrameHook() = nullptr;
    }
    void TearDown() override {
        FrameHook() = nullptr;
        CoreTestBase::TearDown();
    }
    void Initiate() { ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage(); }

    // Takes every message the window has waiting without dispatching it.
    void DrainWindow() {
        backend::os::Message m;
        while (oak->window->PeekMessage(m)) {
        }
    }

    testing_support::FakeClock clock;
};

inline backend::os::Message Msg(backend::os::MsgType type) {
    backend::os::Message m;
    m.type = type;
    return m;
}

inline backend::os::Message KeyMsg(backend::os::MsgType type, int key, int chr = 0, int mods = 0, bool repeat = false) {
    backend::os::Message m = Msg(type);
    m.key = key;
    m.chr = chr;
    m.mods = mods;
    m.repeat = repeat;
    return m;
}

inline backend::os::Message MouseMsg(backend::os::MsgType type, int x, int y, int button = 0) {
    backend::os::Message m = Msg(type);
    m.x = x;
    m.y = y;
    m.button = button;
    return m;
}

}  // namespace testing_support
