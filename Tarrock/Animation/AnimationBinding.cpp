// The script classes "spr", "Animation" and "CAnimation" and the animation factories.
// Scripts get these objects only from factories and getters; nothing here is constructed
// by a script. Numbers a script hands in (corner indices, texture numbers) are checked
// before they reach the sprite.
#include <cmath>
#include <luabind/luabind.hpp>
#include <luabind/out_value_policy.hpp>
#include <stdexcept>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/oak/oak_impl.h"

using Tarrock::CAnimation;

namespace {

// This can be null, so each caller checks it before use.
OAK* Core() { return OAK_Impl::Instance(); }

// A script's corner index: 0..3, and -1 for all four where that is allowed.
void CheckCornerIndex(int index, bool allowAll) {
    // For example, 2 passes either way, -1 passes only where all corners are allowed, and 4 always
    // throws.
    if ((index >= 0 && index < 4) || (allowAll && index == -1)) return;
    throw std::invalid_argument(allowAll ? "vertex index must be -1 or 0..3" : "vertex index must be 0..3");
}

// A getter returns a single colour, so -1 for all four corners is refused here.
std::uint32_t SpriteColor(const oakSprite& sprite, int index) {
    CheckCornerIndex(index, false);
    return sprite.GetColor(index);
}

// The colour text goes through ColorFromString, so both "0xFF00FF00" and decimal text work, and
// text that is neither sets 0.
void SetVertexColor(oakAnimation& animation, const std::string& color, int index) {
    CheckCornerIndex(index, true);
    animation.SetColor(Tarrock::ColorFromString(color), index);
}

// A number from a script names a texture only when the core's table knows it; 0 is none.
void SetTexture(oakAnimation& animation, std::uint32_t texture) {
    // Texture 0 clears the texture without any check. Any other number must report a width above
    // 0, and with no core every nonzero number is refused.
    if (texture != 0) {
        OAK* oak = Core();
        bool known = oak && oak->Texture_GetWidth(texture) > 0;
        if (!known) throw std::invalid_argument("no such texture");
    }
    animation.SetTexture(texture);
}

// Returns the same raw number that SetTexture takes.
std::uint32_t GetTexture(const oakAnimation& animation) { return animation.GetTexture(); }

// GetHotSpot fills two values; scripts read each one through its own getter.
float GetHotX(const oakAnimation& animation) {
    float x = 0.0f, y = 0.0f;
    animation.GetHotSpot(&x, &y);
    return x;
}

float GetHotY(const oakAnimation& animation) {
    float x = 0.0f, y = 0.0f;
    animation.GetHotSpot(&x, &y);
    return y;
}

void SetFlip(oakSprite& sprite, bool x, bool y, bool hotSpot) { sprite.SetFlip(x, y, hotSpot); }

// Shifts the source rectangle with wrap-around over the image; a texture without an
// image size has nothing to wrap into and the rectangle stays.
void ChangeTextureRect(oakAnimation& animation, float dx, float dy) {
    // With W = 256, x = 200 and dx = 100, nx becomes 300 - 256 = 44. With x = 10 and dx = -30,
    // floor(-20 / 256) is -1, so nx becomes 236. Using floor keeps negative results inside 0 to W
    // as well.
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    animation.GetTextureRect(&x, &y, &w, &h);
    OAK* oak = Core();
    if (!oak) return;
    float W = static_cast<float>(oak->Texture_GetWidth(animation.GetTexture(), true));
    float H = static_cast<float>(oak->Texture_GetHeight(animation.GetTexture(), true));
    // The image size is read as loaded, the same measure ImageSize uses for whole-image
    // animations.
    if (W <= 0.0f || H <= 0.0f) return;
    float nx = x + dx, ny = y + dy;
    nx -= W * std::floor(nx / W);
    ny -= H * std::floor(ny / H);
    // The qualified call runs oakSprite's SetTextureRect even where oakAnimation declares its own,
    // which SetAnimationTextureRect calls instead. Width and height stay as they were.
    animation.oakSprite::SetTextureRect(nx, ny, w, h);
}

void SetAnimationTextureRect(oakAnimation& animation, float x, float y, float w, float h) {
    animation.SetTextureRect(x, y, w, h);
}

// Giving the two wrappers their own names lets both be bound as "SetMask"; a script that passes
// only a name gets the whole-image form.
void SetMaskRect(CAnimation& animation, const std::string& name, float x, float y, float w, float h) {
    animation.SetMask(name, x, y, w, h);
}

void SetMaskWhole(CAnimation& animation, const std::string& name) { animation.SetMask(name); }

}  // namespace

