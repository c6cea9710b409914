// Compositions: small timed animations a script assembles from pictures. Each element
// draws one picture through its own transform and animates itself with its own key-frame
// effector; a sequence is an element without a picture that owns a list of elements, runs
// a clock and ends by destroying or stopping itself and calling a script's end action.
//
// Ownership: every element has exactly one owner. A new element or sequence belongs to
// the entity manager (which neither updates nor draws it) until a sequence takes it with
// AddElement; RemoveElement hands it back. A sequence attached to an entity while no
// sequence owns it is updated and drawn by the entity manager. An element is never in the
// entity manager's render list: its sequence draws it.
#pragma once

#include <cstdint>
#include <luabind/object.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Effectors/AnimationEffectorEx.h"
#include "Tarrock/GUI/Geometry.h"
#include "Tarrock/Render/RenderClipper.h"
#include "framework/Entity/Entity.h"

namespace Tarrock {

class CCompositionSequence;

class CCompositionElement : public PlinthFramework::CEntity {
public:
    enum ERenderStatus { STATUS_STARTED = 0, STATUS_HIDDEN = 2, STATUS_TRANSPARENT = 3, STATUS_NO_PICTURE = 4, STATUS_DRAWN = 5 };

    // Takes the picture over (null: none).
    explicit CCompositionElement(CAnimation* picture);
    ~CCompositionElement() override;

    void Update(float dt) override;
    void Render() override;
    void OnChildDestroyed(PlinthFramework::CEntity* entity) override;
    void UpdateRenderRegistration() override;

    virtual void SetTransformDirty(bool dirty);
    virtual void SetVisible(bool visible);
    virtual void Rewind(float t);
    virtual void Rewind(bool toEnd);
    virtual void SetBlendColor(std::uint32_t color);

    CAnimation* GetTexture() const { return mPicture.get(); }
    CAnimationEffectorEx* GetEffector() const { return mEffector.get(); }
    CCompositionElement* GetParentElement() const;
    // Refuses a parent whose own chain of parent elements leads back to this element.
    bool SetParentElement(CCompositionElement* parent);
    void SetHotSpot(float x, float y);
    float GetHotX() const { return mHotX; }
    float GetHotY() const { return mHotY; }
    void SetFrameSynchronizationActive(bool active) { mFrameSync = active; }
    bool IsVisibleInComposition() const { return mVisibleInComposition; }
    void SetElementAlpha(float alpha) { mElementAlpha = alpha; }
    float GetElementAlpha() const { return mElementAlpha; }
    int GetRenderStatus() const { return mRenderStatus; }
    void SetRenderStatus(int status) { mRenderStatus = status; }
    CCompositionSequence* GetOwnerSequence() const { return mOwner; }
    const SMatrix2D& GetWorldMatrix() const { return mWorld; }
    // The quad as last drawn, in screen coordinates.
    const oakQuad& GetQuad() const { return mQuad; }
    int GetFrameStamp() const { return mFrameStamp; }

    void UpdateTransform();

    // Whether the entity manager should draw it itself.
    virtual bool BelongsInRenderList() const { return false; }

    // The owner's bookkeeping when ownership moves: to the entity manager (loose, held
    // and not run) and away from it.
    void HandToManager();
    void TakeFromManager();

protected:
    friend class CCompositionSequence;

    // The effector's clock set to t, its channels at their values there.
    void SeekEffector(float t);

    bool mBlendColorSet = false;
    bool mTransformDirty = true;
    std::unique_ptr<CAnimation> mPicture;
    std::unique_ptr<CAnimationEffectorEx> mEffector;
    CCompositionElement* mParentElement = nullptr;
    LifeTokenPtr mParentToken;
    CCompositionSequence* mOwner = nullptr;
    bool mInManager = false;
    float mCachedX = 0.0f, mCachedY = 0.0f, mCachedScaleX = 0.0f, mCachedScaleY = 0.0f, mCachedAngle = 0.0f;
    float mHotX = 0.0f, mHotY = 0.0f;
    int mFrameStamp = -1;
    SMatrix2D mWorld, mLocal;
    // The parent element's world matrix that mWorld was built from (identity without one).
    SMatrix2D mParentWorld;
    float mElementAlpha = 1.0f;
    oakQuad mQuad;
    bool mVisibleInComposition = true;
    std::uint32_t mBlendColor = 0xFFFFFFFFu;
    bool mFrameSync = false;
    int mRenderStatus = STATUS_STARTED;
    bool mForwarding = false;
};

class CCompositionSequence : public CCompositionElement, public CRenderClipper {
public:
    CCompositionSequence();
    ~CCompositionSequence() override;

    void Update(float dt) override;
    void Render() override;
    void OnAttached() override;
    void OnChildDestroyed(PlinthFramework::CEntity* entity) override;
    void Destroy() override;
    void SetTransformDirty(bool dirty) override;
    void SetVisible(bool visible) override;
    void Rewind(float t) override;
    void Rewind(bool toEnd) override;
    bool BelongsInRenderList() const override { return mRegistered && !mOwner; }

    // Refuses this sequence itself, an element it already holds and a sequence that holds
    // this one (directly or further out).
    bool AddElement(CCompositionElement* element);
    void RemoveElement(CCompositionElement* element);
    void RegisterParentInfo(const std::string& name, const std::string& parentName);
    CCompositionElement* GetElementByName(const std::string& name) const;
    const std::vector<CCompositionElement*>& GetElements() const { return mElements; }
    bool HasPendingParentInfo() const { return !mParentInfo.empty(); }

    void SetDuration(float d);
    float GetDuration() const { return mDuration; }
    float GetCurrentTime() const { return mClock; }
    float GetSpeed() const { return mSpeed; }
    void SetSpeed(float s);
    void SetCyclic(bool v) { mCyclic = v; }
    bool IsCyclic() const { return mCyclic; }
    void SetDestroysOnEnd(bool v) { mDestroysOnEnd = v; }
    bool IsDestroysOnEnd() const { return mDestroysOnEnd; }
    void SetConsiderParentOpacity(bool v) { mConsiderParentOpacity = v; }
    bool IsFrozen() const { return mFrozen; }

    void Play();
    void PlayWithDelay(float delay);
    void PlayFrom(float from, float stopAt);
    void PlayFrom(float from) { PlayFrom(from, -1.0f); }
    void Pause() { mFrozen = true; }
    void Resume();
    void SetEndAction(const std::string& name);
    void SetEndAction(const std::string& name, const luabind::object& object);

    void ResolveParentLinks();

private:
    void ExtendEffectorDurations();
    void ReapDestroyedElements();
    void CallEndAction();

    bool mSpeedSet = false;
    bool mClockRunning = false;
    bool mCyclic = false;
    bool mDelayed = false;
    bool mDestroysOnEnd = true;
    bool mFrozen = false;
    bool mRegistered = false;
    bool mConsiderParentOpacity = true;
    std::vector<CCompositionElement*> mElements;
    std::unordered_map<std::string, std::string> mParentInfo;
    float mDuration = 1.0f;
    float mClock = 0.0f;
    float mSpeed = 1.0f;
    float mDelayLeft = 0.0f;
    float mStopAt = -1.0f;
    std::string mEndAction;
    luabind::object mEndActionObject;
};

// The script factories; the new object belongs to the entity manager until a sequence takes it.
CCompositionElement* CreateCompositionElement(const std::string& textureName);
CCompositionSequence* CreateCompositionSequence();

}  // namespace Tarrock
