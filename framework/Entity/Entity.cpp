/*
 * Scene-node behaviour: each entity keeps local placement values and derives its screen values by
 * composing them up the parent chain. Setters store the local value and then push the consequences
 * outward: position and scale changes walk the children, depth and layer changes flag the
 * manager's render order, and visibility changes redo render-list membership. Destruction only
 * marks an entity; the manager deletes it later.
 */
#include "framework/Entity/Entity.h"

#include <algorithm>
#include <cmath>

#include "framework/Effectors/Effector.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace PlinthFramework {

// One counter shared by every CCountBase-derived object, whatever its class.
int CCountBase::sCount = 0;

namespace {
// Only while that engine still exists: an entity a script owns may outlive it.
EntityManager* ManagerOf(CEngine* engine) { return engine && engine == GetEngine() ? engine->mEntityManager : nullptr; }
}  // namespace

// The engine is read once here; an entity built while no engine exists keeps null and never
// touches a manager's render list or focus stack itself.
CEntity::CEntity() : mEngine(GetEngine()) {}

CEntity::~CEntity() {
    // Leaving the focus stack may hand the focus to a screen whose scripts then run.
    EndScriptLife();
    // An entity the entity manager does not own (one a script made and its collector
    // deletes) leaves the render list itself.
    if (mInRenderList) {
        if (EntityManager* m = ManagerOf(mEngine)) m->RemoveFromRenderList(this);
    }
    // Nor may the focus stack keep a pointer to it.
    if (EntityManager* m = ManagerOf(mEngine)) m->RemoveFromFocusStack(this);
    // Unlinking keeps the parent's child list free of this freed pointer; the children below are
    // orphaned, not deleted, and become roots.
    Detach();
    for (CEntity* child : mChildren) child->mParent = nullptr;
    mChildren.clear();
}

// False once the engine that built the entity is gone or replaced.
bool CEntity::IsRegistered() const {
    EntityManager* m = ManagerOf(mEngine);
    return m && m->Holds(this);
}

// Only raises the flag; the sort itself happens at the manager's next Render.
void CEntity::MarkRenderOrderDirty() {
    if (EntityManager* m = ManagerOf(mEngine)) m->SetRenderOrderDirty();
}

void CEntity::Hide() {
    mHidden = true;
    UpdateRenderRegistration();
}

void CEntity::Show() {
    mHidden = false;
    UpdateRenderRegistration();
}

void CEntity::OnPositionChanged() {
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->OnPositionChanged();
}

void CEntity::OnScaleChanged() {
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->OnScaleChanged();
}

// Membership needs the entity's own visible flag, no destruction and no hidden entity up the
// chain; a parent's visible flag is not inherited.
void CEntity::UpdateRenderRegistration() {
    bool belongs = mVisible && !mDestroyed && !IsHidden();
    EntityManager* m = ManagerOf(mEngine);
    if (m) {
        if (belongs && !mInRenderList) m->AddToRenderList(this);
        else if (!belongs && mInRenderList) m->RemoveFromRenderList(this);
    }
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->UpdateRenderRegistration();
}

void CEntity::OnChildDestroyed(CEntity* entity) {
    if (mParent) mParent->OnChildDestroyed(entity);
}

void CEntity::SetX(float x) {
    mX = x;
    OnPositionChanged();
}

void CEntity::SetY(float y) {
    mY = y;
    OnPositionChanged();
}

void CEntity::SetXY(float x, float y) {
    mX = x;
    mY = y;
    OnPositionChanged();
}

void CEntity::SetZ(float z) {
    mZ = z;
    MarkRenderOrderDirty();
}

void CEntity::SetLayer(float layer) {
    mLayer = layer;
    MarkRenderOrderDirty();
}

void CEntity::SetOpacity(float opacity) { mOpacity = std::min(1.0f, std::max(0.0f, opacity)); }

void CEntity::SetScaleX(float s) {
    mScaleX = s;
    OnScaleChanged();
}

void CEntity::SetScaleY(float s) {
    mScaleY = s;
    OnScaleChanged();
}

void CEntity::SetScale(float s) {
    mScaleX = mScaleY = s;
    OnScaleChanged();
}

void CEntity::SetVisible(bool visible) {
    mVisible = visible;
    UpdateRenderRegistration();
}

// Rotates the local offset, scaled by the parent's screen scale, by the parent's screen angle in
// radians and adds the parent's position: a parent at (100, 50) with angle pi/2 and scale 2 and a
// child at (10, 0) give (100, 70) through this and GetScrY.
float CEntity::GetScrX() const {
    if (!mParent) return mX;
    float a = mParent->GetScrAngle();
    float sx = mParent->GetScrScaleX(), sy = mParent->GetScrScaleY();
    float c = std::cos(a), s = std::sin(a);
    float px = mParent->GetScrX();
    float t1 = mX * sx * c;
    float t2 = mY * sy * s;
    return px + t1 - t2;
}

float CEntity::GetScrY() const {
    if (!mParent) return mY;
    float a = mParent->GetScrAngle();
    float sx = mParent->GetScrScaleX(), sy = mParent->GetScrScaleY();
    float c = std::cos(a), s = std::sin(a);
    float py = mParent->GetScrY();
    float t1 = mX * sx * s;
    float t2 = mY * sy * c;
    return py + t1 + t2;
}

float CEntity::GetScrZ() const { return mParent ? mParent->GetScrZ() + mZ : mZ; }
float CEntity::GetScrAngle() const { return mParent ? mParent->GetScrAngle() + mAngle : mAngle; }
float CEntity::GetScrOpacity() const { return mParent ? mParent->GetScrOpacity() * mOpacity : mOpacity; }
float CEntity::GetScrScaleX() const { return mParent ? mParent->GetScrScaleX() * mScaleX : mScaleX; }
float CEntity::GetScrScaleY() const { return mParent ? mParent->GetScrScaleY() * mScaleY : mScaleY; }

