// The engine's push button: drawn with one of three sprites (up, over, down), with an
// optional title, optional script handlers for the mouse entering and leaving it, and a
// listener that hears its presses, releases, enters and leaves. It hit-tests the
// sprite's opaque texels, its rectangle, or both.
#pragma once

#include <luabind/object.hpp>
#include <memory>
#include <string>

#include "Tarrock/GUI/GUIControl.h"
#include "Tarrock/GUI/SpriteCopy.h"
#include "framework/GUI/Listeners.h"

namespace Tarrock {

class CTextEntity;

class CButtonEntity : public CGUIControl {
public:
    CButtonEntity(oakSprite* up, oakSprite* over, oakSprite* down, const std::string& name,
                  PlinthFramework::CButtonListener* listener);
    CButtonEntity(const std::string& up, const std::string& over, const std::string& down, const std::string& name,
                  PlinthFramework::CButtonListener* listener);
    ~CButtonEntity() override;

    void Update(float dt) override;
    void Render() override;
    void Stop() override;
    void Go() override;
    void OnPressChanged(bool pressed) override;
    void OnHoverChanged(bool entered) override;
    bool TestPoint(float x, float y) override;

    void SetSpriteUp(const std::string& name);
    void SetSpriteOver(const std::string& name);
    void SetSpriteDown(const std::string& name);
    void SetSpriteUp(oakSprite* sprite) { mUp.Assign(sprite); }
    void SetSpriteOver(oakSprite* sprite) { mOver.Assign(sprite); }
    void SetSpriteDown(oakSprite* sprite) { mDown.Assign(sprite); }
    oakSprite* GetSpriteUp() const { return mUp.Get(); }
    oakSprite* GetSpriteOver() const { return mOver.Get(); }
    oakSprite* GetSpriteDown() const { return mDown.Get(); }
    oakSprite* GetCurrentSprite() const { return mCurrent; }

    void SetTitle(const std::string& text);
    std::string GetTitle() const;
    CTextEntity* GetCaption();

    void SetEventHandlerOnEnter(const std::string& name) { mEnterName = name; }
    void SetEventHandlerOnEnter(const std::string& name, const luabind::object& function);
    void SetEventHandlerOnLeave(const std::string& name) { mLeaveName = name; }
    void SetEventHandlerOnLeave(const std::string& name, const luabind::object& function);

    void SetMouseOverScale(float scale) { mMouseOverScale = scale; }
    float GetMouseOverScale() const { return mMouseOverScale; }
    // The drawing state only: no events.
    void SetPressed(bool pressed) { mDrawPressed = pressed; }
    void SetOver(bool over) { mDrawOver = over; }
    bool IsPressed() const { return mDrawPressed; }
    bool IsMouseOver() const { return mDrawOver; }
    void UseRectAndTextureTestpoint(bool use) { mRectAndTexture = use; }
    void UseRectTestpointOnly(bool use) { mRectOnly = use; }
    void DisableIfHidden(bool disable) { mDisableIfHidden = disable; }

    PlinthFramework::CButtonListener* GetListener() const { return mListener; }

protected:
    // Down when pressed or disabled, over when the mouse is over, else up.
    enum EState { kUp, kOver, kDown };
    EState DrawState() const;
    // The colour a state's picture is drawn in: its alpha times the screen opacity,
    // grey when disabled.
    std::uint32_t DrawColor(std::uint32_t first) const;

private:
    void Init(const std::string& name, PlinthFramework::CButtonListener* listener);
    void EnsureTitle();
    void RunHandler(const std::string& name, const luabind::object& function);
    // The resource script's sprite of that name, or null.
    static oakSprite* ResourceSprite(const std::string& name);

    PlinthFramework::CButtonListener* mListener = nullptr;
    CTextEntity* mTitle = nullptr;
    LifeTokenPtr mTitleToken;
    CSpriteCopy mUp, mOver, mDown;
    oakSprite* mCurrent = nullptr;
    float mMouseOverScale = 1.0f;
    bool mDrawOver = false;
    bool mDrawPressed = false;
    bool mDisableIfHidden = false;
    bool mRectAndTexture = false;
    bool mRectOnly = false;
    std::string mEnterName, mLeaveName;
    luabind::object mEnterFunction, mLeaveFunction;
};

CButtonEntity* CreateButton(oakSprite* up, oakSprite* over, oakSprite* down, const std::string& name,
                            PlinthFramework::CButtonListener* listener);
CButtonEntity* CreateButton(const std::string& up, const std::string& over, const std::string& down,
                            const std::string& name, PlinthFramework::CButtonListener* listener);

}  // namespace Tarrock
