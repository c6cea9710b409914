/*
 * Draws each play-field object with its animation's four vertex colours faded by the object's
 * screen opacity, then puts the stored colours back. The fade therefore never stays on an
 * animation that other objects may share. A freed object tells its play field, and the game's
 * factory makes a CGameObject for each object the engine asks for.
 */
#include "Screens/Level/GameObject/GameObject.h"

#include <cstdint>

#include "Screens/Level/PlayField/PlayField.h"
#include "Tarrock/Animation/Animation.h"

CGameObject::CGameObject(const std::string& name, Tarrock::CAnimation* animation, float x, float y, float z,
                         float angle, float scaleX, float scaleY)
    : CGameObjectBase(name, animation, x, y, z, angle, scaleX, scaleY) {}

CGameObject::~CGameObject() {
    // Keeps the play field's list, name map and mouse pointers from holding a freed object.
    if (mPlayField) mPlayField->ObjectGone(this);
}

void CGameObject::Render() {
    const float opacity = GetScrOpacity();
    // The negated test also returns on a NaN opacity, so only a positive opacity draws.
    if (!(opacity > 0.0f)) return;
    Apply();
    Tarrock::CAnimation& animation = GetAnimation();
    std::uint32_t colours[4];
    for (int i = 0; i < 4; ++i) {
        colours[i] = animation.GetColor(i);
        // Alpha is the top byte: 0xFF at opacity 0.5 gives 127.5, truncated to 127; an opacity
        // above 1 can pass 255, so it is clamped.
        const auto alpha = static_cast<std::uint32_t>(static_cast<float>(colours[i] >> 24) * opacity);
        animation.SetColor((colours[i] & 0x00FFFFFFu) | ((alpha > 255u ? 255u : alpha) << 24), i);
    }
    animation.RenderEx(GetScrX(), GetScrY(), GetScrAngle(), GetScrScaleX(), GetScrScaleY());
    for (int i = 0; i < 4; ++i) animation.SetColor(colours[i], i);
    Restore();
}

namespace Tarrock {

CGameObjectBase* CFactory::CreateObject(const std::string& name, CAnimation* animation, float x, float y, float z,
                                        float angle, float scaleX, float scaleY) {
    return new CGameObject(name, animation, x, y, z, angle, scaleX, scaleY);
}

}  // namespace Tarrock
