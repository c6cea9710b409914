/*
 * Adds thin wrappers over the framework's sprite and animation entities. Each setter forwards to
 * the held sprite or animation and does nothing when none is set. The sprite entity keeps its own
 * colour in mColor and hands it, with the sprite's first vertex colour, to the framework's render
 * helper. The animation entity looks its animation up by name in the resource manager. Both
 * factories add the new entity directly with AddEntity, not through the pending path used
 * elsewhere.
 */
#include "Tarrock/Entity/MediaEntities.h"

#include "Tarrock/Animation/Animation.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/resource/ResDesc.h"
#include "platform/resource/oakResourceManager.h"

namespace Tarrock {

CSpriteExEntity::~CSpriteExEntity() = default;

void CSpriteExEntity::SetHotSpot(float x, float y) {
    if (mSprite) mSprite->SetHotSpot(x, y);
}

oakRect CSpriteExEntity::GetTextureRect() const {
    oakRect r;
    // Without a sprite, all four fields stay zero.
    float x = 0, y = 0, w = 0, h = 0;
    if (mSprite) mSprite->GetTextureRect(&x, &y, &w, &h);
    r.x1 = x;
    r.y1 = y;
    r.x2 = w;
    r.y2 = h;
    return r;
}

void CSpriteExEntity::SetTextureRect(const oakRect& rect) {
    if (mSprite) mSprite->SetTextureRect(rect.x1, rect.y1, rect.x2, rect.y2);
}

void CSpriteExEntity::SetColor(const std::string& color) {
    // The parsed colour is stored in mColor as well as on the sprite, so a sprite set later still
    // draws in it through Render.
    std::uint32_t c = ColorFromString(color);
    if (mSprite) mSprite->SetColor(c, -1);
    mDrawColor = c;
    mColor = c;
}

void CSpriteExEntity::Render() {
    if (!IsVisible() || !mSprite) return;
    // Read fresh each frame, so the helper gets the sprite's own colour next to mColor.
    const std::uint32_t remembered = mSprite->GetColor(0);
    PlinthFramework::RenderSpriteOfEntity(*this, *mSprite, mColor, remembered);
}

CAnimExEntity::~CAnimExEntity() = default;

void CAnimExEntity::SetAnimRef(const std::string& name) {
    // The old animation is dropped before the lookup, so any failure below leaves the entity with
    // no animation.
    DeleteAnimation();
    PlinthFramework::CEngine* engine = GetEntityEngine();
    oakResourceManager* rm = engine ? engine->mResourceManager : nullptr;
    if (!rm) return;
    ResDesc* res = rm->FindRes(RES_ANIMATION, name);
    if (!res) return;
    // The RES_ANIMATION resource is taken to be an oakAnimation.
    oakAnimation* anim = reinterpret_cast<oakAnimation*>(res->Get(rm));
    if (!anim) return;
    PlinthFramework::CAnimEntity::SetAnimation(anim);
}

void CAnimExEntity::SetHotSpot(float x, float y) {
    if (mAnimation) mAnimation->SetHotSpot(x, y);
}

void CAnimExEntity::Play() {
    if (mAnimation) mAnimation->Play();
}

void CAnimExEntity::SetFrame(int frame) {
    if (mAnimation) mAnimation->SetFrame(frame);
}

void CAnimExEntity::SetFlip(bool x, bool y, bool hotSpot) {
    if (mAnimation) mAnimation->SetFlip(x, y, hotSpot);
}

void CAnimExEntity::SetPosXY(float x, float y) { SetXY(x, y); }

void CAnimExEntity::SetScaleXY(float sx, float sy) {
    SetScaleX(sx);
    SetScaleY(sy);
}

void CAnimExEntity::SetPosZ(float z) { SetZ(z); }

void CAnimExEntity::SetColor(const std::string& color) {
    std::uint32_t c = ColorFromString(color);
    if (mAnimation) mAnimation->SetColor(c, -1);
    // No separate copy is kept, unlike the sprite entity: without an animation, only mDrawColor
    // changes.
    mDrawColor = c;
}

void CAnimExEntity::SetBlendMode(int mode) {
    if (mAnimation) mAnimation->SetBlendMode(mode);
}

void CAnimExEntity::SetMode(int mode) {
    if (mAnimation) mAnimation->SetMode(mode);
}

namespace {
template <class T>
T* Register(T* entity) {
    // Both factories use this. With no engine or manager, the entity comes back unregistered.
    PlinthFramework::CEngine* engine = GetEngine();
    if (engine && engine->mEntityManager) engine->mEntityManager->AddEntity(entity);
    return entity;
}
}  // namespace

CSpriteExEntity* CreateSpriteEntity() { return Register(new CSpriteExEntity()); }
CAnimExEntity* CreateAnimationEntity() { return Register(new CAnimExEntity()); }

}  // namespace Tarrock
