// An optional clipping rectangle mixed into a drawable entity. The owner applies it
// right before drawing and puts the whole screen back right after; it limits only
// what that entity draws in its own turn.
#pragma once

#include "platform/helpers/oakRect.h"

namespace Tarrock {

class CRenderClipper {
public:
    CRenderClipper() = default;
    virtual ~CRenderClipper() = default;

    // In logical screen coordinates; switches clipping on.
    virtual void SetClippingRect(float x, float y, float w, float h);
    virtual void SetVisibleRect(float w, float h);
    // Switches clipping off and keeps the rectangle.
    virtual void ResetClippingRect();
    // Null changes nothing.
    virtual void AssignClippingRect(const CRenderClipper* other);
    virtual bool IsClippingEnabled() const { return mEnabled; }

    const oakRect& GetClippingRect() const { return mClipRect; }
    float GetVisibleWidth() const { return mVisibleWidth; }
    float GetVisibleHeight() const { return mVisibleHeight; }

    void Apply();
    void Restore();

private:
    bool mEnabled = false;
    oakRect mClipRect;
    float mVisibleWidth = -1.0f;
    float mVisibleHeight = -1.0f;
};

}  // namespace Tarrock
