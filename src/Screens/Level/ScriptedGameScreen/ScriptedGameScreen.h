// A game screen whose behaviour is a Lua class: it runs a script file, makes one object of
// the class with itself as the argument and reports its update, focus, buttons, list boxes
// and the mouse over its game objects to that object. The inventory and the panel of a
// level are such screens.
#pragma once

#include <luabind/object.hpp>
#include <set>
#include <string>

#include "Tarrock/Screens/GameScreen.h"

class CGameObject;

class CScriptedGameScreen : public Tarrock::CGameScreen {
public:
    CScriptedGameScreen(const std::string& scriptFile, const std::string& className);
    // Tells the script object first, lets go of it and collects Lua's garbage.
    ~CScriptedGameScreen() override;

    // The fades and timer, "OnDefaultUpdate", then, when the mouse moved, the hit test with
    // its enter and leave calls, and the left button over the object under the mouse.
    void Update(float dt) override;
    void Render() override {}
    void OnActivate() override;
    void OnDeactivate() override;
    void ButtonPress(const std::string& name) override;

    void ButtonPressed(const std::string& name) override { ButtonPress(name); }
    void ButtonReleased(const std::string& name) override;
    void ButtonMouseEnter(const std::string& name) override;
    void ButtonMouseLeave(const std::string& name) override;
    void ItemSelected(const std::string& listbox, const std::string& item) override;

    // The result of the last hit test; null once that object has gone.
    CGameObject* GetObjectUnderMouse() const;
    void IgnoreOnTestPoint(const std::string& name) { mIgnored.insert(name); }
    const std::string& GetScriptFileName() const { return mScriptFile; }
    const std::string& GetScreenClassName() const { return mClassName; }
    const luabind::object& GetAssociatedLuaObject() const { return mScriptObject; }

protected:
    // The script object's class is the screen's class name, written in its script file.
    Tarrock::CScriptManager::ScriptClass ScriptClassOf(const luabind::object& object) const override;

private:
    template <class... Args>
    void Call(const char* method, Args&&... args) {
        CallScriptMethod(mScriptObject, method, std::forward<Args>(args)...);
    }
    void SetObjectUnderMouse(CGameObject* object);

    std::string mScriptFile;
    std::string mClassName;
    luabind::object mScriptObject;
    CGameObject* mUnderMouse = nullptr;
    // The object's life: it may be freed between two hit tests.
    Tarrock::LifeTokenPtr mUnderMouseToken;
    float mLastMouseX = 0.0f;
    float mLastMouseY = 0.0f;
    std::set<std::string> mIgnored;
};

// The script function "CreateScriptedScreen": the screen belongs to the entity manager.
CScriptedGameScreen* CreateScriptedScreen(const std::string& scriptFile, const std::string& className);
