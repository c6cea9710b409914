// Small drawing helpers the controls share.
#pragma once

#include <cstdint>

#include "platform/helpers/oakSprite.h"

namespace Tarrock {

// Multiplies the alpha of a sprite's four corners by an opacity (the first corner's
// alpha for all four) and puts the corners back when it goes.
class ScopedSpriteOpacity {
public:
    ScopedSpriteOpacity(oakSprite& sprite, float opacity) : mSprite(sprite) {
        for (int i = 0; i < 4; ++i) mSaved[i] = sprite.GetColor(i);
        sprite.SetColor(WithOpacity(mSaved[0], opacity));
    }
    ~ScopedSpriteOpacity() {
        for (int i = 0; i < 4; ++i) mSprite.SetColor(mSaved[i], i);
    }
    ScopedSpriteOpacity(const ScopedSpriteOpacity&) = delete;
    ScopedSpriteOpacity& operator=(const ScopedSpriteOpacity&) = delete;

    // The colour with its alpha times the opacity, truncated.
    static std::uint32_t WithOpacity(std::uint32_t color, float opacity) {
        float a = static_cast<float>(color >> 24) * opacity;
        if (!(a > 0.0f)) a = 0.0f;
        if (a > 255.0f) a = 255.0f;
        return (color & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
    }

private:
    oakSprite& mSprite;
    std::uint32_t mSaved[4];
};

}  // namespace Tarrock
