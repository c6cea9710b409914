/*
 * Draws a check box with its on or off animation stretched over its hit rectangle, and flips the
 * state when the left button is released over it. Each box made by CreateCheckBox goes into the
 * entity manager.
 */
#include "Tarrock/GUI/CheckBox.h"

#include "Tarrock/GUI/ControlDrawing.h"
#include "Tarrock/GUI/TextEntity.h"
#include "framework/Engine/Engine.h"

namespace Tarrock {

CCheckBox::CCheckBox() = default;

CCheckBox::~CCheckBox() = default;

void CCheckBox::SetOnTexture(const std::string& name) { mOn.reset(CreateAnimationByTextureName(name)); }

void CCheckBox::SetOffTexture(const std::string& name) { mOff.reset(CreateAnimationByTextureName(name)); }

// PollMouse calls this before clearing its flag, so on release IsPressed still reads true. The
// toggle maps 0 to 1 and any other value, 5 say, to 0.
void CCheckBox::OnPressChanged(bool pressed) {
    if (pressed) return;
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (engine && engine->mOak) {
        float mx = 0.0f, my = 0.0f;
        engine->mOak->Input_GetMousePos(&mx, &my);
        if (TestPoint(mx, my)) mState = mState == 0 ? 1 : 0;
    }
    if (IsPressed() && IsHovered()) FireAction();
}

void CCheckBox::Render() {
    const SRect& r = GetRect();
    if (mState != 0 && mOn) {
        ScopedSpriteOpacity fade(*mOn, GetScrOpacity());
        mOn->RenderStretch(r.x, r.y, r.x + r.width, r.y + r.height);
    } else if (mOff) {
        mOff->RenderStretch(r.x, r.y, r.x + r.width, r.y + r.height);
    }
}

CCheckBox* CreateCheckBox() {
    CCheckBox* box = new CCheckBox();
    AddToEntityManager(box);
    return box;
}

}  // namespace Tarrock
