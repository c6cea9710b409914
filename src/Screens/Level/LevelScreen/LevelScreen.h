// One level of the game: a game screen holding the level's play field and the inventory
// and panel screens in front of it, driven by the level's Lua object (made by the Lua
// class named after the level, with this screen as its argument).
#pragma once

#include <luabind/object.hpp>
#include <string>

#include "Screens/Level/PlayField/LevelScreenInterface.h"
#include "Tarrock/Screens/GameScreen.h"

class CPlayField;
class CScriptedGameScreen;

class CLevelScreen : public Tarrock::CGameScreen, public ILevelScreen {
public:
    // Builds the whole level: play field, inventory, panel, the level script and its
    // object; saves the players, tells the preloader the level's textures and writes the
    // loading time to the console.
    CLevelScreen(const std::string& levelName, const std::string& scriptFile);
    // "OnDefaultDestroy" first, then the level object is let go.
    ~CLevelScreen() override;

    // The screen's own update, then the preloader's step: it advances only while a level
    // is up.
    void Update(float dt) override;
    void Render() override {}
    void OnActivate() override;
    void OnDeactivate() override;
    void ButtonPress(const std::string& name) override;

    void ButtonPressed(const std::string& name) override { ButtonPress(name); }
    void ButtonReleased(const std::string&) override {}
    void ButtonMouseEnter(const std::string& name) override;
    void ButtonMouseLeave(const std::string& name) override;

    // Destroyed by the entity manager's next update; the objects' particle systems go now.
    virtual void DestroySelf();

    // Null once a script has had that child destroyed ahead of the screen.
    CPlayField* GetPlayField() const { return Alive(mPlayFieldLife) ? mPlayField : nullptr; }
    CScriptedGameScreen* GetPanel() const override { return Alive(mPanelLife) ? mPanel : nullptr; }
    CScriptedGameScreen* GetInventory() const override { return Alive(mInventoryLife) ? mInventory : nullptr; }
    luabind::object GetLevelObject() const override { return mLevelObject; }

protected:
    // The level object's class is the one named after the level, written in the level's
    // script file.
    Tarrock::CScriptManager::ScriptClass ScriptClassOf(const luabind::object& object) const override;

private:
    static bool Alive(const Tarrock::LifeTokenPtr& life) { return life && life->alive; }
    // Calls the method only when the level object has it as a function; a missing one is
    // no error.
    void CallIfDefined(const char* method, const std::string& argument);

    CPlayField* mPlayField = nullptr;
    CScriptedGameScreen* mPanel = nullptr;
    CScriptedGameScreen* mInventory = nullptr;
    Tarrock::LifeTokenPtr mPlayFieldLife;
    Tarrock::LifeTokenPtr mPanelLife;
    Tarrock::LifeTokenPtr mInventoryLife;
    luabind::object mLevelObject;
    // The level's Lua class and the file that defines it.
    Tarrock::CScriptManager::ScriptClass mLevelClass;
};

// The script function "load_level": builds the level, makes it current and tells its
// object that loading is over. An error in "OnDefaultLoaded" goes back to the caller as a
// Lua error; the level stays current.
void load_level(const std::string& levelName, const std::string& scriptFile);
