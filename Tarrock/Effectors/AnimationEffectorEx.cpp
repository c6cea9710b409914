/*
 * Runs animation effectors that can wait a delay before starting and that show their parent only
 * while the animation clock lies inside a set life time. PlayAt keeps the delay, prepares the
 * keys, puts the clock at the start (at the finish in reverse mode) and starts the effector;
 * Update counts the delay down before the base update. Each clock reset or step applies the
 * life-time visibility again. The auto-registering effector joins the running engine's entity
 * manager when made, and attaches to a parent found by name.
 */
#include "Tarrock/Effectors/AnimationEffectorEx.h"

#include "Tarrock/Composition/Composition.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"

namespace Tarrock {

CAnimationEffectorEx::~CAnimationEffectorEx() = default;

// One flag shared by every effector; it stays false unless a caller sets it through the returned
// reference.
bool& CAnimationEffectorEx::InComposition() {
    static bool flag = false;
    return flag;
}

void CAnimationEffectorEx::SetLifeTime(float from, float to) {
    mLifeTimeSet = true;
    mLifeFrom = from;
    mLifeTo = to;
    // A life time that ends past the animation lengthens it so the clock can reach that end:
    // animation time 2 with SetLifeTime(0.5, 3) becomes 3.
    if (to > GetAnimationTime()) SetAnimationTime(to);
}

void CAnimationEffectorEx::PlayAt(float delay) {
    mDelayLeft = delay;
    mDelayed = true;
    // Without a parent the delay is still kept, but nothing is prepared or started.
    if (!GetParent()) return;
    PrepareKeys();
    if (GetMode() & MODE_REVERSE) SetToFinish();
    else SetToStart();
    Go();
}

void CAnimationEffectorEx::SetToStart() {
    CAnimationEffector::SetToStart();
    UpdateLifeTimeVisibility();
}

void CAnimationEffectorEx::SetToFinish() {
    CAnimationEffector::SetToFinish();
    UpdateLifeTimeVisibility();
}

void CAnimationEffectorEx::Update(float dt) {
    if (mDelayed) {
        mDelayLeft -= dt;
        // The frame that ends the delay passes its whole dt on: with a delay of 0.5 and dt 0.3,
        // the second frame leaves -0.1 and runs the base update with 0.3.
        if (mDelayLeft > 0.0f) return;
        mDelayed = false;
    }
    CAnimationEffector::Update(dt);
    UpdateLifeTimeVisibility();
}

void CAnimationEffectorEx::UpdateLifeTimeVisibility() {
    if (!mLifeTimeSet) return;
    PlinthFramework::CEntity* target = GetParent();
    if (!target) return;
    const float clock = GetCurrentTime();
    const bool inside = mLifeFrom <= clock && clock <= mLifeTo;
    // For a composition element, visibility is set on every call; any other parent is changed only
    // when its visibility differs.
    if (InComposition()) {
        if (CCompositionElement* element = dynamic_cast<CCompositionElement*>(target)) {
            element->SetVisible(inside);
            return;
        }
    }
    if (inside && !target->IsVisible()) target->SetVisible(true);
    else if (!inside && target->IsVisible()) target->SetVisible(false);
}

CAutoRegisterAnimationEffector::CAutoRegisterAnimationEffector() {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (engine && engine->mEntityManager) {
        engine->mEntityManager->AddPending(this);
        OnRegistered();
    }
}

CAutoRegisterAnimationEffector::~CAutoRegisterAnimationEffector() = default;

void CAutoRegisterAnimationEffector::AttachTo(const std::string& name) {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    PlinthFramework::CEntity* target =
        engine && engine->mEntityManager ? engine->mEntityManager->FindByName(name) : nullptr;
    if (!target) {
        CGameLog::Instance()->Warning("Attaching to a NULL object");
        return;
    }
    CEntity::AttachTo(target);
}

CAutoRegisterAnimationEffector* CreateAnimationEffector() { return new CAutoRegisterAnimationEffector(); }

}  // namespace Tarrock
