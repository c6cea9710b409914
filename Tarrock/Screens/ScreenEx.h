// The screen that scripts create and fill: it enters the entity manager itself, owns a
// timer for its scripts' delayed actions, listens to its buttons and list boxes and tells
// its delegate (the screen controller) once that it has finished.
#pragma once

#include <luabind/object.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Tarrock/Screens/ScreenEntity.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Timer/Timer.h"
#include "framework/GUI/Listeners.h"

namespace Tarrock {

class CAnimation;
class CAnimExEntity;
class CScreenExDelegate;

class CScreenEx : public CScreenEntity, public PlinthFramework::CButtonListener, public PlinthFramework::CListboxListener {
public:
    explicit CScreenEx(const std::string& name);
    ~CScreenEx() override;

    // The fade step, then the timer unless it is paused.
    void Update(float dt) override;
    // OnShow, then the screen's ScreenShow.
    void Show() override;
    // The destroying fade; the screen finishes at once, while it still fades out.
    void ScreenDestroy() override;

    virtual void OnShow() {}
    virtual void OnFinish() {}

    // The first call finishes the screen; later ones do nothing.
    void Finish();
    bool IsFinished() const { return mFinished; }

    Timer& GetTimer() { return mTimer; }

    // A new animation entity, a child of the screen, showing a one-frame animation over the
    // whole named texture. The screen keeps the animation and frees it, with its texture
    // reference, when it goes; an entity that outlives the screen is left without a picture.
    CAnimExEntity* CreateAnimation(const std::string& texture);
    // A new animation entity, a child of the screen, with its own copy of the resource
    // script's animation of that name.
    CAnimExEntity* CreateAnimationByRef(const std::string& name);

    // Hands the entity to the entity manager (unless it has it already) and attaches it
    // to the screen.
    void AttachElement(PlinthFramework::CEntity* entity);

    CScreenExDelegate* GetDelegate() const { return mDelegate; }
    void SetDelegate(CScreenExDelegate* delegate) { mDelegate = delegate; }

    // Call the global "ScreenButtonMouseEnter" / "ScreenButtonMouseLeave" with the name.
    void ButtonMouseEnter(const std::string& name) override;
    void ButtonMouseLeave(const std::string& name) override;

    // The enabled flag of every control among the children, and of the controls below
    // those; a child that is not a control is passed over with its subtree.
    void EnableControls() { SetControlsEnabled(true); }
    void DisableControls() { SetControlsEnabled(false); }
    void SetControlsEnabled(bool enabled);

    // Calls a global Lua function with one text. One that is not defined is reported once
    // for this screen as a script error and then left alone until it is.
    void CallScriptFunction(const std::string& function, const std::string& argument);
    // Calls a method of this screen's Lua object in the same way: a missing method is
    // reported once for this screen, naming the object's class, then skipped.
    template <class... Args>
    void CallScriptMethod(const luabind::object& object, const std::string& method, Args&&... args) {
        if (!object.is_valid() || luabind::type(object) == LUA_TNIL) return;
        std::string type;
        if (!IsCallableField(object, method, &type)) {
            ReportMissingMethodOnce(object, method);
            return;
        }
        CScriptManager::Instance()->CallMethod(object, method, std::forward<Args>(args)...);
    }

protected:
    // The class and script file of a Lua object this screen made, as the screen knows
    // them, for reports; empty where it knows nothing of the object.
    virtual CScriptManager::ScriptClass ScriptClassOf(const luabind::object& object) const;
    // Whether two objects are the same Lua value (no metamethod runs).
    static bool SameObject(const luabind::object& a, const luabind::object& b);

private:
    void DoFinish();
    // The type name of what stands there goes to *type.
    static bool IsCallableField(const luabind::object& object, const std::string& name, std::string* type);
    void ReportMissingOnce(const char* what, const std::string& name, const std::string& type);
    void ReportMissingMethodOnce(const luabind::object& object, const std::string& method);

    struct SCreatedAnimation {
        CAnimation* animation;
        CAnimExEntity* entity;
        LifeTokenPtr entityLife;
    };

    bool mFinished = false;
    Timer mTimer;
    std::vector<SCreatedAnimation> mCreatedAnimations;
    CScreenExDelegate* mDelegate = nullptr;
    // The callbacks found missing and reported already.
    std::set<std::string> mReportedMissing;
};

// The script function "CreateScreen": a new screen with an empty name, owned by the
// entity manager.
CScreenEx* CreateScreen();

}  // namespace Tarrock
