// The engine's sprite and animation entities, the classes scripts see as "Sprite" and
// "AnimEntity".
#pragma once

#include <cstdint>
#include <string>

#include "framework/Entity/SpriteEntity.h"
#include "platform/helpers/oakRect.h"

namespace Tarrock {

class CSpriteExEntity : public PlinthFramework::CSpriteEntity {
public:
    CSpriteExEntity() = default;
    ~CSpriteExEntity() override;

    void SetHotSpot(float x, float y);
    // x1, y1 the corner, x2, y2 the width and height.
    oakRect GetTextureRect() const;
    void SetTextureRect(const oakRect& rect);
    void SetColor(std::uint32_t color) { mColor = color; }
    // The text form changes the drawing colour as the number form does, and the sprite's
    // own vertex colours besides.
    void SetColor(const std::string& color);
    std::uint32_t GetColor() const { return mColor; }

    void Render() override;

private:
    std::uint32_t mColor = 0xFFFFFFFFu;
};

class CAnimExEntity : public PlinthFramework::CAnimEntity {
public:
    CAnimExEntity() = default;
    ~CAnimExEntity() override;

    // The resource script's animation of that name, which stays the resource manager's.
    void SetAnimRef(const std::string& name);
    void SetHotSpot(float x, float y);
    void Play();
    void SetFrame(int frame);
    void SetFlip(bool x, bool y, bool hotSpot);
    void SetPosXY(float x, float y);
    void SetScaleXY(float sx, float sy);
    void SetPosZ(float z);
    void SetColor(const std::string& color);
    void SetBlendMode(int mode);
    void SetMode(int mode);
};

// The script factories: the entity manager owns what they make.
CSpriteExEntity* CreateSpriteEntity();
CAnimExEntity* CreateAnimationEntity();

}  // namespace Tarrock