bool RegisterSpriteAnimationBinding() {
    using namespace luabind;
    // The bindings go into the Lua state that the script manager holds.
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Each class names its base, so a script's "Animation" or "CAnimation" also takes every "spr"
    // method, with Animation's own GetWidth, GetHeight, SetColor and GetColor replacing spr's. The
    // pure_out_value policies make GetMaskOffset and GetMaskScale return their two numbers to the
    // script instead of taking pointers.
    module(L)[class_<oakSprite, Tarrock::ScriptHandle<oakSprite> >("spr")
                  .def("__tostring", &Tarrock::ScriptObjectText)
                  .def("__eq", &Tarrock::ScriptObjectEquals)
                  .def("SetFlip", &SetFlip)
                  .def("SetColor", &Tarrock::SetSpriteColor)
                  .def("GetColor", &SpriteColor)
                  .def("GetWidth", &oakSprite::GetWidth)
                  .def("GetHeight", &oakSprite::GetHeight)
                  .def("SetMaskHotSpot", &oakSprite::SetMaskHotSpot)
                  .def("SetMaskOffset", &oakSprite::SetMaskOffset)
                  .def("GetMaskOffset", &oakSprite::GetMaskOffset, pure_out_value(_2) + pure_out_value(_3))
                  .def("SetMaskScale", &oakSprite::SetMaskScale)
                  .def("GetMaskScale", &oakSprite::GetMaskScale, pure_out_value(_2) + pure_out_value(_3))
                  .def("SetClampMode", &oakSprite::SetClampMode)
                  .def("GetClampMode", &oakSprite::GetClampMode),
              class_<oakAnimation, oakSprite, Tarrock::ScriptHandle<oakAnimation> >("Animation")
                  .def("Play", &oakAnimation::Play)
                  .def("Stop", &oakAnimation::Stop)
                  .def("Resume", &oakAnimation::Resume)
                  .def("IsPlaying", &oakAnimation::IsPlaying)
                  .def("GetFrame", &oakAnimation::GetFrame)
                  .def("SetFrame", &oakAnimation::SetFrame)
                  .def("GetFrames", &oakAnimation::GetFrames)
                  .def("SetFrames", &oakAnimation::SetFrames)
                  .def("Rewind", &oakAnimation::Rewind)
                  .def("SetOrigWidth", &oakAnimation::SetOrigWidth)
                  .def("SetMode", &oakAnimation::SetMode)
                  .def("GetMode", &oakAnimation::GetMode)
                  .def("SetHotSpot", &oakAnimation::SetHotSpot)
                  .def("GetHotX", &GetHotX)
                  .def("GetHotY", &GetHotY)
                  .def("SetBlendMode", &oakAnimation::SetBlendMode)
                  .def("GetBlendMode", &oakAnimation::GetBlendMode)
                  .def("GetWidth", &oakAnimation::GetWidth)
                  .def("GetHeight", &oakAnimation::GetHeight)
                  .def("SetSpeed", &oakAnimation::SetSpeed)
                  .def("GetSpeed", &oakAnimation::GetSpeed)
                  .def("SetColor", &Tarrock::SetSpriteColor)
                  .def("SetVertexColor", &SetVertexColor)
                  .def("GetColorStr", &Tarrock::GetSpriteColorStr)
                  .def("GetColor", &SpriteColor)
                  .def("ChangeTextureRect", &ChangeTextureRect)
                  .def("SetTextureRect", &SetAnimationTextureRect)
                  .def("SetTexture", &SetTexture)
                  .def("GetTexture", &GetTexture),
              class_<CAnimation, oakAnimation, Tarrock::ScriptHandle<CAnimation> >("CAnimation")
                  .def("SetMask", &SetMaskRect)
                  .def("SetMask", &SetMaskWhole)
                  .def("DeleteMask", &CAnimation::DeleteMask),
              def("CreateEmptyAnimation", &Tarrock::CreateEmptyAnimation),
              def("CreateAnimationByTextureName", &Tarrock::CreateAnimationByTextureName),
              def("CloneAnimation", &Tarrock::CloneAnimation),
              def("SetSpriteColor", &Tarrock::SetSpriteColor),
              def("GetSpriteColorStr", &Tarrock::GetSpriteColorStr)];
    // This returns true in every case.
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterSpriteAnimationBinding)
