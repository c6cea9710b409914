#include "Tarrock/Render/RenderContext.h"

namespace Tarrock {

namespace {
CRenderContext* gDefault = nullptr;
}

CRenderContext::~CRenderContext() {
    for (CRenderState* s : mStates) delete s;
    mStates.clear();
    if (gDefault == this) gDefault = nullptr;
}

CRenderContext* CRenderContext::GetDefault() { return gDefault; }
CRenderContext* CRenderContext::GetCurrent() { return gDefault; }
void CRenderContext::SetDefault(CRenderContext* context) { gDefault = context; }

bool CRenderContext::NextFrame() {
    if (++mFrameNumber > 1000) mFrameNumber = 1;
    return true;
}

void CRenderContext::PushState() { mStates.push_back(new CRenderState()); }

CRenderContext::CRenderState* CRenderContext::GetTopState() const { return mStates.empty() ? nullptr : mStates.back(); }

void CRenderContext::PopState() {
    if (mStates.empty()) return;
    delete mStates.back();
    mStates.pop_back();
}

void CRenderContext::SetTopStateRect(const SRect& rect) {
    if (!mStates.empty()) mStates.back()->mRect = rect;
}

}  // namespace Tarrock
