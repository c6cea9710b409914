/*
 * Keeps the default context in a file-level pointer, wraps the frame counter, and owns the
 * heap-allocated states on the stack, deleting any that remain when the context is destroyed.
 */
#include "Tarrock/Render/RenderContext.h"

namespace Tarrock {
namespace {
// Not owned here: SetDefault only stores the pointer, and GetCurrent returns the same one.
CRenderContext* gDefault = nullptr;
constexpr int kLastFrameNumber = 1000;
}  // namespace

CRenderContext::~CRenderContext() {
    for (CRenderState* s : mStates) delete s;
    mStates.clear();
}

CRenderContext* CRenderContext::GetDefault() { return gDefault; }
void CRenderContext::SetDefault(CRenderContext* context) { gDefault = context; }
CRenderContext* CRenderContext::GetCurrent() { return gDefault; }

bool CRenderContext::NextFrame() {
    // From 1000 the increment gives 1001, which is past the last number, so the count goes back to
    // 1.
    if (++mFrameNumber > kLastFrameNumber) mFrameNumber = 1;
    return true;
}

// Each state stays owned by the deque until PopState or the destructor deletes it.
void CRenderContext::PushState() { mStates.push_back(new CRenderState()); }

CRenderContext::CRenderState* CRenderContext::GetTopState() { return mStates.empty() ? nullptr : mStates.back(); }

void CRenderContext::PopState() {
    if (mStates.empty()) return;
    delete mStates.back();
    mStates.pop_back();
}

void CRenderContext::SetTopStateRect(const SRect& rect) {
    if (!mStates.empty()) mStates.back()->mRect = rect;
}

}  // namespace Tarrock
