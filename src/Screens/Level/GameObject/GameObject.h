// The object of a play field: a game object that draws its animation faded by its screen
// opacity; and the game's factory, through which scenes make game objects.
#pragma once

#include <string>

#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "platform/utils/FactoryBase.h"

class CPlayField;

class CGameObject : public Tarrock::CGameObjectBase {
public:
    CGameObject(const std::string& name, Tarrock::CAnimation* animation, float x, float y, float z, float angle,
                float scaleX, float scaleY);
    // Tells its play field that it is gone.
    ~CGameObject() override;

    void Render() override;

    // Written only by the play field that lists the object.
    CPlayField* GetPlayField() const { return mPlayField; }
    void SetPlayField(CPlayField* field) { mPlayField = field; }

private:
    CPlayField* mPlayField = nullptr;
};

namespace Tarrock {

class CFactory : public CFactoryBase {
public:
    // A new game object for every call, also for a name in use: uniqueness is the play
    // field's business.
    CGameObjectBase* CreateObject(const std::string& name, CAnimation* animation, float x, float y, float z,
                                  float angle, float scaleX, float scaleY) override;
};

}  // namespace Tarrock
