// A scripted screen with a registry of its game objects, found by name. Objects are made
// through the application's factory, so that the game decides their concrete classes.
#pragma once

#include <string>
#include <vector>

#include "Tarrock/Screens/ScreenEx.h"

namespace Tarrock {

class CAnimation;
class CGameObjectBase;

class CGameScreen : public CScreenEx {
public:
    explicit CGameScreen(const std::string& name);
    // Unregisters the objects, the last registered first; they go with the screen's tree.
    ~CGameScreen() override;

    // An object stands in one registry at a time and at most once: registering it on this
    // screen takes it out of another screen's registry, and again on this one only
    // re-attaches it.
    void RegisterGameObject(CGameObjectBase* object);
    // An object that is not in the registry is left untouched.
    void UnregisterGameObject(CGameObjectBase* object);

    // The first registered object of that (local) name; null when there is none.
    CGameObjectBase* GetObject(const std::string& name) const;
    const std::vector<CGameObjectBase*>& GetObjects() const { return mObjects; }
    bool HasObject(const std::string& name) const { return GetObject(name) != nullptr; }

    // A new object from the application's factory, registered on this screen. The angle is
    // in degrees. Null, after a log row, without a factory or an animation, or when the
    // factory makes nothing of the name.
    CGameObjectBase* CreateObject(const std::string& name, CAnimation* animation, float x, float y, float z,
                                  float angle, float scaleX, float scaleY);
    // Out of the registry and the screen's tree, still alive.
    void RemoveObject(const std::string& name);
    // As RemoveObject, then destroyed.
    void DeleteObject(const std::string& name);

private:
    std::vector<CGameObjectBase*> mObjects;
};

}  // namespace Tarrock
