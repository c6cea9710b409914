// The game-wide manager: the game's screen controller, the owner of the players and
// their files, of the game timer on which delayed script calls run, and the Lua global GM.
#pragma once

#include <string>
#include <vector>

#include "Tarrock/Saving/Player.h"
#include "Tarrock/Screens/ScreenController.h"
#include "Tarrock/Timer/Timer.h"

// What the player settings switch on the application: full screen, wide screen and the
// cursor. The game's application provides it; without one the manager keeps the state
// it asked for and nothing refuses a switch.
class IGameDisplay {
public:
    virtual ~IGameDisplay() = default;
    virtual bool IsFullScreen() = 0;
    // With quiet false a refused switch says why.
    virtual void SetFullScreen(bool fullScreen, bool quiet) = 0;
    virtual void SetWidescreen(bool widescreen) = 0;
    virtual void SetCursorMode(int mode) = 0;
    // The wide display size has a wide aspect and the core has a full-screen wide mode.
    virtual bool IsWidescreenModeSupported() = 0;
};

class CGameManager : public Tarrock::CScreenController {
public:
    typedef std::vector<Tarrock::SPlayer*> Players;

    // Sets GM, runs "data/Scripts/GameInit.lua", then sets the other globals.
    CGameManager();
    // The game manager that scripts reach (the last one made); null when there is none.
    static CGameManager* Current();
    ~CGameManager() override;

    // The profiles file: the save folder followed by the relative name ("data\users.xml").
    void SetProfilesFile(const std::string& relativeName);
    const std::string& GetProfilesFile() const { return mProfilesFile; }

    // Always true; what went wrong is in the last players load result.
    bool LoadPlayers();
    // False when a file could not be written (the log says which); every file that
    // could not be written stays as it was. The last players save result says why.
    bool SavePlayers();

    // False for an existing name and for a name that cannot be a file name.
    bool AddPlayer(const std::string& name);
    bool DeletePlayer(const std::string& name);
    // "" for none.
    void SetCurrPlayer(const std::string& name);
    void ActivatePlayer(const std::string& name, bool showMessage);
    Tarrock::SPlayer* GetPlayer(const std::string& name) const;
    Tarrock::SPlayer* GetCurrPlayer() const { return mCurrentPlayer; }
    Players& GetPlayers() { return mPlayers; }
    int GetProfilesCount() const { return static_cast<int>(mPlayers.size()); }

    float GetMusicVolume() const;
    float GetSoundVolume() const;
    float GetVoiceVolume() const;
    void SetMusicVolume(float volume);
    void SetSoundVolume(float volume);
    void SetVoiceVolume(float volume);
    bool GetFullScreen() const;
    bool GetWidescreen() const;
    bool GetShowCustomCursor() const;
    void SetFullScreen(bool fullScreen);
    void SetWidescreen(bool widescreen);
    void SetShowCustomCursor(bool show);
    bool IsWidescreenModeSupported() const;

    bool IsSurveyMode() const { return false; }
    bool IsInternalBuild() const { return false; }
    bool AreDeveloperKeysEnabled() const { return false; }

    Tarrock::Timer& GetGameTimer() { return mGameTimer; }
    // The frame's advance of the game timer; a paused timer waits.
    void UpdateGameTimer(float dt);

    // Not owned; null for none.
    void SetDisplay(IGameDisplay* display) { mDisplay = display; }

    // The player's state file: the save folder, "data\", the name and "_state.xml".
    std::string StateFilePath(const std::string& name) const;

    // Public for the script property "last_players_load_result_".
    std::string mLastPlayersLoadResult;
    // Empty after a save that wrote every file, otherwise why the first file it could not
    // write failed: the game also saves on its own (a level screen built, a play field
    // gone), and a script learns of those saves only here. The script property
    // "last_players_save_result_".
    std::string mLastPlayersSaveResult;

private:
    // Why the players' list that was there at the last load could not be read; empty when
    // it could, or was not there. Such a list is never written over.
    std::string mUnreadProfiles;

    std::string SaveFolder() const;
    bool DisplayIsFullScreen() const;
    void DisplaySetFullScreen(bool fullScreen, bool quiet);
    void DisplaySetWidescreen(bool widescreen);
    // Deletes the profiles file and every player state file, each by its full path.
    void DeleteProfileFiles();

    Players mPlayers;
    Tarrock::SPlayer* mCurrentPlayer = nullptr;
    std::string mProfilesFile;
    Tarrock::Timer mGameTimer;
    // Players a script may still hold after they left the list; freed with the manager.
    Players mRemovedPlayers;
    IGameDisplay* mDisplay = nullptr;
    // Without a display: the state last asked for.
    bool mFullScreen = true;
};
