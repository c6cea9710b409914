// The stack of screens and the current screen. Making a screen current moves the entity
// manager's focus to it and makes the controller its delegate: the screen then reports
// when it finishes (the controller calls the Lua global "ScreenDidFinish") and when it is
// destroyed (the controller falls back to the screen below it). Showing, hiding and
// fading screens is the scripts' business.
#pragma once

#include <boost/noncopyable.hpp>
#include <vector>

#include "platform/utils/ScriptObject.h"

namespace Tarrock {

class CScreenEx;

// How a screen reports to its owner.
class CScreenExDelegate {
public:
    virtual ~CScreenExDelegate() = default;
    // Once, when the screen finishes.
    virtual void ScreenDidFinish(CScreenEx* screen) {}
    // From the screen's destructor.
    virtual void ScreenDestroyed(CScreenEx* screen) {}
};

// Owns neither the screens nor anything in them: the entity manager owns the screens.
class CScreenController : public CScreenExDelegate, public CScriptObject, private boost::noncopyable {
public:
    CScreenController() = default;
    // No screen may report to a controller that has gone.
    ~CScreenController() override;

    // Null makes no screen current.
    void SetCurrentScreen(CScreenEx* screen);
    CScreenEx* GetCurrentScreen() const { return mCurrentScreen; }
    const std::vector<CScreenEx*>& GetScreenStack() const { return mScreenStack; }

    void ScreenDidFinish(CScreenEx* screen) override;
    void ScreenDestroyed(CScreenEx* screen) override;

    // No screen reports to this controller any more, and it forgets them all: a screen
    // that no longer reports its destruction cannot stay listed.
    virtual void DetachScreens();

private:
    std::vector<CScreenEx*> mScreenStack;
    CScreenEx* mCurrentScreen = nullptr;
};

}  // namespace Tarrock
