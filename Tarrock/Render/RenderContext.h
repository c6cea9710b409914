// The render frame number, advanced once per rendered frame, so that work done at
// most once a frame can tell whether it already ran in this one. The stack of saved
// render states is part of the class; nothing pushes one yet.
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
        void SetRect(float x, float y, float width, float height) { mRect = SRect(x, y, width, height); }

        SRect mRect;
    };

    CRenderContext() = default;
    virtual ~CRenderContext();
    CRenderContext(const CRenderContext&) = delete;
    CRenderContext& operator=(const CRenderContext&) = delete;

    // The application's context, or null before it starts and after it ended.
    static CRenderContext* GetDefault();
    static void SetDefault(CRenderContext* context);
    // The context in force: the default one.
    static CRenderContext* GetCurrent();

    // 1 to 1000, then 1 again; 0 only until the first frame was rendered.
    bool NextFrame();
    int GetFrameNumber() const { return mFrameNumber; }

    void PushState();
    // On an empty stack: null, and popping or setting does nothing.
    CRenderState* GetTopState();
    void PopState();
    void SetTopStateRect(const SRect& rect);
    bool HasStates() const { return !mStates.empty(); }

private:
    int mFrameNumber = 0;
    std::deque<CRenderState*> mStates;
};

}  // namespace Tarrock
