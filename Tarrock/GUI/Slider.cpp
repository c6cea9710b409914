/*
 * Implements the slider. A press starts a drag, each Update during the drag maps the mouse along
 * the track to a value from 0 to 1, and the release commits that value and fires the action.
 * Render takes the knob position from the displayed value. It draws the background stretched over
 * the rect, then the fill clipped at the knob, the knob and the numbers frame, and fades the last
 * three by the screen opacity.
 */
#include "Tarrock/GUI/Slider.h"

#include "Tarrock/GUI/ControlDrawing.h"
#include "Tarrock/GUI/TextEntity.h"
#include "framework/Engine/Engine.h"
#include "platform/oak/oak_impl.h"

namespace Tarrock {

CSlider::CSlider() = default;

CSlider::~CSlider() = default;

// When no animation comes back, the part stays empty and Render skips it.
void CSlider::SetBackgroundTexture(const std::string& name) { mBackground.reset(CreateAnimationByTextureName(name)); }

void CSlider::SetFillTexture(const std::string& name) { mFill.reset(CreateAnimationByTextureName(name)); }

void CSlider::SetKnobTexture(const std::string& name) { mKnob.reset(CreateAnimationByTextureName(name)); }

void CSlider::SetNumbersTexture(const std::string& name, float frameWidth, float frameHeight) {
    mNumbers.reset(CreateAnimationByTextureName(name));
    if (!mNumbers) return;
    mNumbers->SetTextureRect(0, 0, frameWidth, frameHeight);
    mNumbers->SetFrame(mNumbers->GetFrame());
    // The hot spot at the frame's centre makes Render place the numbers centred on the knob.
    mNumbers->SetHotSpot(frameWidth / 2, frameHeight / 2);
    mNumbers->SetFrames(10);
}

float CSlider::GetDisplayValue() const { return mDragging && !mContinuous ? mDragValue : mValue; }

SPoint CSlider::GetKnobPosition() const {
    const SRect& r = GetRect();
    // Gives the knob's centre: a horizontal slider at x 100 with width 200, knob size 20 and value
    // 0.5 puts it at 100 + 10 + 180 * 0.5 = 200.
    const float k = static_cast<float>(mKnobSize), v = GetDisplayValue();
    if (mHorizontal) return SPoint(r.x + k / 2 + (r.width - k) * v, r.y + r.height / 2);
    return SPoint(r.x + r.width / 2, r.y + k / 2 + (r.height - k) * v);
}

void CSlider::StartDrag() {
    mDragging = true;
    mDragValue = mValue;
}

// Fires the action even when the value did not change.
void CSlider::CommitDrag() {
    mDragging = false;
    mValue = mDragValue;
    FireAction();
}

void CSlider::OnPressChanged(bool pressed) {
    if (pressed)
        StartDrag();
    else if (mDragging)
        CommitDrag();
}

void CSlider::Drag() {
    PlinthFramework::CEngine* engine = GetEntityEngine();
    if (!engine || !engine->mOak) return;
    float mx = 0.0f, my = 0.0f;
    engine->mOak->Input_GetMousePos(&mx, &my);
    const SRect& r = GetRect();
    const float k = static_cast<float>(mKnobSize);
    const float travel = mHorizontal ? r.width - k : r.height - k;
    // The offset is measured from where the knob's centre sits at value 0. With the track above, a
    // mouse x of 190 gives 80 / 180 = 0.44.
    const float offset = mHorizontal ? mx - r.x - k / 2 : my - r.y - k / 2;
    // A track no longer than the knob leaves the knob nowhere to go.
    float t = travel > 0.0f ? offset / travel : 0.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    mDragValue = t;
    // A continuous slider fires its action on every Update of the drag, whether the mouse moved or
    // not.
    if (mContinuous) {
        mValue = mDragValue;
        FireAction();
    }
}

void CSlider::Update(float dt) {
    if (mDragging) Drag();
    CGUIControl::Update(dt);
}

void CSlider::Render() {
    const SRect& r = GetRect();
    const float o = GetScrOpacity();
    const SPoint knob = GetKnobPosition();
    if (mBackground) mBackground->RenderStretch(r.x, r.y, r.x + r.width, r.y + r.height);
    if (mFill) {
        const int cx = static_cast<int>(r.x), cy = static_cast<int>(r.y);
        const int cw = static_cast<int>(mHorizontal ? knob.x - r.x : r.width);
        const int ch = static_cast<int>(mHorizontal ? r.height : knob.y - r.y);
        // The core takes an empty clip for the whole screen: an empty fill is not drawn.
        OAK* oak = OAK_Impl::Instance();
        if (cw > 0 && ch > 0 && oak) {
            ScopedSpriteOpacity fade(*mFill, o);
            oak->Gfx_SetClipping(cx, cy, cw, ch);
            mFill->Render(r.x + r.width / 2, r.y + r.height / 2);
            oak->Gfx_SetClipping(0, 0, 0, 0);
        }
    }
    if (mKnob) {
        ScopedSpriteOpacity fade(*mKnob, o);
        mKnob->Render(knob.x, knob.y);
    }
    if (mNumbers) {
        const int n = mNumbers->GetFrames();
        const float v = GetDisplayValue();
        int frame = 0;
        // Frame 0 shows only at 0 or below, and any value above 0 starts at frame 1. With 10
        // frames, 0.05 gives frame 1, 0.5 gives 5, and 1 gives 10, which is capped to 9.
        if (v > 0.0f) {
            frame = static_cast<int>(v * static_cast<float>(n - 1)) + 1;
            if (frame > n - 1) frame = n - 1;
            if (frame < 0) frame = 0;
        }
        mNumbers->SetFrame(frame);
        ScopedSpriteOpacity fade(*mNumbers, o);
        mNumbers->Render(knob.x, knob.y);
    }
}

CSlider* CreateSlider() {
    CSlider* slider = new CSlider();
    AddToEntityManager(slider);
    return slider;
}

}  // namespace Tarrock
