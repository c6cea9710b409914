/*
 * Steps the frames of the parent's animation toward keys that map a time to a frame, kept ordered
 * by time in a map. Play picks the starting end from bit 0 of the mode and sets the first
 * interval. Update then spends its clock in steps of mStepInterval, moving the frame by
 * mFrameStep. On reaching a key's frame it moves mCurrent to the neighbouring key, or, at an end
 * key, lets the mode choose between a restart, a turn or a stop.
 */
#include "Tarrock/Effectors/FramesEffector.h"

#include <cmath>

#include "framework/Engine/Engine.h"
#include "framework/Entity/AnimationOwner.h"
#include "framework/Entity/EntityManager.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/log/GameLog.h"

namespace Tarrock {

// end() stands for no current key until Play sets one.
CFramesEffector::CFramesEffector() : mCurrent(mKeys.end()) {}

CFramesEffector::~CFramesEffector() = default;

oakAnimation* CFramesEffector::Animation() const {
    PlinthFramework::IAnimationOwner* owner = dynamic_cast<PlinthFramework::IAnimationOwner*>(GetParent());
    return owner ? owner->GetShownAnimation() : nullptr;
}

void CFramesEffector::AttachToGameObject(PlinthFramework::CEntity* object) {
    if (!dynamic_cast<PlinthFramework::IAnimationOwner*>(object)) {
        CGameLog::Instance()->Warning("A frames effector needs an object with an animation");
        return;
    }
    AttachTo(object);
    // AttachTo may leave the effector where it was; the frame is reset only once it really belongs
    // to the object.
    if (GetParent() != object) return;
    if (oakAnimation* anim = Animation()) {
        anim->Stop();
        anim->SetFrame((mMode & 1) ? anim->GetFrames() - 1 : 0);
    }
}

void CFramesEffector::SetMode(int mode) {
    mMode = mode;
    mDirection = (mode & 1) ? -1 : 1;
    if (oakAnimation* anim = Animation()) anim->SetFrame((mode & 1) ? anim->GetFrames() - 1 : 0);
}

// A second key at the same time replaces the frame; inserting into the map while playing leaves
// mCurrent valid.
void CFramesEffector::SetKey(float time, int frame) {
    // A time that is not a number would break the order of the keys.
    if (std::isfinite(time)) mKeys[time] = frame;
}

bool CFramesEffector::Play() {
    // A running effector is not restarted.
    if (mPlaying) return true;
    oakAnimation* anim = Animation();
    if (mKeys.empty() || !GetParent() || !anim) return false;
    if (mMode & 1) {
        mDirection = -1;
        mCurrent = std::prev(mKeys.end());
        anim->SetFrame(anim->GetFrames() - 1);
    } else {
        mDirection = 1;
        mCurrent = mKeys.begin();
        anim->SetFrame(0);
    }
    // Worked in long long so subtracting two ints cannot overflow. Example: key (1.0, 10) from
    // frame 0 gives delta 10, an interval of 0.1 and a step of +1, so frame 10 shows after one
    // second.
    const long long delta = static_cast<long long>(mCurrent->second) - anim->GetFrame();
    if (delta == 0) {
        mFrameStep = 0;
        // The start frame already is the key's: a wait with no stepping, as long as the gap to the
        // previous key when running backward, or as the key's own time otherwise.
        if ((mMode & 1) && mKeys.size() >= 2) mStepInterval = mCurrent->first - std::prev(mCurrent)->first;
        else mStepInterval = mCurrent->first;
    } else {
        mStepInterval = std::fabs(mCurrent->first / static_cast<float>(delta));
        mFrameStep = delta > 0 ? 1 : -1;
    }
    // -1 marks a fresh start: the first update sets the clock to 0 without adding its dt.
    mClock = -1.0f;
    mPlaying = true;
    Go();
    return true;
}

// Example: from (1.0, 10) to (2.0, 5) gives an interval of 0.2 and a step of -1; running backward
// the time difference is negative, hence the absolute values.
void CFramesEffector::SetIntervalTo(std::map<float, int>::iterator from, std::map<float, int>::iterator to) {
    const long long dFrame = static_cast<long long>(to->second) - from->second;
    const float dTime = to->first - from->first;
    if (dFrame != 0) {
        mStepInterval = std::fabs(dTime / static_cast<float>(dFrame));
        mFrameStep = dFrame > 0 ? 1 : -1;
    } else {
        mStepInterval = std::fabs(dTime);
        mFrameStep = 0;
    }
}

void CFramesEffector::Update(float dt) {
    if (!mPlaying) return;
    oakAnimation* anim = Animation();
    if (!anim) return;
    // The restart runs one update after the end key, with mPlaying cleared so Play does not return
    // early; if Play fails the effector stays stopped.
    if (mRestartPending) {
        mRestartPending = false;
        mPlaying = false;
        if (!Play()) return;
    }
    mClock = mClock == -1.0f ? 0.0f : mClock + dt;
    int steps = 0;
    while (mStepInterval <= mClock && mCurrent != mKeys.end()) {
        if (++steps > kMaxStepsPerUpdate) {
            // What is left of the time could not be spent on frames; it is dropped.
            mClock = 0.0f;
            break;
        }
        mClock -= mStepInterval;
        anim->SetFrame(anim->GetFrame() + mFrameStep);
        // Not yet on the target key's frame: keep stepping.
        if (anim->GetFrame() != mCurrent->second) continue;

        const bool last = std::next(mCurrent) == mKeys.end();
        const bool first = mCurrent == mKeys.begin();
        // Going forward at the last key, mode 4 restarts, modes 8, 12 and 13 turn back and any
        // other mode stops; going backward at the first key, the same holds for mode 5 and modes
        // 9, 12 and 13.
        if (mDirection > 0 && last) {
            if (mMode == 4) {
                mRestartPending = true;
                break;
            }
            if (mMode == 8 || mMode == 12 || mMode == 13) mDirection = -mDirection;
            else {
                Stop();
                break;
            }
        } else if (mDirection < 0 && first) {
            if (mMode == 5) {
                mRestartPending = true;
                break;
            }
            if (mMode == 9 || mMode == 12 || mMode == 13) mDirection = -mDirection;
            else {
                Stop();
                break;
            }
        }
        // A single key has no neighbour to move toward.
        if (mKeys.size() < 2) {
            Stop();
            break;
        }
        auto from = mCurrent;
        mCurrent = mDirection >= 1 ? std::next(mCurrent) : std::prev(mCurrent);
        SetIntervalTo(from, mCurrent);
    }
}

// Without an engine or entity manager the effector is returned unregistered.
CFramesEffector* CreateFramesEffector() {
    CFramesEffector* e = new CFramesEffector();
    PlinthFramework::CEngine* engine = GetEngine();
    if (engine && engine->mEntityManager) engine->mEntityManager->AddEntity(e);
    return e;
}

}  // namespace Tarrock
