// The scene object a player looks at and clicks: an animation drawn at the entity's
// transform. It enters the entity manager when it is built; a game screen may keep it in
// its registry of objects by name.
#pragma once

#include <string>

#include "Tarrock/Entity/AutoRegisterEntity.h"
#include "Tarrock/Render/RenderClipper.h"

namespace Tarrock {

class CAnimation;
class CGameScreen;

class CGameObjectBase : public CAutoRegisterEntity, public CRenderClipper {
public:
    // Takes the animation over; the angle is in radians.
    CGameObjectBase(const std::string& name, CAnimation* animation, float x, float y, float z, float angle,
                    float scaleX, float scaleY);
    // Leaves its game screen's registry first.
    ~CGameObjectBase() override;

    CAnimation& GetAnimation() const { return *mAnimation; }

    // Written only by the game screen's registry.
    CGameScreen* GetOwnerScreen() const { return mOwnerScreen; }
    void SetOwnerScreen(CGameScreen* screen) { mOwnerScreen = screen; }

private:
    CAnimation* mAnimation = nullptr;
    CGameScreen* mOwnerScreen = nullptr;
};

}  // namespace Tarrock
