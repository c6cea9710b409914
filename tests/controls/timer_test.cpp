// Timers and their actions, driven by the frame times a test hands them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Timer/Timer.h"

using Tarrock::Timer;

namespace {

// The calls in one Update each, for a timer advanced `frames` times by `dt`.
std::vector<int> CallsPerUpdate(Timer& timer, int& calls, int frames, float dt) {
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) {
        int before = calls;
        timer.Update(dt);
        out.push_back(calls - before);
    }
    return out;
}

TEST(TimerTest, DelayedRepeatedAndUnlimitedCallsRunOnTheirFrames) {
    struct Case {
        const char* what;
        float delay;
        bool repeat;
        float interval;
        float duration;
        float dt;
        std::vector<int> calls;
        size_t actionsAfter;
    } cases[] = {
        // Delay 2 s: the update that ends the delay only counts, the next calls, the one after erases.
        {"single call after a delay", 2.0f, false, 0.0f, -1.0f, 1.0f, {0, 0, 1, 0, 0}, 0},
        {"single call at once", 0.0f, false, 0.0f, -1.0f, 0.1f, {1, 0, 0}, 0},
        {"unlimited", 0.0f, false, 0.0f, Tarrock::IAction::kUnlimited, 0.1f, {1, 1, 1, 1, 1}, 1},
        // Interval 0: a call in every other update.
        {"repeat without interval", 0.0f, true, 0.0f, -1.0f, 0.1f, {1, 0, 1, 0, 1, 0}, 1},
        // Interval 0.5 at 0.25 s frames: a call, the end, two frames of interval, the reset, a call.
        {"repeat after an interval", 0.0f, true, 0.5f, -1.0f, 0.25f, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        Timer timer;
        int calls = 0;
        timer.Add([&calls]() { ++calls; }, c.delay, "text", c.repeat, c.interval, c.duration, false);
        EXPECT_EQ(CallsPerUpdate(timer, calls, static_cast<int>(c.calls.size()), c.dt), c.calls) << c.what;
        EXPECT_EQ(timer.GetActionCount(), c.actionsAfter) << c.what;
    }
}

TEST(TimerTest, TimeDependentActionsGetTheFrameTimeForTheirTime) {
    Timer timer;
    std::vector<float> times;
    timer.Add([&times](float dt) { times.push_back(dt); }, 0.5f, 0.0f, "", false, 0.0f, -1.0f, false);
    for (int i = 0; i < 6; ++i) timer.Update(0.25f);
    // Time 0.5 and duration 0.5: three steps while both are not below zero, then the end.
    EXPECT_EQ(times, (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(timer.GetActionCount(), 0u);
}

TEST(TimerTest, PausingIsTheOwnersBusiness) {
    Timer timer;
    int calls = 0;
    timer.Add([&calls]() { ++calls; }, 0.0f, "", false, 0.0f, Tarrock::IAction::kUnlimited, false);
    timer.SetPaused(true);
    EXPECT_TRUE(timer.IsPaused());
    // An owner that honours the flag skips the update.
    if (!timer.IsPaused()) timer.Update(0.1f);
    EXPECT_EQ(calls, 0);
    // The timer itself does not look at it.
    timer.Update(0.1f);
    EXPECT_EQ(calls, 1);
    timer.SetPaused(false);
    EXPECT_FALSE(timer.IsPaused());
}

TEST(TimerTest, ClearFromInsideAnActionEndsTheOthersAfterThisPass) {
    Timer timer;
    std::vector<std::string> log;
    timer.Add([&]() { log.push_back("a"); }, 0.0f, "", false, 0.0f, Tarrock::IAction::kUnlimited, false);
    timer.Add(
        [&]() {
            log.push_back("clear");
            timer.Clear();
        },
        0.0f, "", false, 0.0f, Tarrock::IAction::kUnlimited, false);
    timer.Add([&]() { log.push_back("c"); }, 0.0f, "", false, 0.0f, Tarrock::IAction::kUnlimited, false);
    timer.Add([&]() { log.push_back("late"); }, 1.0f, "", false, 0.0f, -1.0f, false);

    timer.Update(0.1f);
    // The actions already in this pass's copy still get their turn.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "clear", "c"}));
    EXPECT_EQ(timer.GetActionCount(), 0u);
    log.clear();
    for (int i = 0; i < 20; ++i) timer.Update(0.1f);
    EXPECT_TRUE(log.empty()) << "cleared actions never run again, the delayed one not at all";
}

TEST(TimerTest, ActionsEndingInOnePassLeaveTheOthersInPlace) {
    Timer timer;
    std::vector<std::string> log;
    // Single calls end between long-running ones, each erasing its own entry while the
    // others stay where they are.
    for (int i = 0; i < 6; ++i) {
        std::string name = std::to_string(i);
        float duration = i % 2 ? Tarrock::IAction::kUnlimited : -1.0f;
        timer.Add([&log, name]() { log.push_back(name); }, 0.0f, "", false, 0.0f, duration, false);
    }
    timer.Update(0.1f);
    timer.Update(0.1f);
    EXPECT_EQ(timer.GetActionCount(), 3u);
    log.clear();
    // An action added from inside a pass waits for the next one.
    timer.Add(
        [&]() {
            log.push_back("adder");
            timer.Add([&log]() { log.push_back("added"); }, 0.0f, "", false, 0.0f, -1.0f, false);
        },
        0.0f, "", false, 0.0f, -1.0f, false);
    timer.Update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"1", "3", "5", "adder"}));
    log.clear();
    timer.Update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"1", "3", "5", "added"}));
}

