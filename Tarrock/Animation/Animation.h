// The engine's picture object: an animation that keeps its texture, and optionally a
// mask texture, alive through the cache's handles; and the text form of colours that
// scripts use.
#pragma once

#include <cstdint>
#include <string>

#include "Tarrock/Resources/ResourceManager.h"
#include "platform/helpers/oakAnimation.h"

namespace Tarrock {

class CAnimation : public oakAnimation {
public:
    typedef CResourceManager::TextureHandle TextureHandle;

    CAnimation(const TextureHandle& texture, int frames, float fps, float x, float y, float w, float h);
    CAnimation(const CAnimation& other);
    ~CAnimation() override;

    CAnimation& operator=(const CAnimation&) = delete;

    // The mask rectangle in pixels of the mask texture; without one, its whole image.
    void SetMask(const std::string& name, float x, float y, float w, float h);
    void SetMask(const std::string& name);
    void DeleteMask();
    // A blank mask texture outside the cache's names, for something to draw into.
    void CreateMask(float x, float y, float w, float h);

    const TextureHandle& GetTextureHandle() const { return mTexture; }
    const TextureHandle& GetMaskHandle() const { return mMask; }

    // Set while a game object holds the animation: the object alone frees it then, and a
    // script's delete of it is refused. A copy starts out free.
    bool IsAdopted() const { return mAdopted; }
    void SetAdopted(bool adopted) { mAdopted = adopted; }

private:
    TextureHandle mTexture;
    TextureHandle mMask;
    bool mAdopted = false;
};

// Each returns a new animation that belongs to the caller.
CAnimation* CreateEmptyAnimation(int w, int h);
CAnimation* CreateAnimationByTextureName(const std::string& name);
// A one-frame animation over the whole of the same texture; nothing else is copied.
CAnimation* CloneAnimation(const CAnimation* source);
// What a script's "DeleteAnimation" does: frees an animation the script owns (nil:
// nothing). One that a game object holds is refused with std::invalid_argument, which
// reaches the script as an error: freeing it would leave the object drawing freed memory.
void DeleteScriptAnimation(CAnimation* animation);

void SetSpriteColor(oakSprite& sprite, const std::string& color);
std::string GetSpriteColorStr(const oakSprite& sprite);

// "0x..." is read as hexadecimal digits, anything else as a decimal number; 0 when it is neither.
std::uint32_t ColorFromString(const std::string& text);
std::uint32_t ParseHexColor(const std::string& text);
// "0x" and eight upper-case digits.
std::string IntToHexString(std::uint32_t value);

}  // namespace Tarrock
