// A control holding a value from 0 to 1 that the player drags a knob along,
// horizontally or vertically. Drawn from up to four animations: a background over the
// rectangle, a fill up to the knob, the knob, and a ten-frame "numbers" strip that
// follows the knob. A continuous slider changes its value and fires its action while
// dragged; another one only on the release.
#pragma once

#include <memory>
#include <string>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/GUI/GUIControl.h"

namespace Tarrock {

class CSlider : public CGUIControl {
public:
    CSlider();
    ~CSlider() override;

    void Update(float dt) override;
    void Render() override;
    void OnPressChanged(bool pressed) override;

    float GetValue() const { return mValue; }
    // Stored as it is: no clamping and no action.
    void SetValue(float value) { mValue = value; }
    int GetKnobSize() const { return mKnobSize; }
    void SetKnobSize(int size) { mKnobSize = size; }
    bool IsContinuous() const { return mContinuous; }
    void SetContinuous(bool continuous) { mContinuous = continuous; }
    bool IsDragging() const { return mDragging; }
    bool IsHorizontal() const { return mHorizontal; }
    void SetHorizontal(bool horizontal) { mHorizontal = horizontal; }

    void SetBackgroundTexture(const std::string& name);
    void SetFillTexture(const std::string& name);
    void SetKnobTexture(const std::string& name);
    void SetNumbersTexture(const std::string& name, float frameWidth, float frameHeight);
    CAnimation* GetNumbersAnimation() const { return mNumbers.get(); }

    // The drag value while a non-continuous slider is dragged, else the value.
    float GetDisplayValue() const;
    SPoint GetKnobPosition() const;
    void StartDrag();
    void CommitDrag();

private:
    void Drag();

    bool mHorizontal = true;
    bool mContinuous = true;
    bool mDragging = false;
    float mValue = 0.0f;
    float mDragValue = 0.0f;
    int mKnobSize = 5;
    std::unique_ptr<CAnimation> mBackground;
    std::unique_ptr<CAnimation> mFill;
    std::unique_ptr<CAnimation> mKnob;
    std::unique_ptr<CAnimation> mNumbers;
};

// The entity manager owns the new slider.
CSlider* CreateSlider();

}  // namespace Tarrock
