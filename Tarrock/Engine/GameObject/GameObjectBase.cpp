#include "Tarrock/Engine/GameObject/GameObjectBase.h"

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Screens/GameScreen.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace Tarrock {

CGameObjectBase::CGameObjectBase(const std::string& name, CAnimation* animation, float x, float y, float z,
                                 float angle, float scaleX, float scaleY)
    : mAnimation(animation) {
    SetName(name);
    SetOpacity((mAnimation->GetColor(0) >> 24) != 0 ? 1.0f : 0.0f);
    if (mAnimation->GetSpeed() > 0.0f) mAnimation->Play();
    SetXY(x, y);
    SetZ(z);
    SetAngle(angle);
    SetScaleX(scaleX);
    SetScaleY(scaleY);
}

CGameObjectBase::~CGameObjectBase() {
    if (mOwnerScreen) mOwnerScreen->UnregisterGameObject(this);
    delete mAnimation;
}

}  // namespace Tarrock
