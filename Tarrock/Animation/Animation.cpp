/*
 * Wraps the engine's oakAnimation so that each animation holds the cache's handles to its texture
 * and, optionally, its mask. Those handles keep the textures loaded for as long as the animation
 * lives. The factories build one-frame animations over the whole image, with the hot spot at its
 * centre. Colours pass between scripts and sprites as text: ColorFromString reads it and
 * IntToHexString writes the "0x" and eight-digit form that ParseHexColor reads back.
 */
#include "Tarrock/Animation/Animation.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"

namespace Tarrock {

namespace {

// This is only a warning threshold: CreateEmptyAnimation logs the warning and still creates the
// texture at the size asked for.
const int kMaxEmptyAnimationSide = 2048;

// The size of the image as loaded, before edge padding; 0 x 0 for no texture.
void ImageSize(HTEXTURE tex, int* w, int* h) {
    *w = *h = 0;
    if (!tex) return;
    OAK* oak = OAK_Impl::Instance();
    if (!oak) return;
    *w = oak->Texture_GetWidth(tex, true);
    *h = oak->Texture_GetHeight(tex, true);
}

// A missing texture gives a 0 x 0 rectangle; a 256 x 128 image gives the rectangle 0, 0, 256, 128
// with the hot spot at 128, 64.
CAnimation* WholeImageAnimation(const CAnimation::TextureHandle& texture) {
    int w = 0, h = 0;
    ImageSize(texture.GetValue(), &w, &h);
    CAnimation* animation = new CAnimation(texture, 1, 0.0f, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    animation->SetHotSpot(w * 0.5f, h * 0.5f);
    return animation;
}

}  // namespace

// The base gets the raw texture value, while mTexture keeps the handle, so the texture stays
// loaded while this animation exists.
CAnimation::CAnimation(const TextureHandle& texture, int frames, float fps, float x, float y, float w, float h)
    : oakAnimation(texture.GetValue(), frames, fps, x, y, w, h), mTexture(texture) {}

// Copying both handles keeps the texture and the mask alive for the copy as well as for the
// source.
CAnimation::CAnimation(const CAnimation& other) : oakAnimation(other), mTexture(other.mTexture), mMask(other.mMask) {}

// The mask handle goes first, then the texture handle, then the base: member order does it.
CAnimation::~CAnimation() = default;

void CAnimation::SetMask(const std::string& name, float x, float y, float w, float h) {
    // Assigning the new handle lets go of any earlier mask before the base is pointed at the new
    // one.
    mMask = CResourceManager::GetInstance()->GetTexture(name, false);
    SetMaskTexture(mMask.GetValue(), x, y, w, h);
}

void CAnimation::SetMask(const std::string& name) {
    mMask = CResourceManager::GetInstance()->GetTexture(name, false);
    int w = 0, h = 0;
    ImageSize(mMask.GetValue(), &w, &h);
    SetMaskTexture(mMask.GetValue(), 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
}

void CAnimation::DeleteMask() {
    mMask = TextureHandle();
    SetMaskTexture(0, 0.0f, 0.0f, 0.0f, 0.0f);
}

void CAnimation::CreateMask(float x, float y, float w, float h) {
    // The texture size truncates: a width of 100.7 makes a 100-pixel texture, while the rectangle
    // keeps 100.7.
    mMask = CResourceManager::GetInstance()->CreateTexture(static_cast<int>(w), static_cast<int>(h));
    SetMaskTexture(mMask.GetValue(), x, y, w, h);
}

CAnimation* CreateEmptyAnimation(int w, int h) {
    if (w > kMaxEmptyAnimationSide || h > kMaxEmptyAnimationSide)
        CGameLog::Instance()->Warning("(CreateEmptyAnimation) Animation created by more than the permissible size.");
    CAnimation::TextureHandle texture = CResourceManager::GetInstance()->CreateTexture(w, h);
    CAnimation* animation =
        new CAnimation(texture, 1, 0.0f, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    animation->SetHotSpot(w * 0.5f, h * 0.5f);
    return animation;
}

CAnimation* CreateAnimationByTextureName(const std::string& name) {
    return WholeImageAnimation(CResourceManager::GetInstance()->GetTexture(name, false));
}

CAnimation* CloneAnimation(const CAnimation* source) {
    if (!source) return nullptr;
    return WholeImageAnimation(source->GetTextureHandle());
}

void DeleteScriptAnimation(CAnimation* animation) {
    if (!animation) return;
    // Throwing before the delete leaves the animation whole and still held by its object.
    if (animation->IsAdopted())
        throw std::invalid_argument("the animation belongs to a game object, which frees it; it cannot be deleted");
    DeleteScriptObject(animation);
}

// An index of -1 colours all four corners.
void SetSpriteColor(oakSprite& sprite, const std::string& color) { sprite.SetColor(ColorFromString(color), -1); }

// Only corner 0's colour is read.
std::string GetSpriteColorStr(const oakSprite& sprite) { return IntToHexString(sprite.GetColor(0)); }

std::uint32_t ParseHexColor(const std::string& text) {
    std::uint32_t value = 0;
    for (unsigned char c : text) {
        unsigned digit = c;
        // The letters 'a' to 'f' drop to the six codes just after '9', which stay below 'A', so
        // the next step leaves them alone and subtracting '0' gives 10 to 15.
        if (digit >= 'a') digit -= 39;
        if (digit >= 'A') digit -= 7;
        digit -= '0';  // below '0' wraps above 15 and becomes 15 like any other non-digit
        if (digit > 15) digit = 15;
        // Each character adds four bits. In "0x80FF00FF" the prefix's 0 and 15 are shifted out
        // past bit 31, which leaves 0x80FF00FF.
        value = (value << 4) | digit;
    }
    return value;
}

std::uint32_t ColorFromString(const std::string& text) {
    // Only a lower-case "0x" prefix picks the hexadecimal path.
    if (text.compare(0, 2, "0x") == 0) return ParseHexColor(text);
    std::istringstream in(text);
    std::uint32_t value = 0;
    if (!(in >> value)) return 0;
    return value;
}

std::string IntToHexString(std::uint32_t value) {
    char text[16];
    // The "0x", eight digits and the terminator use 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace Tarrock
