// A named player profile: its saved progress and its settings.
#pragma once

#include <string>

#include "Tarrock/Saving/GameState.h"
#include "Tarrock/Saving/Preferences.h"
#include "platform/utils/ScriptObject.h"

namespace Tarrock {

struct SPlayer : CScriptObject {
    // The game state loads from the state file; the preferences start at their defaults.
    SPlayer(const std::string& playerName, const std::string& stateFile)
        : name(playerName), gameState(stateFile) {}

    std::string name;
    CGameState gameState;
    SPreferences preferences;
    // Whether the level screen shows its play field's areas.
    bool showAreas = false;
};

}  // namespace Tarrock
