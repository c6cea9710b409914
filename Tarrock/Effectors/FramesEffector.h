// Steps the frames of its object's animation toward (time, frame) keys: once, looped
// or back and forth.
#pragma once

#include <map>

#include "framework/Effectors/Effector.h"

class oakAnimation;

namespace Tarrock {

class CFramesEffector : public PlinthFramework::CEffector {
public:
    // The most frames one update steps: a key whose frame the animation never shows, with
    // no time between steps, must not hold the update forever.
    static const int kMaxStepsPerUpdate = 4096;

    CFramesEffector();
    ~CFramesEffector() override;

    // The object must show an animation of its own (PlinthFramework::IAnimationOwner);
    // anything else is refused with a warning.
    void AttachToGameObject(PlinthFramework::CEntity* object);
    virtual void SetMode(int mode);
    // A time that is not finite is ignored.
    virtual void SetKey(float time, int frame);
    virtual bool Play();
    void Update(float dt) override;

    int GetMode() const { return mMode; }
    bool IsPlaying() const { return mPlaying; }
    float GetStepInterval() const { return mStepInterval; }
    int GetFrameStep() const { return mFrameStep; }

    // The animation of the object it is attached to, read afresh: the object may have
    // replaced (and freed) the one it showed before.
    oakAnimation* Animation() const;

private:
    void SetIntervalTo(std::map<float, int>::iterator from, std::map<float, int>::iterator to);

    std::map<float, int> mKeys;
    std::map<float, int>::iterator mCurrent;
    int mMode = 0;
    float mClock = -1.0f;
    bool mRestartPending = false;
    float mStepInterval = 0.0f;
    int mDirection = 1;
    int mFrameStep = 0;
    bool mPlaying = false;
};

// The script function "CreateFramesEffector": the entity manager owns the new effector.
CFramesEffector* CreateFramesEffector();

}  // namespace Tarrock
