// A named player profile: its saved progress and its settings.
#pragma once

#include <string>

#include "Tarrock/Saving/GameState.h"
#include "Tarrock/Saving/Preferences.h"
#include "platform/utils/ScriptObject.h"

namespace Tarrock {

struct SPlayer : CScriptObject {
    // The game state loads from the state file; the preferences start at their defaults.
    SPlayer(const std::string& playerName, const std::string& stateFile);
    // The game state's file writer points back at this player.
    SPlayer(const SPlayer&) = delete;
    SPlayer& operator=(const SPlayer&) = delete;

    // Whether a name can go into the player's file name: not empty, at most
    // kMaxNameLength bytes, no path separator, no "..", no leading dot, no control
    // character and none of <>:"/\|?*.
    static bool IsValidName(const std::string& name);
    static const std::size_t kMaxNameLength = 128;

    // The player's state file: root "GameState" with the game state's "Data", the
    // preferences inside that "Data", then "Checksum" with one "Value" per "Data" child
    // of the root. False when it could not be written (the log and *reason say why); the
    // old file then stays as it was. A script's save of the game state writes the same file.
    bool WriteStateFile(const std::string& path, std::string* reason = nullptr) const;

    std::string name;
    CGameState gameState;
    SPreferences preferences;
    // Whether the level screen shows its play field's areas.
    bool showAreas = false;
};

}  // namespace Tarrock