float CEntity::GetScrScale() const {
    float sx = GetScrScaleX(), sy = GetScrScaleY();
    return sx > sy ? sx : sy;
}

// A layer of zero means inherit: the first non-zero layer up the chain wins, e.g. own 0, parent 0,
// grandparent 3 gives 3; an all-zero chain gives 0.
float CEntity::GetLayer() const {
    const CEntity* e = this;
    while (e->mLayer == 0.0f && e->mParent) e = e->mParent;
    return e->mLayer;
}

float CEntity::GetScrXNoRotation() const {
    return mParent ? mParent->GetScrXNoRotation() + mX * mParent->GetScrScaleX() : mX;
}

float CEntity::GetScrYNoRotation() const {
    return mParent ? mParent->GetScrYNoRotation() + mY * mParent->GetScrScaleY() : mY;
}

// Dotted path from the root, e.g. "menu.ok"; an unnamed ancestor leaves an empty segment, as in
// ".ok".
std::string CEntity::GetFullName() const { return mParent ? mParent->GetFullName() + "." + mName : mName; }

// Inverts GetScrX/GetScrY: with the parent above, the target (100, 70) gives dx 0 and dy 20, so mX
// = 20 / 2 = 10 and mY = 0. The parent's screen scale must be non-zero on both axes.
void CEntity::SetScrXY(float x, float y) {
    if (!mParent) {
        mX = x;
        mY = y;
    } else {
        float a = mParent->GetScrAngle();
        float sx = mParent->GetScrScaleX(), sy = mParent->GetScrScaleY();
        float dx = x - mParent->GetScrX(), dy = y - mParent->GetScrY();
        float c = std::cos(a), s = std::sin(a);
        mX = (c * dx + s * dy) / sx;
        mY = (c * dy - s * dx) / sy;
    }
    OnPositionChanged();
}

void CEntity::SetScrX(float x) { SetScrXY(x, GetScrY()); }
void CEntity::SetScrY(float y) { SetScrXY(GetScrX(), y); }

void CEntity::SetScrZ(float z) {
    mZ = mParent ? z - mParent->GetScrZ() : z;
    MarkRenderOrderDirty();
    OnPositionChanged();
}

void CEntity::SetScrAngle(float angle) { mAngle = mParent ? angle - mParent->GetScrAngle() : angle; }

// The clamped target is divided by the parent's screen opacity: 0.5 under a parent at 0.8 stores
// 0.625.
void CEntity::SetScrOpacity(float opacity) {
    opacity = std::min(1.0f, std::max(0.0f, opacity));
    mOpacity = mParent ? opacity / mParent->GetScrOpacity() : opacity;
}

void CEntity::SetScrScaleX(float s) {
    mScaleX = mParent ? s / mParent->GetScrScaleX() : s;
    OnScaleChanged();
}

void CEntity::SetScrScaleY(float s) {
    mScaleY = mParent ? s / mParent->GetScrScaleY() : s;
    OnScaleChanged();
}

void CEntity::SetScrScale(float s) {
    mScaleX = mParent ? s / mParent->GetScrScaleX() : s;
    mScaleY = mParent ? s / mParent->GetScrScaleY() : s;
    OnScaleChanged();
}

bool CEntity::IsHidden() const {
    for (const CEntity* e = this; e; e = e->mParent)
        if (e->mHidden) return true;
    return false;
}

bool CEntity::IsPaused() const {
    for (const CEntity* e = this; e; e = e->mParent)
        if (e->mPaused) return true;
    return false;
}

bool CEntity::IsVisible() const { return mVisible && !mDestroyed && !IsHidden(); }
bool CEntity::IsActive() const { return mActive && !mDestroyed && !IsPaused(); }

// Re-attaching to the current parent moves the entity to the end of its children; registration is
// redone because the hidden ancestors change with the chain.
void CEntity::AttachTo(CEntity* parent) {
    if (!parent) return;
    // A parent inside this entity's own subtree would make the chain circular.
    for (const CEntity* e = parent; e; e = e->mParent)
        if (e == this) return;
    Detach();
    mParent = parent;
    parent->mChildren.push_back(this);
    UpdateRenderRegistration();
    OnAttached();
}

void CEntity::Detach() {
    if (!mParent) return;
    auto& siblings = mParent->mChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
    mParent = nullptr;
}

// Only marks: the entity stays attached and listed, and the parent chain hears of it before the
// children are marked.
void CEntity::Destroy() {
    mDestroyed = true;
    if (mParent) mParent->OnChildDestroyed(this);
    for (size_t i = 0; i < mChildren.size(); ++i) mChildren[i]->Destroy();
}

// Detaching each destroyed child removes it from the front, which is what moves the loop on; the
// children become roots.
void CEntity::DestroyChildren() {
    while (!mChildren.empty()) {
        CEntity* child = mChildren.front();
        child->Destroy();
        child->Detach();
    }
}

// The scan restarts after every removal because Detach erases from the vector being walked; only
// direct children that are effectors go.
void CEntity::DestroyEffectors() {
    for (;;) {
        CEntity* found = nullptr;
        for (CEntity* child : mChildren)
            if (dynamic_cast<CEffector*>(child)) {
                found = child;
                break;
            }
        if (!found) return;
        found->Destroy();
        found->Detach();
    }
}

}  // namespace PlinthFramework
