// Timed callbacks: a function called after a start delay, for a duration, and again
// after an interval when it repeats. Each owner keeps its own timer and advances it
// from its own update.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <list>
#include <string>

#include "platform/utils/ScriptObject.h"

namespace Tarrock {

class IAction {
public:
    typedef boost::function<void()> Completion;

    // A duration of kUnlimited runs the action until it is cleared.
    static constexpr float kUnlimited = -8.0f;

    IAction(float startDelay, bool repeat, float interval, float duration, const std::string& name);
    virtual ~IAction() = default;

    IAction(const IAction&) = delete;
    IAction& operator=(const IAction&) = delete;

    virtual void Update(float dt);
    // True while the action runs.
    virtual bool Step(float dt);
    virtual void Reset();

    // Ends the action: its completion runs once. The action may be gone when this returns.
    void Finish();

    void SetCompletion(Completion completion) { mCompletion = std::move(completion); }

    float GetStartDelay() const { return mStartDelay; }
    void SetStartDelay(float delay) { mStartDelay = delay; }
    bool GetRepeat() const { return mRepeat; }
    void SetRepeat(bool repeat) { mRepeat = repeat; }
    float GetInterval() const { return mInterval; }
    void SetInterval(float interval) { mInterval = mIntervalRemaining = interval; }
    float GetDuration() const { return mDuration; }
    void SetDuration(float duration) { mDuration = duration; }
    const std::string& GetName() const { return mName; }

protected:
    Completion mCompletion;
    float mStartDelay;
    bool mRepeat;
    float mIntervalRemaining;
    float mInterval;
    float mDuration;
    std::string mName;
};

// Calls a function with no arguments on every running step.
class Action : public IAction {
public:
    typedef boost::function<void()> Function;

    Action(Function fn, float startDelay, bool repeat, float interval, float duration, const std::string& name);
    bool Step(float dt) override;

private:
    Function mFunction;
};

// Calls a function with the frame time while both its duration and its time last.
class TimeDependentAction : public IAction {
public:
    typedef boost::function<void(float)> Function;

    TimeDependentAction(Function fn, float time, float startDelay, bool repeat, float interval, float duration,
                        const std::string& name);
    bool Step(float dt) override;
    void Reset() override;

private:
    Function mFunction;
    float mTimeRemaining;
    float mTime;
};

// Scripts hold timers (through their owners) by handle.
class Timer : public CScriptObject {
public:
    typedef boost::shared_ptr<IAction> ActionPtr;

    Timer() = default;
    virtual ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // A duration of -1 makes a single call. The text and the flag are not used.
    ActionPtr Add(boost::function<void()> fn, float startDelay, const std::string& text, bool repeat, float interval,
                  float duration, bool flag);
    // A duration of -1 runs for the whole time.
    ActionPtr Add(boost::function<void(float)> fn, float time, float startDelay, const std::string& text, bool repeat,
                  float interval, float duration, bool flag);

    // Every action present when the pass begins is advanced once, whatever the
    // actions' functions add or clear meanwhile.
    void Update(float dt);
    // Ends every action without calling its function.
    void Clear();

    bool IsPaused() const { return mPaused; }
    void SetPaused(bool paused) { mPaused = paused; }
    size_t GetActionCount() const { return mActions.size(); }

private:
    ActionPtr Append(IAction* action);

    // A list: erasing one entry leaves every other entry's position valid, so an
    // action's completion can erase its own entry while others are pending.
    std::list<ActionPtr> mActions;
    bool mPaused = false;
};

}  // namespace Tarrock
