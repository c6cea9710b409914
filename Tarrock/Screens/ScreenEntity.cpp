/*
 * Runs a screen's fades and pauses it. Each Update moves the opacity toward 1 while showing, or
 * toward 0 while hiding, by the fade speed times dt. ScreenShow and ScreenHide only set the
 * direction and start or stop the children; the later updates do the fading. Go and Stop reach
 * only the movie and sound children besides the screen itself, while GoChildren and StopChildren
 * reach every direct child.
 */
#include "Tarrock/Screens/ScreenEntity.h"

#include <vector>

namespace Tarrock {

namespace {

bool IsMedia(const PlinthFramework::CEntity* entity) {
    PlinthFramework::EEntityKind kind = entity->GetEntityKind();
    return kind == PlinthFramework::EEntityKind::Sound || kind == PlinthFramework::EEntityKind::Movie;
}

}  // namespace

CScreenEntity::CScreenEntity(const std::string& name) { SetName(name); }

CScreenEntity::~CScreenEntity() = default;

void CScreenEntity::Update(float dt) {
    // The start value is the screen's own opacity scaled by the parent's GetScrOpacity. For
    // example, 0.5 under a parent at 0.5 gives 0.25, and showing at speed 1 over a 0.016 s frame
    // then sets 0.266.
    float a = GetOpacity();
    if (CEntity* parent = GetParent()) a *= parent->GetScrOpacity();
    if (mShowing) {
        a += mFadeSpeedMultiplier * dt;
        SetOpacity(a);
        if (a >= 1.0f) mShowing = false;
    }
    if (mHiding) {
        a -= mFadeSpeedMultiplier * dt;
        SetOpacity(a);
        if (a <= 0.0f) {
            mHiding = false;
            // The entity's own hide: out of the render list with the whole tree.
            CEntity::Hide();
            if (mDestroyAfterFade) Destroy();
            else CEntity::Stop();
        }
    }
}

void CScreenEntity::ScreenShow() {
    mShowing = true;
    mHiding = false;
    CEntity::Show();
    CEntity::Go();
    GoChildren();
}

void CScreenEntity::ScreenHide() {
    mHiding = true;
    mShowing = false;
    StopChildren();
}

void CScreenEntity::ScreenDestroy() {
    StartDestroyFade();
    StopChildren();
}

void CScreenEntity::StartDestroyFade() {
    mDestroyAfterFade = true;
    mHiding = true;
    mShowing = false;
}

void CScreenEntity::Go() {
    CEntity::Go();
    // The children are copied first, because a child's Go may change the list.
    std::vector<CEntity*> children = GetChildren();
    for (CEntity* child : children)
        if (IsMedia(child)) child->Go();
}

void CScreenEntity::Stop() {
    CEntity::Stop();
    std::vector<CEntity*> children = GetChildren();
    for (CEntity* child : children)
        if (IsMedia(child)) child->Stop();
}

void CScreenEntity::StopChildren() {
    std::vector<CEntity*> children = GetChildren();
    for (CEntity* child : children) child->Stop();
}

void CScreenEntity::GoChildren() {
    std::vector<CEntity*> children = GetChildren();
    for (CEntity* child : children) child->Go();
}

}  // namespace Tarrock
