/*
 * Keeps every control in one shared list from construction to destruction, each tagged with a
 * serial that is never reused. Each frame Update fires the action once per press of the control's
 * key, then PollMouse weighs the control against every other one under the mouse to settle hover
 * and both button presses. The hooks OnHoverChanged, OnPressChanged and OnRightPressChanged run
 * before the matching flag changes. The base press hook turns a release over the hovered control
 * into FireAction, which plays the sound and calls the script handler.
 */
#include "Tarrock/GUI/GUIControl.h"

#include <algorithm>
#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Engine/Engine.h"

namespace Tarrock {

namespace {

const int kLeftButton = 1;
const int kRightButton = 2;

std::vector<CGUIControl*>& ControlList() {
    // The vector is made once and never freed, so it still exists when controls are destroyed late
    // in program exit.
    static std::vector<CGUIControl*>* list = new std::vector<CGUIControl*>();
    return *list;
}

// Compares addresses only: the parent is never reached through the pointer.
bool IsPartOf(const CGUIControl* part, const CGUIControl* whole) {
    return part->IsPartOfParent() && part->GetParent() == whole;
}

}  // namespace

std::uint64_t CGUIControl::sNextSerial = 0;

CGUIControl::CGUIControl() : mSerial(++sNextSerial) { ControlList().push_back(this); }

CGUIControl::~CGUIControl() {
    std::vector<CGUIControl*>& list = ControlList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

const std::vector<CGUIControl*>& CGUIControl::GetControlList() { return ControlList(); }

bool CGUIControl::IsLive(const CGUIControl* control, std::uint64_t serial) {
    const std::vector<CGUIControl*>& list = ControlList();
    // The address is looked up first; the serial is read only when the address belongs to a
    // control still in the list.
    return std::find(list.begin(), list.end(), control) != list.end() && control->mSerial == serial;
}

void CGUIControl::Update(float) {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    OAK* oak = engine ? engine->mOak : nullptr;
    if (oak && mKeyEquivalent > 0) {
        // Every press of the key in the frame acts: a quick typist's second press on a slow
        // frame is a press all the same. An action may end or pause what the control
        // belongs to; a later press then finds it gone.
        const int presses = oak->Input_GetKeyPresses(mKeyEquivalent);
        // With 3 presses where the first action pauses the control, only one action fires.
        for (int i = 0; i < presses && (i == 0 || (!IsDestroyed() && !IsPaused())); ++i) FireAction();
    }
    PollMouse();
}

void CGUIControl::OnPositionChanged() {
    CEntity::OnPositionChanged();
    // The rectangle is centred on the screen position: at x 100 with width 40 it spans 80 to 120.
    // The corner given to SetRect is replaced here, and only its size stays.
    mRect.x = GetScrX() - mRect.width * 0.5f;
    mRect.y = GetScrY() - mRect.height * 0.5f;
}

void CGUIControl::OnPressChanged(bool pressed) {
    // Fires on a release only when the press began on this control and the mouse is still over it.
    // A press dragged off and let go fires nothing.
    if (!pressed && mPressed && mHovered) FireAction();
}

bool CGUIControl::TestPoint(float x, float y) { return mRect.Contains(x, y); }

void CGUIControl::SetAction(const std::string& name, const luabind::object& function) {
    mAction = name;
    mActionFunction = KeepOnMainState(function);
}

// emplace keeps an existing entry. After a float 3 is stored under "w", a later string under "w"
// is dropped, so the string lookup of "w" returns false and the float lookup still gives 3.
void CGUIControl::SetAttribute(const std::string& name, float value) { mAttributes.emplace(name, value); }

void CGUIControl::SetAttribute(const std::string& name, const std::string& value) { mAttributes.emplace(name, value); }

bool CGUIControl::GetAttribute(const std::string& name, float* value) const {
    auto it = mAttributes.find(name);
    if (it == mAttributes.end()) return false;
    const float* stored = boost::any_cast<float>(&it->second);
    if (!stored) return false;
    *value = *stored;
    return true;
}

bool CGUIControl::GetAttribute(const std::string& name, std::string* value) const {
    auto it = mAttributes.find(name);
    if (it == mAttributes.end()) return false;
    const std::string* stored = boost::any_cast<std::string>(&it->second);
    if (!stored) return false;
    *value = *stored;
    return true;
}

void CGUIControl::FireAction() {
    if (!mEnabled) return;
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (!mActionSound.empty() && engine && engine->mAudioManager) engine->mAudioManager->PlaySound(mActionSound, false);
    // The sound plays even when no action name is set. An empty name skips the call even if a
    // function was stored.
    if (mAction.empty()) return;
    CScriptManager::Instance()->CallHandler(mAction, mActionFunction);
}

void CGUIControl::PollMouse() {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (!engine || !engine->mOak) return;
    OAK* oak = engine->mOak;
    const float px = engine->mMouseX, py = engine->mMouseY;

    if (!TestPoint(px, py)) {
        if (mHovered) {
            OnHoverChanged(false);
            mHovered = false;
        }
    } else {
        // Hover handlers may run scripts that make or end controls: the walk goes over a
        // copy of the list and passes over controls that have gone meanwhile.
        // A control is known by its address and its serial: a new control may take the
        // address of one that ended during the walk.
        std::vector<std::pair<CGUIControl*, std::uint64_t>> controls;
        controls.reserve(ControlList().size());
        for (CGUIControl* c : ControlList()) controls.emplace_back(c, c->mSerial);
        const float layer = GetLayer(), depth = GetScrZ();
        for (const auto& entry : controls) {
            CGUIControl* other = entry.first;
            if (other == this || !IsLive(other, entry.second)) continue;
            if (IsPartOf(other, this) || IsPartOf(this, other)) continue;
            if (!other->TestPoint(px, py) || other->IsPaused() || !other->IsVisible()) continue;
            const float otherLayer = other->GetLayer();
            // Layer decides first and depth breaks a tie. Against layer 2, a control on layer 1 is
            // beneath; on one layer with depths 0.5 and 0.7, the 0.7 one is on top. On an exact
            // tie this control carries on and clears the other's hover.
            if (layer < otherLayer || (layer == otherLayer && depth < other->GetScrZ())) {
                if (mHovered) {
                    OnHoverChanged(false);
                    mHovered = false;
                }
                return;
            }
            // Called on every overlapping control beneath, hovered or not. Its flag is cleared
            // only if the handler left it alive.
            other->OnHoverChanged(false);
            if (IsLive(other, entry.second)) other->mHovered = false;
        }
        if (!mHovered) {
            OnHoverChanged(true);
            mHovered = true;
        }
        if (!mPressed && oak->Input_KeyDown(kLeftButton)) {
            OnPressChanged(true);
            mPressed = true;
        }
        if (!mRightPressed && oak->Input_KeyDown(kRightButton)) {
            OnRightPressChanged(true);
            mRightPressed = true;
        }
    }

    // Runs wherever the mouse is, so a press that has left the rectangle is still ended when the
    // button comes up.
    if (mPressed && (oak->Input_KeyUp(kLeftButton) || !oak->Input_GetKeyState(kLeftButton))) {
        OnPressChanged(false);
        mPressed = false;
    }
    if (mRightPressed && (oak->Input_KeyUp(kRightButton) || !oak->Input_GetKeyState(kRightButton))) {
        OnRightPressChanged(false);
        mRightPressed = false;
    }
}

}  // namespace Tarrock
