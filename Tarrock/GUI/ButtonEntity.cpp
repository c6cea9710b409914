/*
 * Implements the button's life cycle. Both constructors run Init, which names, places and
 * registers the button, and the string form then resolves sprite names through the resource
 * manager. Hover and press changes arrive in OnHoverChanged and OnPressChanged. These run script
 * handlers and listener callbacks and check a life token after each one, because a callback may
 * destroy the button. Render picks one of the three sprites from DrawState, records it in mCurrent
 * for hit testing, and tints it only for that one draw. The title text entity is created on first
 * need and tracked by its own life token.
 */
#include "Tarrock/GUI/ButtonEntity.h"

#include <cmath>

#include "Tarrock/GUI/ControlDrawing.h"
#include "Tarrock/GUI/HitTest.h"
#include "Tarrock/GUI/TextEntity.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Engine/Engine.h"
#include "platform/resource/oakResourceManager.h"

namespace Tarrock {

CButtonEntity::CButtonEntity(oakSprite* up, oakSprite* over, oakSprite* down, const std::string& name,
                             PlinthFramework::CButtonListener* listener)
    : mUp(up), mOver(over), mDown(down) {
    Init(name, listener);
}

CButtonEntity::CButtonEntity(const std::string& up, const std::string& over, const std::string& down,
                             const std::string& name, PlinthFramework::CButtonListener* listener) {
    // Here Init runs before the sprites are set, the reverse of the other constructor, so the
    // button is registered while its sprites are still empty.
    Init(name, listener);
    if (!up.empty()) SetSpriteUp(up);
    if (!over.empty()) SetSpriteOver(over);
    if (!down.empty()) SetSpriteDown(down);
}

void CButtonEntity::Init(const std::string& name, PlinthFramework::CButtonListener* listener) {
    mListener = listener;
    SetName(name);
    SetXY(0.0f, 0.0f);
    OnPositionChanged();
    SetZ(1.0f);
    AddToEntityManager(this);
}

CButtonEntity::~CButtonEntity() {
    // A title that no entity manager took belongs to the button.
    if (mTitle && mTitleToken && mTitleToken->alive && !mTitle->IsRegistered()) DeleteScriptObject(mTitle);
}

oakSprite* CButtonEntity::ResourceSprite(const std::string& name) {
    PlinthFramework::CEngine* engine = GetEngine();
    if (!engine || !engine->mResourceManager) return nullptr;
    return engine->mResourceManager->GetSprite(name.c_str());
}

// A name the resource script does not define leaves the sprite empty.
void CButtonEntity::SetSpriteUp(const std::string& name) { mUp.Assign(ResourceSprite(name)); }
void CButtonEntity::SetSpriteOver(const std::string& name) { mOver.Assign(ResourceSprite(name)); }
void CButtonEntity::SetSpriteDown(const std::string& name) { mDown.Assign(ResourceSprite(name)); }

void CButtonEntity::EnsureTitle() {
    // If the title was destroyed elsewhere, its token reads dead and a new one is made instead of
    // reusing the old pointer.
    if (mTitle && mTitleToken && mTitleToken->alive) return;
    mTitle = new CTextEntity("");
    mTitleToken = mTitle->GetLifeToken();
    mTitle->AttachTo(this);
    mTitle->SetXY(0.0f, 0.0f);
    mTitle->OnPositionChanged();
    mTitle->SetZ(1.0f);
    // The title lies over the button's centre; it must not take the mouse from it.
    mTitle->SetPartOfParent(true);
    AddToEntityManager(mTitle);
}

void CButtonEntity::SetTitle(const std::string& text) {
    EnsureTitle();
    mTitle->SetText(text);
}

std::string CButtonEntity::GetTitle() const {
    if (!mTitle || !mTitleToken || !mTitleToken->alive) return std::string();
    return mTitle->GetText();
}

CTextEntity* CButtonEntity::GetCaption() {
    EnsureTitle();
    return mTitle;
}

void CButtonEntity::SetEventHandlerOnEnter(const std::string& name, const luabind::object& function) {
    mEnterName = name;
    // The name-only overload in the header keeps the stored function. This one replaces both the
    // name and the function.
    mEnterFunction = KeepOnMainState(function);
}

void CButtonEntity::SetEventHandlerOnLeave(const std::string& name, const luabind::object& function) {
    mLeaveName = name;
    mLeaveFunction = KeepOnMainState(function);
}

void CButtonEntity::RunHandler(const std::string& name, const luabind::object& function) {
    CScriptManager::Instance()->CallHandler(name, function);
}

void CButtonEntity::Update(float dt) {
    // With DisableIfHidden on, a hidden button skips the base control's update entirely.
    if (mDisableIfHidden && !IsVisible()) return;
    CGUIControl::Update(dt);
}

void CButtonEntity::Go() {
    CEntity::Go();
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (!engine || !engine->mOak) return;
    float mx = 0.0f, my = 0.0f;
    // After resuming, a cursor already resting on the button counts as entering it at once.
    engine->mOak->Input_GetMousePos(&mx, &my);
    if (TestPoint(mx, my)) OnHoverChanged(true);
}

void CButtonEntity::Stop() {
    // The pressed look is cleared and a leave is raised before CEntity::Stop. OnHoverChanged
    // ignores calls while IsPaused() is true.
    mDrawPressed = false;
    OnHoverChanged(false);
    CEntity::Stop();
}

void CButtonEntity::OnHoverChanged(bool entered) {
    if (IsPaused()) return;
    // The token is taken before any callback. A handler or listener may delete this button, and
    // after that only the token may be read.
    const LifeTokenPtr self = GetLifeToken();
    // Script handlers run only when the drawn hover state really changes, but the listener hears
    // every call, repeated or not.
    if (entered != mDrawOver) {
        if (entered)
            RunHandler(mEnterName, mEnterFunction);
        else
            RunHandler(mLeaveName, mLeaveFunction);
        if (!self->alive) return;
    }
    mDrawOver = entered;
    // The name is copied before the listener runs, so it stays valid even if the listener destroys
    // the button.
    const std::string name = GetName();
    if (mListener) {
        if (entered)
            mListener->ButtonMouseEnter(name);
        else
            mListener->ButtonMouseLeave(name);
        if (!self->alive) return;
    }
    // The title hears the change last, and only while it is still alive.
    if (mTitle && mTitleToken && mTitleToken->alive) mTitle->OnHoverChanged(entered);
}

void CButtonEntity::OnPressChanged(bool pressed) {
    if (IsPaused()) return;
    mDrawPressed = pressed;
    const LifeTokenPtr self = GetLifeToken();
    if (pressed) {
        if (mListener) mListener->ButtonPressed(GetName());
        // A press only notifies. The action waits for the release.
        return;
    }
    if (mListener) mListener->ButtonReleased(GetName());
    if (!self->alive) return;
    // The action fires only if the base control still counts the press and the cursor is over the
    // button, so releasing outside cancels it.
    if (CGUIControl::IsPressed() && IsHovered()) FireAction();
}

bool CButtonEntity::TestPoint(float x, float y) {
    // A button with opacity below 0.001 cannot be hit.
    if (!IsVisible() || GetOpacity() < 0.001f) return false;
    oakSprite* sprite = mOver ? mOver.Get() : mCurrent;
    if (!sprite || mRectOnly) return CGUIControl::TestPoint(x, y);
    // With both tests on, the rectangle accepts first, and the texels are checked only when the
    // rectangle misses.
    if (mRectAndTexture && CGUIControl::TestPoint(x, y)) return true;
    const float sx = GetScrScaleX(), sy = GetScrScaleY();
    // A zero scale would divide by zero below.
    if (sx == 0.0f || sy == 0.0f) return false;
    // The point is moved into the sprite's unscaled, unrotated frame. For example, a button at
    // (100,50) with angle 0 and scale 2, clicked at (110,60), tests the texel offset (5,5).
    const float dx = x - GetScrX(), dy = y - GetScrY();
    const float a = -GetScrAngle();
    const float c = std::cos(a), s = std::sin(a);
    const float rx = dx * c - dy * s, ry = dx * s + dy * c;
    return SpriteHitTest(*sprite, rx / sx, ry / sy);
}

CButtonEntity::EState CButtonEntity::DrawState() const {
    if (mDrawPressed || !IsEnabled()) return kDown;
    if (mDrawOver) return kOver;
    return kUp;
}

std::uint32_t CButtonEntity::DrawColor(std::uint32_t first) const {
    const std::uint32_t rgb = IsEnabled() ? 0x00FFFFFFu : 0x00A5A5A5u;
    return (ScopedSpriteOpacity::WithOpacity(first, GetScrOpacity()) & 0xFF000000u) | rgb;
}

void CButtonEntity::Render() {
    // All three sprites must be set. A button missing any of them is not drawn, and mCurrent keeps
    // its last value.
    if (!mUp || !mOver || !mDown) return;
    const EState state = DrawState();
    float factor = 1.0f;
    oakSprite* sprite = mUp.Get();
    if (state == kDown) {
        sprite = mDown.Get();
    } else if (state == kOver) {
        sprite = mOver.Get();
        // Only the over state is scaled by mMouseOverScale. Up and down draw at the node's own
        // scale.
        factor = mMouseOverScale;
    }
    // Records the sprite drawn this frame, which GetCurrentSprite and TestPoint read.
    mCurrent = sprite;
    // The colour is restored after the draw, so the next frame's DrawColor starts from the
    // original alpha and not from one that is already scaled.
    const std::uint32_t before = sprite->GetColor(0);
    sprite->SetColor(DrawColor(before));
    sprite->RenderEx(GetScrX(), GetScrY(), GetScrAngle(), GetScrScaleX() * factor, GetScrScaleY() * factor);
    sprite->SetColor(before);
}

CButtonEntity* CreateButton(oakSprite* up, oakSprite* over, oakSprite* down, const std::string& name,
                            PlinthFramework::CButtonListener* listener) {
    // The factories only forward the arguments. The constructor itself adds the button to the
    // entity manager.
    return new CButtonEntity(up, over, down, name, listener);
}

CButtonEntity* CreateButton(const std::string& up, const std::string& over, const std::string& down,
                            const std::string& name, PlinthFramework::CButtonListener* listener) {
    return new CButtonEntity(up, over, down, name, listener);
}

}  // namespace Tarrock
