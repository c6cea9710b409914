// The hidden-object scene of a level: the named game objects the player points at, clicks
// and uses tools on. Every frame it finds the object under the mouse by the per-pixel test
// and reports movement, entering and leaving objects, its update and the mouse buttons to
// the level's script object.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Screens/Level/PlayField/LevelScreenInterface.h"
#include "Tarrock/Screens/GameScreen.h"
#include "Tarrock/Timer/Timer.h"
#include "framework/Entity/Entity.h"
#include "platform/helpers/oakVector.h"

namespace Tarrock {
class CAnimation;
}
class CGameObject;

class CPlayField : public PlinthFramework::CEntity {
public:
    typedef std::list<CGameObject*> ObjectList;

    // Enters the entity manager and becomes the script global "play_field". The screen is
    // the level screen; its level object, panel and inventory are reached through
    // ILevelScreen when it has them.
    explicit CPlayField(Tarrock::CGameScreen* levelScreen);
    // Saves the players. The objects are not freed here: they are entities like any other.
    ~CPlayField() override;

    void Update(float dt) override;
    void Render() override {}
    void Stop() override;
    void Go() override;
    void OnActivate() override {}
    void OnDeactivate() override {}
    // Button 1 is the left one, 2 the right one.
    virtual void OnMouseButton(int button, bool down);

    // The angle is in degrees. A name in use gives the object that has it (the animation,
    // when it is no game object's, is freed: nobody else would free it).
    CGameObject* CreateObject(const std::string& name, Tarrock::CAnimation* animation, float x, float y, float z,
                              float angle, float scaleX, float scaleY);
    bool HasObject(const std::string& name) const { return mByName.count(name) != 0; }
    CGameObject* GetObject(const std::string& name) const;
    const ObjectList& GetObjects() const { return mObjects; }
    // Out of the play field, the level's registry and the tree; still alive.
    void RemoveObject(const std::string& name);
    // As RemoveObject, then destroyed.
    void DeleteObject(const std::string& name);
    CGameObject* FindObjectByPos(const oakVector& point) const;
    CGameObject* GetObjectUnderMouse() const { return mUnderMouse; }
    void UpdateObjectUnderMouse();
    // Null once the level screen has gone.
    Tarrock::CGameScreen* GetLevelScreen() const;

    void SetTool(const std::string& tool) { mTool = tool; }
    const std::string& GetTool() const { return mTool; }
    // Tells the level script at once, or in the play field's next update while the level
    // object is still being made.
    void OnToolFound(const std::string& tool, CGameObject* object);

    void IgnoreOnTestPoint(const std::string& name) { mIgnored.insert(name); }
    void DoNotIgnoreOnTestPoint(const std::string& name) { mIgnored.erase(name); }
    bool IsIgnoredOnTestPoint(const std::string& name) const { return mIgnored.count(name) != 0; }

    void ShowWrongObjectEffect() {}
    Tarrock::Timer& GetTimer() { return mTimer; }
    float GetMaxObjectZ() const;
    // Tints the objects named "area..." by their kind, or gives them back their colours.
    void ShowAreas(bool show);

    // Called by a game object of this play field as it is freed.
    void ObjectGone(CGameObject* object);

    static bool GetTrackObjectUnderMouse();
    static void SetTrackObjectUnderMouse(bool track);

private:
    // A method of the level object; nothing while there is none. A method the object lacks
    // is reported once for the level and then skipped.
    template <class... Args>
    void CallLevel(const char* method, Args&&... args) {
        Tarrock::CGameScreen* screen = GetLevelScreen();
        if (!screen || !mLevel) return;
        luabind::object level = mLevel->GetLevelObject();
        screen->CallScriptMethod(level, method, std::forward<Args>(args)...);
    }
    bool HasLevelObject() const;
    void Forget(ObjectList::iterator it);
    void SetPausedMedia(bool paused);

    ObjectList mObjects;
    std::map<std::string, ObjectList::iterator> mByName;
    Tarrock::CGameScreen* mScreen = nullptr;
    ILevelScreen* mLevel = nullptr;
    // The level screen's life: the play field may outlive it in the entity manager's last pass.
    Tarrock::LifeTokenPtr mScreenToken;
    CGameObject* mUnderMouse = nullptr;
    // The object under the mouse once its enter has been called: only it gets a leave.
    CGameObject* mEntered = nullptr;
    float mPrevMouseX = 0.0f;
    float mPrevMouseY = 0.0f;
    std::string mTool;
    std::set<std::string> mIgnored;
    Tarrock::Timer mTimer;
    std::map<std::string, std::uint32_t> mSavedAreaColours;
};
