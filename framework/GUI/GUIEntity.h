// The framework's own mouse-aware entity, older than the engine's control base: a hit
// rectangle, hover and press tracking for both buttons, and arbitration against the
// other entities of its own list only (controls of the engine are not counted).
#pragma once

#include <vector>

#include "framework/Entity/Entity.h"
#include "platform/helpers/oakRect.h"

namespace PlinthFramework {

class CGUIEntity : public CEntity {
public:
    CGUIEntity();
    ~CGUIEntity() override;

    void Update(float dt) override;
    void Render() override {}
    void OnPositionChanged() override;

    virtual void OnHoverChanged(bool hovered) {}
    virtual void OnPressChanged(bool pressed) {}
    virtual void OnRightPressChanged(bool pressed) {}
    // Left and top edges inside, right and bottom outside.
    virtual bool TestPoint(float x, float y);

    void SetRect(float x, float y, float w, float h);
    const oakRect& GetRect() const { return mRect; }
    bool IsHovered() const { return mHovered; }
    bool IsLeftPressed() const { return mLeftPressed; }

    void PollMouse();

    static const std::vector<CGUIEntity*>& GetEntityList();

protected:
    oakRect mRect;

private:
    bool mHovered = false;
    bool mLeftPressed = false;
    bool mRightPressed = false;
};

}  // namespace PlinthFramework
