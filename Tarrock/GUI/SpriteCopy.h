// A control's own copy of a sprite it draws, with references to the sprite's textures
// when they come from the texture cache (an animation's), so that a script freeing the
// animation it gave does not free a texture the control still draws or hit-tests.
#pragma once

#include <memory>

#include "Tarrock/Animation/Animation.h"
#include "platform/helpers/oakSprite.h"

namespace Tarrock {

class CSpriteCopy {
public:
    CSpriteCopy() = default;
    // Null gives an empty copy.
    explicit CSpriteCopy(const oakSprite* source) { Assign(source); }

    void Assign(const oakSprite* source) {
        mTexture = CAnimation::TextureHandle();
        mMask = CAnimation::TextureHandle();
        if (!source) {
            mSprite.reset();
            return;
        }
        if (const CAnimation* animation = dynamic_cast<const CAnimation*>(source)) {
            mTexture = animation->GetTextureHandle();
            mMask = animation->GetMaskHandle();
        }
        mSprite = std::make_shared<oakSprite>(*source);
    }

    oakSprite* Get() const { return mSprite.get(); }
    const std::shared_ptr<oakSprite>& Shared() const { return mSprite; }
    explicit operator bool() const { return mSprite != nullptr; }

private:
    CAnimation::TextureHandle mTexture;
    CAnimation::TextureHandle mMask;
    std::shared_ptr<oakSprite> mSprite;
};

}  // namespace Tarrock
