// The game's application: the start-up that turns the engine into the running game,
// the frame hook, focus handling, exit, messages, and the game's named cursors. Scripts
// reach it as the class "GameApp" and the global APP.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <memory>
#include <string>

#include "Base/GameManager/GameManager.h"
#include "Tarrock/Application/Application.h"

class GameApp : public Tarrock::CApplication, public IGameDisplay {
public:
    // The three fonts the game draws with; the game manager publishes the same paths.
    static const char* const kMainFont;
    static const char* const kMenuFont;
    static const char* const kComicsFont;

    // Runs "data/Scripts/Constants.lua" for the edition, chooses the save folder and
    // names the window; the engine starts in Init.
    GameApp();
    ~GameApp() override;

    bool Init() override;
    bool OnFrame(float dt) override;
    bool OnRender() override;
    bool FocusLost() override;
    bool OnFocusGain() override;
    // The core does not end the loop by itself: Terminate saves first.
    bool OnExit() override;
    void Terminate() override;
    void ShowMessage(const std::string& title, const std::string& text) override;
    void OnDisplayModeChanged() override;

    // The collector's edition by Lua's truth rules: anything but nil and false.
    static bool IsCollectorsEdition();

    void SetCustomCursor(const std::string& name);
    // Applied by the first frame after the delay; a later call replaces it.
    void SetCustomCursor(const std::string& name, float delay);
    float GetCurrentTime();
    bool Exit();
    void PerformExit();
    void SetTrackMouseNotOverWindow(bool track);
    void PushDebugInfoString(const std::string& text);

    bool IsStarted() const { return mStarted; }
    const std::string& GetPendingCursor() const { return mPendingCursorName; }
    CGameManager* GetGameManager() const { return mGameManager.get(); }

    // IGameDisplay: what the player settings switch.
    bool IsFullScreen() override { return CApplication::IsFullScreen(); }
    void SetFullScreen(bool fullScreen, bool quiet) override { CApplication::SetFullScreen(fullScreen, quiet); }
    void SetWidescreen(bool widescreen) override { CApplication::SetWidescreen(widescreen); }
    void SetCursorMode(int mode) override;
    bool IsWidescreenModeSupported() override;

private:
    std::string mPendingCursorName;
    float mPendingCursorDelay = 0.0f;
    bool mStarted = false;
    std::string mDebugInfo;
    std::map<std::string, boost::shared_ptr<Tarrock::CCursor> > mCursors;
    std::unique_ptr<CGameManager> mGameManager;
};

// The game's application while it exists; null otherwise.
GameApp* GetGameApp();
