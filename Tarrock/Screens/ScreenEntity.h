// The base of every screen: a control at the root of a tree of entities that fades in
// and out as a whole. A fade runs in the screen's own update; when a fade out ends the
// screen leaves the render list and pauses, or destroys itself with its tree.
#pragma once

#include <string>

#include "Tarrock/GUI/GUIControl.h"

namespace Tarrock {

class CScreenEntity : public CGUIControl {
public:
    // Does not enter the entity manager; the scripted screen does that.
    explicit CScreenEntity(const std::string& name);
    ~CScreenEntity() override;

    // The fade step. A screen has no key equivalent and does not poll the mouse.
    void Update(float dt) override;
    // Passed on only to the movie and sound children; the others pause through this one.
    void Stop() override;
    void Go() override;
    void OnActivate() override { mHasFocus = true; }
    void OnDeactivate() override { mHasFocus = false; }

    // Fades out, then destroys the screen and its tree.
    virtual void ScreenDestroy();
    // The game's screens forward the name to their scripts.
    virtual void ButtonPress(const std::string& name) {}
    virtual bool HasFocus() const { return mHasFocus; }

    void ScreenShow();
    void ScreenHide();

    // Opacity change per second; a full fade lasts 1 / multiplier seconds.
    float GetFadeSpeedMultiplier() const { return mFadeSpeedMultiplier; }
    void SetFadeSpeedMultiplier(float multiplier) { mFadeSpeedMultiplier = multiplier; }
    // True from the moment the destroying fade starts.
    bool IsDestroy() const { return mDestroyAfterFade; }
    bool IsShowing() const { return mShowing; }
    bool IsHiding() const { return mHiding; }

protected:
    void StartDestroyFade();
    // Every direct child; a handler may change the list meanwhile.
    void StopChildren();
    void GoChildren();

private:
    bool mHiding = false;
    bool mShowing = false;
    bool mDestroyAfterFade = false;
    bool mHasFocus = false;
    float mFadeSpeedMultiplier = 1.0f;
};

}  // namespace Tarrock