TEST(TimerTest, AnActionKeptElsewhereOutlivesItsTimerWithoutTouchingIt) {
    Timer::ActionPtr kept;
    int calls = 0;
    {
        Timer timer;
        kept = timer.Add([&calls]() { ++calls; }, 0.0f, "", false, 0.0f, -1.0f, false);
    }
    // The timer's end took the completion away: finishing again reaches nothing.
    kept->Update(0.1f);
    kept->Update(0.1f);
    kept->Finish();
    EXPECT_EQ(calls, 1);
}

TEST(TimerTest, ScriptClearDropsPendingDelayedCalls) {
    Timer timer;
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    scripts->RunString("delayedCalls = 0 function DelayedCall() delayedCalls = delayedCalls + 1 end");
    timer.Add(Tarrock::BindScriptCall(&Tarrock::CScriptManager::CallFunction, scripts, "DelayedCall"), 1.0f, "",
              false, 0.0f, -1.0f, false);
    scripts->SetGlobal("testTimer", &timer);
    scripts->RunString("testTimer:Clear()");
    for (int i = 0; i < 5; ++i) timer.Update(1.0f);
    lua_State* L = scripts->GetState();
    lua_getglobal(L, "delayedCalls");
    EXPECT_EQ(lua_tointeger(L, -1), 0);
    lua_pop(L, 1);
    EXPECT_EQ(timer.GetActionCount(), 0u);
    scripts->RunString("testTimer = nil");
}

TEST(TimerTest, AScriptKeepingAnEndedTimerGetsAnError) {
    Tarrock::CScriptManager* scripts = Tarrock::CScriptManager::Instance();
    {
        Timer timer;
        scripts->SetGlobal("oldTimer", &timer);
        scripts->RunString("oldTimer:Clear()");
    }
    scripts->RunString("ok, err = pcall(function() oldTimer:Clear() end) timerResult = tostring(ok) .. ' ' .. err");
    lua_State* L = scripts->GetState();
    lua_getglobal(L, "timerResult");
    std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    EXPECT_EQ(result.compare(0, 6, "false "), 0) << result;
    EXPECT_NE(result.find("attempt to use a destroyed Timer"), std::string::npos) << result;
    scripts->RunString("oldTimer = nil");
}

}  // namespace
