// The factory through which the engine creates game objects by name: the game
// decides which concrete class a scene object has.
#pragma once

#include <string>

namespace Tarrock {

class CAnimation;
class CGameObjectBase;

class CFactoryBase {
public:
    virtual ~CFactoryBase() = default;
    // A new object, or null when the name means nothing to the factory. The angle is in radians.
    virtual CGameObjectBase* CreateObject(const std::string& name, CAnimation* animation, float x, float y, float z,
                                          float angle, float scaleX, float scaleY) = 0;
};

}  // namespace Tarrock
