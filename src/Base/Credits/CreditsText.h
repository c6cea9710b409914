// The credits screen's scrolling block: logos, headings from the string table and the
// names under each, moving up through a clipping rectangle; it starts again from the
// bottom, or tells the scripts once it has passed.
#pragma once

#include <memory>
#include <string>

#include "Tarrock/Entity/AutoRegisterEntity.h"
#include "Tarrock/Render/RenderClipper.h"

namespace Tarrock {
class CAnimation;
}

class CCreditsText : public Tarrock::CAutoRegisterEntity, public Tarrock::CRenderClipper {
public:
    static const float kContentHeight;

    CCreditsText();
    ~CCreditsText() override;

    void Update(float dt) override;
    void Render() override;

    // The block starts just below the rectangle.
    void SetRect(float x, float y, float w, float h);
    void SetBlackBackgroundMode(bool black) { mBlackBackground = black; }
    // Without loop, "CreditsFinished" is called every update once the block has passed.
    void SetLoop(bool loop) { mLoop = loop; }
    bool GetLoop() const { return mLoop; }
    float GetOffset() const { return mOffset; }
    // Moves the block's top to y, so credits can open with the block already in view
    // instead of rising into an empty area; after SetRect, which starts it below.
    void SetScrollPosition(float y) { mOffset = y; }
    bool IsCollectorsEdition() const { return mCollectors; }

private:
    float mSpeed = 30.0f;
    bool mLoop = true;
    float mOffset = 0.0f;
    float mContentHeight = kContentHeight;
    float mRectX = 0.0f;
    float mRectY = 0.0f;
    float mRectW = 0.0f;
    float mRectH = 0.0f;
    bool mCollectors = false;
    bool mBlackBackground = false;
    std::unique_ptr<Tarrock::CAnimation> mGameLogo;
    std::unique_ptr<Tarrock::CAnimation> mMakerLogo;
    std::unique_ptr<Tarrock::CAnimation> mEditionLogo;
};
