// An on/off control drawn with one of two animations stretched over its rectangle. A
// left click released inside it toggles the state and fires the action.
#pragma once

#include <memory>
#include <string>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/GUI/GUIControl.h"

namespace Tarrock {

class CCheckBox : public CGUIControl {
public:
    CCheckBox();
    ~CCheckBox() override;

    void Render() override;
    void OnPressChanged(bool pressed) override;

    int GetState() const { return mState; }
    // Any value other than 0 counts as on; no action.
    void SetState(int state) {
        if (state != mState) mState = state;
    }
    void SetOnTexture(const std::string& name);
    void SetOffTexture(const std::string& name);

private:
    int mState = 0;
    std::unique_ptr<CAnimation> mOn;
    std::unique_ptr<CAnimation> mOff;
};

// The entity manager owns the new check box.
CCheckBox* CreateCheckBox();

}  // namespace Tarrock
