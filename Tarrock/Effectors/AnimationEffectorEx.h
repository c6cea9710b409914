// The engine's key-frame effectors: a start delay and a window of the effector clock in
// which the target is visible; and the effector that scripts create, which hands itself
// to the entity manager and attaches by entity name.
#pragma once

#include <string>

#include "framework/Effectors/AnimationEffector.h"

namespace Tarrock {

class CAnimationEffectorEx : public PlinthFramework::CAnimationEffector {
public:
    CAnimationEffectorEx() = default;
    ~CAnimationEffectorEx() override;

    void SetLifeTime(float from, float to);
    void PlayAt(float delay);
    void SetToStart() override;
    void SetToFinish() override;
    void Update(float dt) override;
    void UpdateLifeTimeVisibility();

    bool IsDelayed() const { return mDelayed; }
    bool IsLifeTimeSet() const { return mLifeTimeSet; }
    float GetDelayLeft() const { return mDelayLeft; }
    float GetLifeFrom() const { return mLifeFrom; }
    float GetLifeTo() const { return mLifeTo; }

    // Raised while a composition element updates or rewinds its own effector: the
    // life-time window then goes through the element's own visibility.
    static bool& InComposition();

private:
    bool mDelayed = false;
    bool mLifeTimeSet = false;
    float mDelayLeft = 0.0f;
    float mLifeFrom = 0.0f;
    float mLifeTo = 0.0f;
};

class CAutoRegisterAnimationEffector : public CAnimationEffectorEx {
public:
    CAutoRegisterAnimationEffector();
    ~CAutoRegisterAnimationEffector() override;

    using CEntity::AttachTo;
    // The first entity of the update list with that full name; none: a warning, and the
    // effector stays where it is.
    void AttachTo(const std::string& name);
};

// The script function "CreateAnimationEffector": the entity manager owns the new effector.
CAutoRegisterAnimationEffector* CreateAnimationEffector();

}  // namespace Tarrock
