// The render frame number that drawing code compares to know whether it already did
// its per-frame work, and a stack of saved render states.
#pragma once

#include <deque>

#include "Tarrock/GUI/Geometry.h"

namespace Tarrock {

class CRenderContext {
public:
    class CRenderState {
    public:
        CRenderState() : mRect(SRect::Zero) {}
        virtual ~CRenderState() = default;
        void SetRect(float x, float y, float w, float h) { mRect = SRect(x, y, w, h); }
        SRect mRect;
    };

    CRenderContext() = default;
    virtual ~CRenderContext();
    CRenderContext(const CRenderContext&) = delete;
    CRenderContext& operator=(const CRenderContext&) = delete;

    static CRenderContext* GetDefault();
    static CRenderContext* GetCurrent();
    static void SetDefault(CRenderContext* context);

    // 1 to 1000, round and round; 0 only before the first frame was rendered.
    bool NextFrame();
    int GetFrameNumber() const { return mFrameNumber; }

    void PushState();
    // Null on an empty stack.
    CRenderState* GetTopState() const;
    // Nothing on an empty stack.
    void PopState();
    void SetTopStateRect(const SRect& rect);

private:
    int mFrameNumber = 0;
    std::deque<CRenderState*> mStates;
};

}  // namespace Tarrock
