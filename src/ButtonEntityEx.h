// The game's button drawn from three animations (up, over, down) instead of the engine
// button's sprites; everything else (hover, press, hit test, listener, title, handlers)
// is the engine button's. The hit test keeps the shape of the animations given at
// construction.
#pragma once

#include <string>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/GUI/ButtonEntity.h"

class CButtonEntityEx : public Tarrock::CButtonEntity {
public:
    CButtonEntityEx(Tarrock::CAnimation* up, Tarrock::CAnimation* over, Tarrock::CAnimation* down,
                    const std::string& name, PlinthFramework::CButtonListener* listener);
    ~CButtonEntityEx() override;

    void Render() override;

    void SetAnimationUp(Tarrock::CAnimation* animation) { mUp.Assign(animation); }
    void SetAnimationOver(Tarrock::CAnimation* animation) { mOver.Assign(animation); }
    void SetAnimationDown(Tarrock::CAnimation* animation) { mDown.Assign(animation); }
    // Null once the animation has gone.
    Tarrock::CAnimation* GetAnimationUp() const { return mUp.Get(); }
    Tarrock::CAnimation* GetAnimationOver() const { return mOver.Get(); }
    Tarrock::CAnimation* GetAnimationDown() const { return mDown.Get(); }
    Tarrock::CAnimation* GetCurrentAnimation() const { return mCurrent; }

private:
    // An animation the button draws but does not own: it notices when the animation
    // ends, and keeps the animation's textures while it may draw them.
    class CAnimationRef {
    public:
        void Assign(Tarrock::CAnimation* animation) {
            mAnimation = animation;
            mToken = animation ? animation->GetLifeToken() : Tarrock::LifeTokenPtr();
            mTexture = animation ? animation->GetTextureHandle() : Tarrock::CAnimation::TextureHandle();
            mMask = animation ? animation->GetMaskHandle() : Tarrock::CAnimation::TextureHandle();
        }
        Tarrock::CAnimation* Get() const { return mToken && mToken->alive ? mAnimation : nullptr; }

    private:
        Tarrock::CAnimation* mAnimation = nullptr;
        Tarrock::LifeTokenPtr mToken;
        Tarrock::CAnimation::TextureHandle mTexture;
        Tarrock::CAnimation::TextureHandle mMask;
    };

    CAnimationRef mUp, mOver, mDown;
    Tarrock::CAnimation* mCurrent = nullptr;
};

CButtonEntityEx* CreateButtonEx(Tarrock::CAnimation* up, Tarrock::CAnimation* over, Tarrock::CAnimation* down,
                                const std::string& name, PlinthFramework::CButtonListener* listener);
