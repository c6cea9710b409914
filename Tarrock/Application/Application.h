// The engine's application object: the start-up sequence, the choice between a
// window and full screen from the desktop and the display modes, the focus handling
// that pauses movies and music, the cursor, and the one factory through which scenes
// create game objects by name.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "Tarrock/Application/Cursor.h"
#include "framework/Engine/Engine.h"
#include "platform/utils/FactoryBase.h"

namespace Tarrock {

class CRenderContext;

class CApplication : public PlinthFramework::CEngine {
public:
    CApplication();
    // Frees the entities (when the loop never ran), the render context, stops the
    // texture preloader's thread and closes the Lua state, all before the engine
    // releases the core that their objects hold textures of.
    virtual ~CApplication();

    bool OnFrame(float dt) override;
    // Alt+Enter is taken for the display-mode switch first; then the developer console
    // takes its keys, and its key acts, in the order they were typed.
    void OnFrameInput() override;
    bool OnRender() override;
    bool FocusLost() override;
    bool OnFocusGain() override;
    bool OnSessionUnlock() override;

    // The engine's whole start-up; false when the game must not start.
    virtual bool Init();
    // Empty here; the game saves and quits.
    virtual void Terminate() {}
    // A message box over the engine window; without a desktop to show it on, the
    // texts go to the logs and nothing waits.
    virtual void ShowMessage(const std::string& title, const std::string& text);
    // Called after the core switched between a window and full screen.
    virtual void OnDisplayModeChanged() {}

    // The frame loop; the entities go as soon as it ends.
    void Run();

    bool IsFullScreen() const;
    bool IsWidescreen() const;
    void SetWidescreen(bool widescreen);
    // Asks the core to switch; quiet keeps the refusals' messages back.
    void SetFullScreen(bool fullScreen, bool quiet);
    void Minimize();
    // Opens the web address on the first line of a text file. Only an http or https
    // address is opened, by the desktop's opener, never through a shell.
    void OpenUrlFromFile(const std::string& path);

    // Takes ownership; the factory held before goes once no caller holds a copy of it.
    void SetFactory(CFactoryBase* factory);
    // Empty until the game sets its factory.
    boost::shared_ptr<CFactoryBase> GetFactory() const;

    CCursor* GetCursor() const { return mCursor.get(); }
    void SetCursor(const boost::shared_ptr<CCursor>& cursor);
    void SetCursorMode(ECursorDisplayMode mode);
    ECursorDisplayMode GetCursorMode() const { return mCursorMode; }

    bool GetDontSuspend() const;
    void SetDontSuspend(bool dontSuspend);

    // The resolution policy's parts.
    bool IsDisplayModeSupported() const;
    bool IsResolutionWithinDesktop() const;
    bool CheckResolution();
    void ApplyWindowPolicy();
    void ForceWidescreenOn();
    void ForceWidescreenOff();
    void ApplyFullscreenPolicy();
    // The core asks before every switch between a window and full screen.
    bool CanToggleDisplayMode();

    bool mForcedFullScreen = false;
    // Set while the policy itself switches, so that neither it nor the callbacks the
    // switch triggers run again meanwhile.
    bool mModeSwitchGuard = false;
    bool mDrawCustomCursor = true;
    bool mCursorOutsideWindow = true;
    int mDesktopWidth = 0;
    int mDesktopHeight = 0;
    bool mSkipResolutionCheck = false;

protected:
    // Shows the box itself, whatever the game routes ShowMessage to.
    void ShowMessageDirect(const std::string& title, const std::string& text);
    // The string table's text under the key.
    static std::string Text(const std::string& key);
    // False when there is no display to ask.
    bool ReadDesktopArea();
    // Frees every entity now: screens' destructors still find the application whole.
    void DestroyEntities();
    // Makes a cursor change show at once.
    virtual void RefreshCursor();
    void ApplyCursorMode(ECursorDisplayMode mode);
    void UpdateCursorOutsideWindow();
    void ShowArrowOutsideClient();
    // Stops (false) or resumes (true) every movie under a running parent.
    void PauseMovies(bool resume);

    boost::shared_ptr<CCursor> mCursor;
    ECursorDisplayMode mCursorMode = CURSOR_SYSTEM_ARROW;
    boost::shared_ptr<CFactoryBase> mFactory;
    bool mDeviceLostAtFocusLoss = true;

private:
    // Takes the frame's Alt+Enter out of its input, for OnFrame to switch.
    void TakeModeSwitchKeys();

    CRenderContext* mRenderContext = nullptr;
    // An Alt+Enter press was taken this frame.
    bool mModeSwitchPressed = false;
    // The Enter key held now went down with Alt: its repeats and release are the switch's too.
    bool mEnterHeldForModeSwitch = false;
    bool mCursorIsOutside = false;
    ECursorDisplayMode mSavedCursorMode = CURSOR_SYSTEM_ARROW;
};

}  // namespace Tarrock
