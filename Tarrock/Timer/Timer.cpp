/*
 * Runs timed callbacks. An IAction counts down its start delay, then calls Step on each update
 * until Step reports it has ended. It then either finishes or, when it repeats, waits out its
 * interval and starts a new cycle. Action calls a plain function on each step; TimeDependentAction
 * passes the frame time and also stops when its own time runs out. Timer owns the actions in a
 * list and gives each one a completion that erases its own entry, so an action leaves the timer
 * only by finishing, on its own or through Clear.
 */
#include "Tarrock/Timer/Timer.h"

#include <utility>
#include <vector>

namespace Tarrock {

namespace {
const char* const kActionName = "TimerAction";
}

IAction::IAction(float startDelay, bool repeat, float interval, float duration, const std::string& name)
    : mStartDelay(startDelay),
      mRepeat(repeat),
      mIntervalRemaining(interval),
      mInterval(interval),
      mDuration(duration),
      mName(name) {}

void IAction::Update(float dt) {
    // A start delay is only counted down: the update that takes it to 0 or below does no stepping,
    // so the first step comes on the next update.
    if (mStartDelay > 0.0f) {
        mStartDelay -= dt;
        return;
    }
    if (Step(dt)) return;
    if (!mRepeat) {
        Finish();
        return;
    }
    if (mIntervalRemaining > 0.0f) {
        mIntervalRemaining -= dt;
        return;
    }
    // The overshoot is not carried into the next cycle.
    mStartDelay = mIntervalRemaining;
    mIntervalRemaining = 0.0f;
    // A duration that ran out restarts at 0, so that cycle makes a single step; a
    // TimeDependentAction that ended on its time keeps whatever duration is left.
    if (mDuration < 0.0f) mDuration = 0.0f;
    Reset();
}

bool IAction::Step(float dt) {
    // kUnlimited (-8) is checked first because it is negative and the test below would otherwise
    // end the action.
    if (mDuration == kUnlimited) return true;
    if (mDuration >= 0.0f) {
        mDuration -= dt;
        return true;
    }
    return false;
}

void IAction::Reset() { mIntervalRemaining = mInterval; }

void IAction::Finish() {
    if (!mCompletion) return;
    // The completion is moved into a local before it runs. Timer's completion erases the list
    // entry, which may delete this action and its members, and the emptied mCompletion makes any
    // later Finish do nothing.
    Completion completion;
    completion.swap(mCompletion);
    completion();
}

Action::Action(Function fn, float startDelay, bool repeat, float interval, float duration, const std::string& name)
    : IAction(startDelay, repeat, interval, duration, name), mFunction(std::move(fn)) {}

bool Action::Step(float dt) {
    // The function runs only on steps the base class counts as running.
    if (!IAction::Step(dt)) return false;
    if (mFunction) mFunction();
    return true;
}

TimeDependentAction::TimeDependentAction(Function fn, float time, float startDelay, bool repeat, float interval,
                                         float duration, const std::string& name)
    : IAction(startDelay, repeat, interval, duration, name), mFunction(std::move(fn)), mTimeRemaining(time),
      mTime(time) {}

bool TimeDependentAction::Step(float dt) {
    // Both the duration (unless unlimited) and the time are tested before they are decreased, so
    // the function still runs on the step that takes them below 0. The action ends on the step
    // after that.
    if (mDuration != kUnlimited) {
        if (mDuration < 0.0f) return false;
        mDuration -= dt;
    }
    if (mTimeRemaining < 0.0f) return false;
    mTimeRemaining -= dt;
    if (mFunction) mFunction(dt);
    return true;
}

void TimeDependentAction::Reset() {
    IAction::Reset();
    mTimeRemaining = mTime;
}

Timer::~Timer() { Clear(); }

Timer::ActionPtr Timer::Append(IAction* action) {
    // The timer owns the action from here on. The completion captures this timer and the entry's
    // list iterator, which stays valid while other entries are added or erased.
    ActionPtr ptr(action);
    mActions.push_back(ptr);
    std::list<ActionPtr>::iterator position = std::prev(mActions.end());
    action->SetCompletion([this, position]() { mActions.erase(position); });
    return ptr;
}

Timer::ActionPtr Timer::Add(boost::function<void()> fn, float startDelay, const std::string&, bool repeat,
                            float interval, float duration, bool) {
    // Trace with repeat false: duration becomes 0, and the first update steps (0 >= 0, so fn runs
    // and duration drops to -dt). The second update sees Step return false and finishes, which
    // erases the action.
    if (duration == -1.0f) duration = 0.0f;
    return Append(new Action(std::move(fn), startDelay, repeat, interval, duration, kActionName));
}

Timer::ActionPtr Timer::Add(boost::function<void(float)> fn, float time, float startDelay, const std::string&,
                            bool repeat, float interval, float duration, bool) {
    // With duration -1 the duration equals the time, so both run out on the same step.
    if (duration == -1.0f) duration = time;
    return Append(new TimeDependentAction(std::move(fn), time, startDelay, repeat, interval, duration, kActionName));
}

void Timer::Update(float dt) {
    // The copy holds its own references: an action erased meanwhile lives until the pass ends.
    std::vector<ActionPtr> pass(mActions.begin(), mActions.end());
    for (const ActionPtr& action : pass) action->Update(dt);
}

void Timer::Clear() {
    // Each Finish normally erases the front entry through its completion, so the loop ends once
    // the list is empty.
    while (!mActions.empty()) {
        ActionPtr first = mActions.front();
        first->Finish();
        // An action whose completion was already taken would otherwise stay at the front for ever.
        if (!mActions.empty() && mActions.front() == first) mActions.pop_front();
    }
}

}  // namespace Tarrock
