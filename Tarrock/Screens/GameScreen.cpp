/*
 * Keeps a list of raw pointers to game objects and keeps each object's owner screen in step with
 * that list. Registering moves an object over from another screen, and unregistering clears the
 * owner only when it is this screen. CreateObject makes objects through the application's factory
 * and registers them. RemoveObject and DeleteObject find an object by name, unregister it and
 * detach it, and DeleteObject also destroys it.
 */
#include "Tarrock/Screens/GameScreen.h"

#include <algorithm>

#include "Tarrock/Application/Application.h"
#include "Tarrock/Engine/GameObject/GameObjectBase.h"
#include "platform/log/GameLog.h"

namespace Tarrock {

CGameScreen::CGameScreen(const std::string& name) : CScreenEx(name) {}

CGameScreen::~CGameScreen() {
    while (!mObjects.empty()) UnregisterGameObject(mObjects.back());
}

void CGameScreen::RegisterGameObject(CGameObjectBase* object) {
    if (!object) return;
    CGameScreen* owner = object->GetOwnerScreen();
    if (owner && owner != this) owner->UnregisterGameObject(object);
    // A second registration adds no duplicate entry, but AttachTo still runs again.
    if (std::find(mObjects.begin(), mObjects.end(), object) == mObjects.end()) mObjects.push_back(object);
    object->SetOwnerScreen(this);
    object->AttachTo(this);
}

void CGameScreen::UnregisterGameObject(CGameObjectBase* object) {
    auto it = std::find(mObjects.begin(), mObjects.end(), object);
    if (it == mObjects.end()) return;
    mObjects.erase(it);
    if (object->GetOwnerScreen() == this) object->SetOwnerScreen(nullptr);
}

CGameObjectBase* CGameScreen::GetObject(const std::string& name) const {
    for (CGameObjectBase* object : mObjects)
        if (object->GetName() == name) return object;
    return nullptr;
}

CGameObjectBase* CGameScreen::CreateObject(const std::string& name, CAnimation* animation, float x, float y, float z,
                                           float angle, float scaleX, float scaleY) {
    CApplication* app = dynamic_cast<CApplication*>(GetEntityEngine());
    boost::shared_ptr<CFactoryBase> factory = app ? app->GetFactory() : boost::shared_ptr<CFactoryBase>();
    if (!factory) {
        CGameLog::Instance()->Error("CreateObject: there is no game-object factory to make \"" + HtmlEscape(name) +
                                    "\"");
        return nullptr;
    }
    if (!animation) {
        CGameLog::Instance()->Error("CreateObject: no animation given for \"" + HtmlEscape(name) + "\"");
        return nullptr;
    }
    // Converts degrees to radians: 90 becomes about 1.5707964.
    const float radians = angle * 3.1415927f / 180.0f;
    CGameObjectBase* object = factory->CreateObject(name, animation, x, y, z, radians, scaleX, scaleY);
    if (!object) {
        CGameLog::Instance()->Error("CreateObject: the factory made nothing of \"" + HtmlEscape(name) + "\"");
        return nullptr;
    }
    RegisterGameObject(object);
    return object;
}

void CGameScreen::RemoveObject(const std::string& name) {
    CGameObjectBase* object = GetObject(name);
    if (!object) return;
    UnregisterGameObject(object);
    object->Detach();
}

void CGameScreen::DeleteObject(const std::string& name) {
    CGameObjectBase* object = GetObject(name);
    if (!object) return;
    UnregisterGameObject(object);
    object->Detach();
    // The pointer leaves the list before Destroy runs, so the list never holds a destroyed object.
    object->Destroy();
}

}  // namespace Tarrock
