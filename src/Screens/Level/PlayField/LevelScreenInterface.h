// What the play field needs of the level screen that owns it: the level's script object,
// which hears every play-field callback, and the panel and inventory screens that stand in
// front of the play field for the mouse.
#pragma once

#include <luabind/object.hpp>

class CScriptedGameScreen;

class ILevelScreen {
public:
    virtual ~ILevelScreen() = default;

    // Empty until the level script's constructor has returned (or when it failed).
    virtual luabind::object GetLevelObject() const = 0;
    // Null when the level has none.
    virtual CScriptedGameScreen* GetPanel() const = 0;
    virtual CScriptedGameScreen* GetInventory() const = 0;
};
