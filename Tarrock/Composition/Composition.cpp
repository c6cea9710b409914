/*
 * Implements composition elements and sequences. An element turns its entity position, scale,
 * angle and hot spot into a local matrix and chains it onto its parent element's world matrix in
 * UpdateTransform; Render then colours that screen quad and draws it. Update plays the picture and
 * advances the key-frame effector, or, with frame synchronisation, derives the picture frame from
 * the effector's time. A sequence keeps the elements it owns in mElements and advances its own
 * clock; at the end it loops, or it stops or destroys itself and calls the end action. Ownership
 * moves between a sequence (AddElement, RemoveElement) and the entity manager (HandToManager,
 * TakeFromManager). Parent links given by name wait in mParentInfo until both elements are held.
 */
#include "Tarrock/Composition/Composition.h"

#include <algorithm>
#include <cmath>

#include "Tarrock/Render/RenderContext.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"

namespace Tarrock {

namespace {

// Null when the entity has no engine; every manager step below is skipped then.
EntityManager* Manager(const PlinthFramework::CEntity& e) {
    PlinthFramework::CEngine* engine = e.GetEntityEngine();
    return engine ? engine->mEntityManager : nullptr;
}

// Exact float comparison: any change at all in the parent's world matrix counts as a move.
bool SameMatrix(const SMatrix2D& m, const SMatrix2D& n) {
    return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.tx == n.tx && m.ty == n.ty;
}

// Raises the flag for the life of the guard and puts back what was there.
class InCompositionScope {
public:
    // The guard restores the saved value rather than false, so an enclosing guard's raised flag
    // survives when guards nest.
    InCompositionScope() : mWas(CAnimationEffectorEx::InComposition()) { CAnimationEffectorEx::InComposition() = true; }
    ~InCompositionScope() { CAnimationEffectorEx::InComposition() = mWas; }

private:
    bool mWas;
};

}  // namespace

// ---------------------------------------------------------------- element

CCompositionElement::CCompositionElement(CAnimation* picture)
    : mPicture(picture), mEffector(new CAnimationEffectorEx()) {
    // Blend and mask modes start at 0; UpdateTransform fills in the vertex positions and Render
    // fills in the texture coordinates and colours.
    mQuad.Reset();
    mQuad.blend = 0;
    mQuad.maskMode = 0;
    // The effector animates this element, so it is attached before any Update or Rewind reaches
    // it.
    mEffector->AttachTo(this);
}

CCompositionElement::~CCompositionElement() {
    // The effector leaves this entity's children while this entity is still whole.
    mEffector.reset();
}

CCompositionElement* CCompositionElement::GetParentElement() const {
    // The raw pointer is handed out only while the parent's life token says it is alive; after the
    // parent dies, the element behaves as if it had none.
    if (!mParentElement || !mParentToken || !mParentToken->alive) return nullptr;
    return mParentElement;
}

bool CCompositionElement::SetParentElement(CCompositionElement* parent) {
    // Walks up from the proposed parent through living parents. For example, if B's parent is A
    // and C's parent is B, then A.SetParentElement(C) walks C, B, A, meets this element and is
    // refused. A null parent clears the link and always succeeds.
    for (CCompositionElement* e = parent; e; e = e->GetParentElement())
        if (e == this) {
            CGameLog::Instance()->Warning("A composition element cannot follow itself through its parent elements: \"" +
                                          GetName() + "\"");
            return false;
        }
    mParentElement = parent;
    // The token is what lets GetParentElement notice the parent's death later.
    mParentToken = parent ? parent->GetLifeToken() : LifeTokenPtr();
    // Forces UpdateTransform to rebuild the local matrix even when position, scale and angle are
    // unchanged.
    mTransformDirty = true;
    return true;
}

void CCompositionElement::SetHotSpot(float x, float y) {
    if (mPicture) mPicture->SetHotSpot(x, y);
    // Kept locally because UpdateTransform translates by minus the hot spot, so that the element's
    // position places this point.
    mHotX = x;
    mHotY = y;
    mTransformDirty = true;
}

void CCompositionElement::SetTransformDirty(bool dirty) { mTransformDirty = dirty; }
void CCompositionElement::SetVisible(bool visible) { mVisibleInComposition = visible; }

void CCompositionElement::SetBlendColor(std::uint32_t color) {
    mBlendColor = color;
    mBlendColorSet = true;
}

void CCompositionElement::SeekEffector(float t) {
    // A jump in time starts from the keys around the new time, not from wherever the
    // channels were.
    mEffector->PrepareKeys();
    mEffector->SetCurrentTime(t);
    InCompositionScope scope;
    mEffector->SeekToCurrentTime();
}

void CCompositionElement::Rewind(float t) {
    SeekEffector(t);
    // Calls this class's Update explicitly, not a subclass override, so a zero-length step applies
    // the sought values without touching a sequence's clock; Go then restarts the effector.
    CCompositionElement::Update(0.0f);
    mEffector->Go();
}

void CCompositionElement::Rewind(bool toEnd) {
    {
        InCompositionScope scope;
        mEffector->PrepareKeys();
        if (toEnd) mEffector->SetToFinish();
        else mEffector->SetToStart();
        mEffector->UpdateLifeTimeVisibility();
    }
    if (mPicture) {
        const bool reverse = (mPicture->GetMode() & OAKANIM_REV) != 0;
        const int last = mPicture->GetFrames() - 1;
        // A reversed picture runs its frames backwards, so toEnd != reverse picks the last frame
        // for (end, forward) and (start, reversed), and frame 0 for the other two cases.
        mPicture->SetFrame(toEnd != reverse ? last : 0);
    }
    mEffector->Go();
}

// Passes the notice up to the nearest living parent element, so it reaches the top of the chain. A
// sequence's override stops the passing there, and an element with no parent hands it to the
// entity base. mForwarding blocks re-entry if the call comes back here.
void CCompositionElement::OnChildDestroyed(PlinthFramework::CEntity* entity) {
    if (mForwarding) return;
    mForwarding = true;
    if (CCompositionElement* parent = GetParentElement()) parent->OnChildDestroyed(entity);
    else CEntity::OnChildDestroyed(entity);
    mForwarding = false;
}

void CCompositionElement::UpdateRenderRegistration() {
    // An element drawn by its sequence leaves the manager's render list; only then does each
    // entity child re-run its own registration.
    if (BelongsInRenderList()) {
        CEntity::UpdateRenderRegistration();
        return;
    }
    if (mInRenderList)
        if (EntityManager* m = Manager(*this)) m->RemoveFromRenderList(this);
    for (PlinthFramework::CEntity* child : GetChildren()) child->UpdateRenderRegistration();
}

void CCompositionElement::HandToManager() {
    // The owner is cleared first, so a sequence's BelongsInRenderList below reflects being
    // unowned. An entity already held, or one without a manager, only gets mInManager set to
    // match.
    mOwner = nullptr;
    EntityManager* m = Manager(*this);
    if (!m || m->Holds(this)) {
        mInManager = m != nullptr;
        return;
    }
    // Held, not run: only an attached sequence is updated and drawn by the manager.
    SetActive(BelongsInRenderList());
    m->AddPending(this);
    mInManager = true;
}

// Called by AddElement before the owner changes, so the manager stops holding what a sequence now
// owns.
void CCompositionElement::TakeFromManager() {
    if (EntityManager* m = Manager(*this)) m->ReleaseEntity(this);
    mInManager = false;
}

// Builds mWorld and the screen quad at most once per render frame. The parent element is brought
// up to date first, so that its mWorld is current.
void CCompositionElement::UpdateTransform() {
    CRenderContext* context = CRenderContext::GetCurrent();
    if (!context) return;
    const int f = context->GetFrameNumber();
    // Already built in this render frame.
    if (mFrameStamp == f) return;
    CCompositionElement* parent = GetParentElement();
    if (parent) parent->UpdateTransform();
    // The parent may have moved in any frame since this world matrix was built (while this
    // element was left out of the drawing, say), not only in this one.
    const SMatrix2D parentWorld = parent ? parent->mWorld : SMatrix2D();
    const bool parentMoved = !SameMatrix(parentWorld, mParentWorld);
    const PlinthFramework::CEntity* entityParent = GetParent();
    const float X = GetScrXNoRotation(), Y = GetScrYNoRotation();
    float sx = GetScaleX(), sy = GetScaleY(), angle = GetAngle();
    // Scale and angle of the entity parent, as opposed to the parent element, are folded in here.
    if (entityParent) {
        sx *= entityParent->GetScrScaleX();
        sy *= entityParent->GetScrScaleY();
        angle += entityParent->GetScrAngle();
    }
    // Any changed input, or the dirty flag, rebuilds the local matrix: translate by minus the hot
    // spot, scale, rotate, then translate to the position. For example, with hot spot (10, 5),
    // scale 2, no angle and position (100, 50), picture corner (0, 0) goes to (-10, -5), then
    // (-20, -10), then (80, 40).
    if (X != mCachedX || Y != mCachedY || sx != mCachedScaleX || sy != mCachedScaleY || angle != mCachedAngle ||
        mTransformDirty) {
        mCachedX = X;
        mCachedY = Y;
        mCachedScaleX = sx;
        mCachedScaleY = sy;
        mCachedAngle = angle;
        mTransformDirty = false;
        mLocal.Identity();
        mLocal.Translate(-mHotX, -mHotY);
        if (sx != 1.0f || sy != 1.0f) mLocal.Scale(sx, sy);
        if (angle != 0.0f) mLocal.Rotate(angle);
        mLocal.Translate(X, Y);
    } else {
        // Nothing changed, so the stamp stays one frame behind; a later call this frame re-checks
        // instead of returning at once. The world matrix is rebuilt only if the parent's moved.
        mFrameStamp = f - 1;
        if (!parentMoved) return;
    }
    // The parent matrix recorded here is what parentMoved compares against next time.
    mParentWorld = parentWorld;
    mWorld = mLocal;
    // The local matrix is applied first and the parent's after it, so a child follows its parent
    // element.
    if (parent) mWorld.Multiply(parentWorld);
    mFrameStamp = f;
    if (mPicture) {
        const float w = mPicture->GetWidth(), h = mPicture->GetHeight();
        // The quad is copied from the picture first, then its corners (0,0), (w,0), (w,h) and
        // (0,h) are mapped through mWorld to screen positions.
        mQuad = mPicture->GetQuad();
        const float xs[4] = {0.0f, w, w, 0.0f}, ys[4] = {0.0f, 0.0f, h, h};
        for (int i = 0; i < 4; ++i) {
            SPoint p = mWorld.TransformPoint(SPoint(xs[i], ys[i]));
            mQuad.v[i].x = p.x;
            mQuad.v[i].y = p.y;
        }
    }
}

void CCompositionElement::Render() {
    // mRenderStatus records how far drawing got; GetRenderStatus exposes it.
    mRenderStatus = STATUS_STARTED;
    UpdateTransform();
    if (!mPicture) {
        mRenderStatus = STATUS_NO_PICTURE;
        return;
    }
    // Element alpha, which a sequence may set to its own effective opacity, times the entity
    // opacity; below 0.01 nothing is drawn.
    const float a = mElementAlpha * GetOpacity();
    if (a < 0.01f) {
        mRenderStatus = STATUS_TRANSPARENT;
        return;
    }
    mRenderStatus = STATUS_DRAWN;
    const std::uint32_t c = mBlendColorSet ? mBlendColor : mPicture->GetColor(0);
    // Scales the colour's alpha byte: a = 0.5 and colour 0x80FF0000 give 0.5 × 128 = 64, so the
    // vertices get 0x40FF0000. The min keeps the result within one byte.
    const std::uint32_t alpha = static_cast<std::uint32_t>(a * static_cast<float>(c >> 24));
    const std::uint32_t col = (c & 0x00FFFFFFu) | (std::min<std::uint32_t>(alpha, 255) << 24);
    // The frame may have changed since the quad was built: by the picture's own play or by
    // the synchronisation with the effector clock, which does not play the picture.
    {
        const oakQuad& q = mPicture->GetQuad();
        for (int i = 0; i < 4; ++i) {
            mQuad.v[i].tx = q.v[i].tx;
            mQuad.v[i].ty = q.v[i].ty;
            mQuad.v[i].tx2 = q.v[i].tx2;
            mQuad.v[i].ty2 = q.v[i].ty2;
        }
    }
    // Every vertex gets the same colour, replacing the picture's per-vertex colours in the quad.
    for (oakVertex& v : mQuad.v) v.col = col;
    if (OAK* oak = OAK_Impl::Instance()) oak->Gfx_RenderQuad(&mQuad);
}

void CCompositionElement::Update(float dt) {
    const bool loops = mPicture && (mPicture->GetMode() & OAKANIM_LOOP) != 0;
    // Hidden elements play nothing. Looping or unsynchronised pictures play by themselves, while a
    // synchronised, non-looping picture gets its frame set from the effector time below.
    if (mVisibleInComposition && mPicture && (!mFrameSync || loops)) mPicture->Update(dt);
    {
        InCompositionScope scope;
        mEffector->Update(dt);
    }
    if (mVisibleInComposition && mPicture && mFrameSync && !loops) {
        const int n = mPicture->GetFrames();
        const float t = mEffector->GetCurrentTime();
        // The effector's life span, shifted by whatever delay remains.
        const float S = mEffector->GetLifeFrom() + mEffector->GetDelayLeft();
        const float E = mEffector->GetLifeTo() + mEffector->GetDelayLeft();
        const bool reverse = (mPicture->GetMode() & OAKANIM_REV) != 0;
        const int first = reverse ? n - 1 : 0, last = reverse ? 0 : n - 1;
        int frame;
        // If E equals S, every t falls into one of the first two branches, so the division below
        // never divides by zero.
        if (t <= S) frame = first;
        else if (t >= E) frame = last;
        else {
            // For example, 10 frames, S = 1, E = 3 and t = 1.5 give u = 0.25 and frame 2;
            // reversed, u becomes 0.75 and the frame is 7.
            float u = (t - S) / (E - S);
            if (reverse) u = 1.0f - u;
            frame = static_cast<int>(static_cast<float>(n) * u);
        }
        mPicture->SetFrame(frame);
    }
}

// ---------------------------------------------------------------- sequence

CCompositionSequence::CCompositionSequence() : CCompositionElement(nullptr) { Stop(); }

CCompositionSequence::~CCompositionSequence() {
    // The list is swapped out first, so callbacks raised while elements are destroyed find this
    // sequence's list already empty. Each element is then destroyed, unowned and deleted.
    std::vector<CCompositionElement*> elements;
    elements.swap(mElements);
    for (CCompositionElement* e : elements) {
        e->Destroy();
        e->mOwner = nullptr;
        DeleteScriptObject(e);
    }
}

void CCompositionSequence::Destroy() {
    // A destroyed sequence runs no further: its end has come once and for all.
    Stop();
    CCompositionElement::Destroy();
}

bool CCompositionSequence::AddElement(CCompositionElement* element) {
    if (!element || element == this) return false;
    if (std::find(mElements.begin(), mElements.end(), element) != mElements.end()) return false;
    // Walks outward through the sequences that own this one; if the element is among them,
    // ownership would become circular.
    for (CCompositionSequence* s = mOwner; s; s = s->mOwner)
        if (s == element) {
            CGameLog::Instance()->Warning("A composition sequence cannot hold a sequence that holds it");
            return false;
        }
    // An element that moves leaves its previous sequence's list, so it keeps exactly one owner.
    if (element->mOwner) {
        CCompositionSequence* previous = element->mOwner;
        auto it = std::find(previous->mElements.begin(), previous->mElements.end(), element);
        if (it != previous->mElements.end()) previous->mElements.erase(it);
    }
    // A loose element was held by the manager, so the manager releases it before the sequence
    // takes it.
    element->TakeFromManager();
    element->mOwner = this;
    // With an owner set, BelongsInRenderList is false, so the element leaves the manager's render
    // list.
    element->UpdateRenderRegistration();
    mElements.push_back(element);
    return true;
}

void CCompositionSequence::RemoveElement(CCompositionElement* element) {
    auto it = std::find(mElements.begin(), mElements.end(), element);
    // Elements not held are ignored. A removed element goes back to the manager rather than being
    // deleted, so a script can add it elsewhere.
    if (it == mElements.end()) return;
    mElements.erase(it);
    element->HandToManager();
    element->UpdateRenderRegistration();
}

void CCompositionSequence::RegisterParentInfo(const std::string& name, const std::string& parentName) {
    // Empty names and an element named as its own parent are ignored. A later call for the same
    // name replaces the earlier parent.
    if (name.empty() || parentName.empty() || name == parentName) return;
    mParentInfo[name] = parentName;
}

CCompositionElement* CCompositionSequence::GetElementByName(const std::string& name) const {
    // Returns the first match in list order; a later element with the same name cannot be reached
    // by name.
    for (CCompositionElement* e : mElements)
        if (e->GetName() == name) return e;
    return nullptr;
}

void CCompositionSequence::ResolveParentLinks() {
    for (auto it = mParentInfo.begin(); it != mParentInfo.end();) {
        CCompositionElement* child = GetElementByName(it->first);
        CCompositionElement* parent = GetElementByName(it->second);
        if (!child || !parent) {
            // Waits for the missing element to be added.
            ++it;
            continue;
        }
        // The entry is erased even when SetParentElement refuses the link as a loop, so a refused
        // link is not retried.
        child->SetParentElement(parent);
        it = mParentInfo.erase(it);
    }
}

void CCompositionSequence::SetDuration(float d) {
    mDuration = d;
    // Setting a duration starts the clock. Until then Update never advances mClock and the
    // sequence never ends by time.
    mClockRunning = true;
}

void CCompositionSequence::SetSpeed(float s) {
    if (s == mSpeed) return;
    mSpeed = s;
    // Until a differing speed is set, Update passes dt on unscaled.
    mSpeedSet = true;
}

void CCompositionSequence::ExtendEffectorDurations() {
    if (!mClockRunning) return;
    for (CCompositionElement* e : mElements)
        if (e->GetEffector()->GetAnimationTime() < mDuration) e->GetEffector()->SetAnimationTime(mDuration);
}

void CCompositionSequence::Play() {
    // Parent links and effector lengths are settled before the rewind, so the rewind sees the
    // final setup.
    ResolveParentLinks();
    ExtendEffectorDurations();
    Rewind(false);
    Go();
}

void CCompositionSequence::PlayWithDelay(float delay) {
    // The delay is counted down at the top of Update, before anything else runs.
    mDelayLeft = delay;
    mDelayed = true;
    Play();
}

void CCompositionSequence::PlayFrom(float from, float stopAt) {
    // The clock stands at the start before the jump's own update, so a stop-at time not
    // ahead of it freezes the sequence there at once. A start past the end is no such
    // place: the jump's update sees the clock held at the end, and a stop-at looked at
    // there would freeze the run for good, with no end action. The run ends in the next
    // frame before any stop-at counts, as one started there without a stop-at does; a
    // cyclic one starts its next round and stops there.
    const bool pastTheEnd = mClockRunning && from > mDuration;
    // For example, with duration 2, from 3 and stopAt 1, mStopAt is -1 during the Rewind; the next
    // Update ends a non-cyclic run, while a cyclic one gets stopAt 1 back and freezes at 1 in its
    // next round.
    mClock = from;
    mStopAt = pastTheEnd ? -1.0f : stopAt;
    // On a frozen sequence Resume only clears the flag; it does not replay.
    if (mFrozen) Resume();
    Rewind(mClock);
    if (pastTheEnd && mCyclic) mStopAt = stopAt;
    Go();
}

void CCompositionSequence::Resume() {
    // Unfreezes a paused sequence; on one that is not paused, it starts the whole play over.
    if (mFrozen) {
        mFrozen = false;
        return;
    }
    Play();
}

void CCompositionSequence::SetEndAction(const std::string& name) { mEndAction = name; }

void CCompositionSequence::SetEndAction(const std::string& name, const luabind::object& object) {
    mEndAction = name;
    // The method named here is called on this object when the run ends.
    mEndActionObject = KeepOnMainState(object);
}

void CCompositionSequence::Rewind(bool toEnd) {
    CCompositionElement::Rewind(toEnd);
    // The sequence's own effector is rewound first, then each held element; the clock goes to 0 or
    // to the duration.
    for (CCompositionElement* e : mElements) e->Rewind(toEnd);
    mClock = toEnd ? mDuration : 0.0f;
}

void CCompositionSequence::Rewind(float t) {
    SeekEffector(t);
    // The sequence's own update runs on the clock from before the jump: a stop-at time
    // that only the new time has passed freezes it in the next frame, as scripts expect.
    // A clock already past the end ends no run again on the way.
    mClock = std::min(mClock, mDuration);
    Update(0.0f);
    mEffector->Go();
    // Elements jump to the same t. The clock is t capped at the duration, so t = 5 with duration 2
    // gives 2.
    for (CCompositionElement* e : mElements) e->Rewind(t);
    mClock = std::min(t, mDuration);
}

void CCompositionSequence::SetVisible(bool visible) {
    // A sequence with a parent element hides only within the composition; a top one uses the
    // entity's own visibility.
    if (GetParentElement()) {
        mVisibleInComposition = visible;
        return;
    }
    CEntity::SetVisible(visible);
}

void CCompositionSequence::SetTransformDirty(bool dirty) {
    mTransformDirty = dirty;
    // Marking dirty cascades to every held element; clearing does not.
    if (dirty)
        for (CCompositionElement* e : mElements) e->SetTransformDirty(true);
}

void CCompositionSequence::OnAttached() {
    // Only the first attachment of an unowned sequence registers it. mRegistered is set even when
    // there is no manager.
    if (mRegistered || mOwner) return;
    mRegistered = true;
    EntityManager* m = Manager(*this);
    if (!m) return;
    SetActive(true);
    if (!m->Holds(this)) {
        m->AddPending(this);
        OnRegistered();
    }
    mInManager = true;
    // Now registered and unowned, BelongsInRenderList is true, so this call puts the sequence into
    // the manager's render list.
    UpdateRenderRegistration();
}

// A sequence does not pass the notice to its parent element; the entity base handles it here.
void CCompositionSequence::OnChildDestroyed(PlinthFramework::CEntity* entity) { CEntity::OnChildDestroyed(entity); }

void CCompositionSequence::ReapDestroyedElements() {
    // An index loop, because erasing shifts later entries; i advances only past living elements.
    for (size_t i = 0; i < mElements.size();) {
        CCompositionElement* e = mElements[i];
        if (!e->IsDestroyed()) {
            ++i;
            continue;
        }
        mElements.erase(mElements.begin() + static_cast<std::ptrdiff_t>(i));
        e->mOwner = nullptr;
        DeleteScriptObject(e);
    }
}

void CCompositionSequence::CallEndAction() {
    if (mEndAction.empty()) return;
    // The name is copied, so the call still uses it even if the script changes mEndAction
    // meanwhile.
    const std::string name = mEndAction;
    CScriptManager* scripts = CScriptManager::Instance();
    // A nil or false object counts as none, and the name is then called as a global function.
    if (mEndActionObject.is_valid() && luabind::type(mEndActionObject) != LUA_TNIL &&
        !(luabind::type(mEndActionObject) == LUA_TBOOLEAN && !luabind::object_cast<bool>(mEndActionObject))) {
        luabind::object object = mEndActionObject;
        scripts->CallMethod(object, name);
    } else {
        scripts->CallFunction(name);
    }
}

void CCompositionSequence::Update(float dt) {
    if (IsDestroyed()) return;
    ReapDestroyedElements();
    if (mDelayed) {
        // With delay 0.5 and dt 0.3, 0.2 is left and nothing runs. The next dt of 0.3 brings the
        // delay to -0.1, and that whole 0.3 then runs.
        mDelayLeft -= dt;
        if (mDelayLeft > 0.0f) return;
        mDelayed = false;
    }
    if (mFrozen) return;
    // The sequence's own effector gets the unscaled dt; the clock and the elements get dt times
    // the speed.
    CCompositionElement::Update(dt);
    const float scaled = mSpeedSet ? dt * mSpeed : dt;
    // A hidden sequence advances neither its clock nor its elements.
    if (!mVisibleInComposition) return;
    if (mClockRunning) {
        mClock += scaled;
        // The end is strictly past the duration. A cyclic run rewinds every element to its start
        // and sets the clock to 0, dropping the overshoot. Otherwise the sequence is destroyed or
        // stopped, the end action runs, and nothing more happens this frame.
        if (mClock > mDuration) {
            if (mCyclic) {
                for (CCompositionElement* e : mElements) e->Rewind(false);
                mClock = 0.0f;
                Go();
                return;
            }
            if (mDestroysOnEnd) Destroy();
            else Stop();
            CallEndAction();
            return;
        }
        // Freezes once: with stopAt 1.0, a clock of 0.95 plus 0.1 gives 1.05 and the sequence
        // freezes. Its elements are still updated in this frame, and -1 clears the stop-at.
        if (mStopAt != -1.0f && mClock >= mStopAt) {
            mStopAt = -1.0f;
            mFrozen = true;
        }
    }
    // Parent links given by name are retried every frame until both elements are held.
    ResolveParentLinks();
    // A script called from an element may add or remove elements: walk a copy. Removed
    // ones are alive still (handed back, not freed) until the next pass.
    std::vector<CCompositionElement*> elements = mElements;
    for (CCompositionElement* e : elements) {
        // Skips elements that a script, called from an earlier element, removed from the list
        // during this pass.
        if (std::find(mElements.begin(), mElements.end(), e) == mElements.end()) continue;
        if (!e->IsPaused() && !e->IsDestroyed()) e->Update(scaled);
    }
}

void CCompositionSequence::Render() {
    mRenderStatus = STATUS_STARTED;
    // A paused sequence is drawn without being updated: what was destroyed goes here too.
    ReapDestroyedElements();
    ResolveParentLinks();
    UpdateTransform();
    CRenderContext* context = CRenderContext::GetCurrent();
    // When this sequence's transform was rebuilt this frame, every element is marked dirty, so
    // each one rebuilds against it.
    if (context && mFrameStamp == context->GetFrameNumber())
        for (CCompositionElement* e : mElements) e->SetTransformDirty(true);
    const float b = mElementAlpha;
    const PlinthFramework::CEntity* parent = GetParent();
    // b is the sequence's own element alpha; c also includes its opacity and the entity parent's
    // screen opacity, so 0.8 × 0.5 × 1 = 0.4.
    const float c = b * GetOpacity() * (parent ? parent->GetScrOpacity() : 1.0f);
    // A near-zero own alpha always skips drawing; a low combined alpha skips it only when parent
    // opacity is considered.
    if (b < 0.01f || (mConsiderParentOpacity && c < 0.01f)) {
        mRenderStatus = STATUS_TRANSPARENT;
        return;
    }
    mRenderStatus = STATUS_DRAWN;
    const float vw = GetVisibleWidth(), vh = GetVisibleHeight();
    if (vw > 0.0f && vh > 0.0f) {
        const float X = GetScrX(), Y = GetScrY(), sx = GetScrScaleX(), sy = GetScrScaleY();
        // The clip rectangle is centred on the screen position and spans twice the scaled visible
        // size. A visible size of 50×30 at (200, 100) with scale 1 clips x to 150..250 and y to
        // 70..130.
        SetClippingRect(X - vw * sx, Y - vh * sy, 2.0f * vw * sx, 2.0f * vh * sy);
    }
    // Apply and Restore bracket the elements' drawing with the clipper state.
    Apply();
    for (CCompositionElement* e : mElements) {
        if (e->IsDestroyed()) continue;
        if (!e->mVisibleInComposition) {
            e->mRenderStatus = STATUS_HIDDEN;
            continue;
        }
        // The element then multiplies this by its own opacity in Render.
        if (mConsiderParentOpacity) e->mElementAlpha = c;
        // The sequence's blend colour overrides each element's colour on every frame.
        if (mBlendColorSet) e->SetBlendColor(mBlendColor);
        e->Render();
    }
    Restore();
}

CCompositionElement* CreateCompositionElement(const std::string& textureName) {
    // The picture is made from the texture name, and the element is handed to the manager at once.
    CCompositionElement* e = new CCompositionElement(CreateAnimationByTextureName(textureName));
    e->HandToManager();
    return e;
}

CCompositionSequence* CreateCompositionSequence() {
    CCompositionSequence* s = new CCompositionSequence();
    s->HandToManager();
    return s;
}

}  // namespace Tarrock
