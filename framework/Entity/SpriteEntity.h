// Scene nodes that draw one sprite, or advance and draw one animation, at their screen
// position, angle, scales and opacity.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Entity/AnimationOwner.h"
#include "framework/Entity/Entity.h"

class oakSprite;
class oakAnimation;

namespace PlinthFramework {

// Draws the sprite with `color`'s alpha scaled by the screen opacity, then writes `restore`
// back into its four vertices.
void RenderSpriteOfEntity(const CEntity& entity, oakSprite& sprite, std::uint32_t color, std::uint32_t restore);

class CSpriteEntity : public CEntity {
public:
    CSpriteEntity();
    ~CSpriteEntity() override;

    void SetSprite(const std::string& texture, float x, float y, float w, float h);
    void SetSprite(const std::string& texture);
    // Used, not owned: its owner keeps it alive as long as this entity uses it.
    void SetSprite(oakSprite* sprite);
    void SetSprite(const oakSprite& sprite);
    oakSprite* GetSprite() const { return mSprite; }

    void Render() override;

protected:
    void DeleteSprite();

    oakSprite* mSprite = nullptr;
    std::uint32_t mDrawColor = 0xFFFFFFFFu;
    std::uint32_t mRestoreColor = 0xFFFFFFFFu;
    bool mOwnsSprite = false;
};

class CAnimEntity : public CEntity, public IAnimationOwner {
public:
    CAnimEntity();
    ~CAnimEntity() override;

    void SetAnimation(const std::string& texture, int frames, float fps, float x, float y, float w, float h);
    void SetAnimation(oakAnimation* animation);
    void SetAnimation(const oakAnimation& animation);
    oakAnimation* GetAnimation() { return mAnimation; }
    oakAnimation* GetShownAnimation() override { return mAnimation; }

    void Update(float dt) override;
    void Render() override;

protected:
    void DeleteAnimation();

    oakAnimation* mAnimation = nullptr;
    bool mOwnsAnimation = false;
    std::uint32_t mDrawColor = 0xFFFFFFFFu;
    std::uint32_t mRestoreColor = 0xFFFFFFFFu;
};

}  // namespace PlinthFramework
