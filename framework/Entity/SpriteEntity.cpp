/*
 * Draws one sprite, or advances and draws one animation, for an entity, combining the entity's own
 * angle, scales and opacity with its parent's screen values in RenderSpriteOfEntity. The setters
 * that take a texture name or a copy create the object and own it. The pointer setters only borrow
 * theirs. Every setter resets the draw and restore colours, and the destructors free only what is
 * owned.
 */
#include "framework/Entity/SpriteEntity.h"

#include "framework/Engine/Engine.h"
#include "platform/helpers/oakAnimation.h"
#include "platform/resource/oakResourceManager.h"

namespace PlinthFramework {

namespace {

// Returns 0 when there is no engine or resource manager.
HTEXTURE ScriptTexture(const std::string& name) {
    CEngine* engine = GetEngine();
    if (!engine || !engine->mResourceManager) return 0;
    return engine->mResourceManager->GetTexture(name.c_str(), 0);
}

void SetAllColors(oakSprite& sprite, std::uint32_t color) { sprite.SetColor(color, -1); }

}  // namespace

// Uses the entity's own opacity, angle and scales times its parent's screen values; the position
// is taken from the entity's own screen coordinates.
void RenderSpriteOfEntity(const CEntity& entity, oakSprite& sprite, std::uint32_t color, std::uint32_t restore) {
    const CEntity* parent = entity.GetParent();
    float opacity = entity.GetOpacity();
    if (parent) opacity *= parent->GetScrOpacity();
    // Example: colour alpha 255, own opacity 1.0, parent screen opacity 0.5 gives 127 after
    // truncation; opacities above 1 are capped at 255.
    std::uint32_t alpha = static_cast<std::uint32_t>(static_cast<float>(color >> 24) * opacity);
    if (alpha > 255) alpha = 255;
    SetAllColors(sprite, (color & 0x00FFFFFFu) | (alpha << 24));
    float angle = entity.GetAngle(), sx = entity.GetScaleX(), sy = entity.GetScaleY();
    if (parent) {
        angle += parent->GetScrAngle();
        sx *= parent->GetScrScaleX();
        sy *= parent->GetScrScaleY();
    }
    sprite.RenderEx(entity.GetScrX(), entity.GetScrY(), angle, sx, sy);
    // Putting `restore` back leaves a borrowed sprite with the colour its owner had set.
    SetAllColors(sprite, restore);
}

CSpriteEntity::CSpriteEntity() {
    // Nothing to advance: the entity manager need not call the update.
    SetActive(false);
}

CSpriteEntity::~CSpriteEntity() { DeleteSprite(); }

// Only an owned sprite goes to Tarrock::DeleteScriptObject; a borrowed one is just forgotten. Both
// fields are reset, so a second call does nothing.
void CSpriteEntity::DeleteSprite() {
    if (mOwnsSprite) Tarrock::DeleteScriptObject(mSprite);
    mSprite = nullptr;
    mOwnsSprite = false;
}

// An empty name gives texture 0; the hot spot at the centre of w by h makes the sprite turn and
// scale about the entity's position.
void CSpriteEntity::SetSprite(const std::string& texture, float x, float y, float w, float h) {
    DeleteSprite();
    mSprite = new oakSprite(texture.empty() ? 0 : ScriptTexture(texture), x, y, w, h);
    mSprite->SetHotSpot(w * 0.5f, h * 0.5f);
    mDrawColor = mRestoreColor = 0xFFFFFFFFu;
    mOwnsSprite = true;
}

// An empty name gives a 1 by 1 sprite with no hot spot set; otherwise the size comes from the
// texture, and is 0 by 0 when the texture or OAK is missing.
void CSpriteEntity::SetSprite(const std::string& texture) {
    DeleteSprite();
    if (texture.empty()) {
        mSprite = new oakSprite(0, 0.0f, 0.0f, 1.0f, 1.0f);
    } else {
        HTEXTURE t = ScriptTexture(texture);
        OAK* oak = GetEngine() ? GetEngine()->mOak : nullptr;
        float w = t && oak ? static_cast<float>(oak->Texture_GetWidth(t, true)) : 0.0f;
        float h = t && oak ? static_cast<float>(oak->Texture_GetHeight(t, true)) : 0.0f;
        mSprite = new oakSprite(t, 0.0f, 0.0f, w, h);
        mSprite->SetHotSpot(w * 0.5f, h * 0.5f);
    }
    mDrawColor = mRestoreColor = 0xFFFFFFFFu;
    mOwnsSprite = true;
}

// Passing the current sprite returns early, so DeleteSprite cannot free the sprite being set.
void CSpriteEntity::SetSprite(oakSprite* sprite) {
    if (sprite == mSprite) return;
    DeleteSprite();
    mSprite = sprite;
    mDrawColor = mRestoreColor = sprite ? sprite->GetColor(0) : 0xFFFFFFFFu;
    mOwnsSprite = false;
}

// The copy is made before DeleteSprite, so passing *GetSprite() still copies a live sprite.
void CSpriteEntity::SetSprite(const oakSprite& sprite) {
    oakSprite* copy = new oakSprite(sprite);
    DeleteSprite();
    mSprite = copy;
    mDrawColor = mRestoreColor = copy->GetColor(0);
    mOwnsSprite = true;
}

void CSpriteEntity::Render() {
    if (!mSprite) return;
    RenderSpriteOfEntity(*this, *mSprite, mDrawColor, mRestoreColor);
}

CAnimEntity::CAnimEntity() = default;

CAnimEntity::~CAnimEntity() { DeleteAnimation(); }

// Same ownership rule as DeleteSprite: only an owned animation is handed to
// Tarrock::DeleteScriptObject.
void CAnimEntity::DeleteAnimation() {
    if (mOwnsAnimation) Tarrock::DeleteScriptObject(mAnimation);
    mAnimation = nullptr;
    mOwnsAnimation = false;
}

void CAnimEntity::SetAnimation(const std::string& texture, int frames, float fps, float x, float y, float w, float h) {
    DeleteAnimation();
    mAnimation = new oakAnimation(texture.empty() ? 0 : ScriptTexture(texture), frames, fps, x, y, w, h);
    mAnimation->SetHotSpot(w * 0.5f, h * 0.5f);
    mDrawColor = mRestoreColor = 0xFFFFFFFFu;
    mOwnsAnimation = true;
}

// Passing the current animation returns early so it is not freed; the colours are taken from
// vertex 0 so drawing restores them.
void CAnimEntity::SetAnimation(oakAnimation* animation) {
    if (animation == mAnimation) return;
    DeleteAnimation();
    mAnimation = animation;
    mDrawColor = mRestoreColor = animation ? animation->GetColor(0) : 0xFFFFFFFFu;
    mOwnsAnimation = false;
}

// Copies before DeleteAnimation, so *GetAnimation() can be passed in.
void CAnimEntity::SetAnimation(const oakAnimation& animation) {
    oakAnimation* copy = new oakAnimation(animation);
    DeleteAnimation();
    mAnimation = copy;
    mDrawColor = mRestoreColor = copy->GetColor(0);
    mOwnsAnimation = true;
}

// Unlike CSpriteEntity, the constructor leaves the active state alone, so the manager calls this
// to advance the frames.
void CAnimEntity::Update(float dt) {
    if (mAnimation) mAnimation->Update(dt);
}

void CAnimEntity::Render() {
    if (!mAnimation) return;
    RenderSpriteOfEntity(*this, *mAnimation, mDrawColor, mRestoreColor);
}

}  // namespace PlinthFramework
