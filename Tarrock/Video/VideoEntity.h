// A Theora clip decoded by the video kit's workers, shown through an animation: the entity
// advances the clip's clock, copies the due frame into the texture and draws it; an
// optional soundtrack plays as a child sound entity.
#pragma once

#include <cstdint>
#include <luabind/object.hpp>
#include <string>

#include "framework/Entity/Entity.h"

namespace backend {
namespace video {
class VideoManager;
class VideoClip;
struct Frame;
}  // namespace video
}  // namespace backend

namespace Tarrock {

class CAnimation;
class CSoundEntity;

// The kit's manager that video entities share, made on first use with that many workers;
// its threads are joined when the program ends.
backend::video::VideoManager* VideoManagerForEntities(int workerThreads = 4);

class CVideoEntity : public PlinthFramework::CEntity {
public:
    // Raises backend::video::VideoError for a file that does not open or holds no clip.
    CVideoEntity(const std::string& file, const std::string& soundtrack, bool alphaInRightHalf, bool wholeFileInMemory);
    ~CVideoEntity() override;

    void Update(float dt) override;
    void Render() override;
    void Stop() override;
    void Go() override;

    void PlayVideo();
    void PauseVideo();
    void StopVideo();
    void RestartVideo();
    float UpdateToNextFrame();
    void SetOnFirstFrame();
    void SetOnLastFrame();
    bool IsDone() const;
    void SetSoftEdges(bool soft);
    void SetSoftSizeXY(int x, int y);
    void SetBlendMode(int blend);
    void SetMask(const std::string& name);
    CAnimation* GetAnimation() const { return mAnimation; }
    void Seek(float seconds);
    float GetDuration() const;
    float GetTimePosition() const;
    bool IsPlaying() const { return mPlaying; }
    bool IsVideoPaused() const { return mPaused; }
    void SetLoop(bool loop);
    void SetHideOnStop(bool hide) { mHideOnStop = hide; }
    void SetPlaybackSpeed(float speed);
    void SetNumPrecachedFrames(int count);
    void SetNumWorkerThreads(int count);
    void DestroyVideo();
    void SetAutoDestroy(bool autoDestroy) { mAutoDestroy = autoDestroy; }
    void SetEndAction(const std::string& name);
    void SetEndAction(const std::string& name, const luabind::object& object);

    bool IsFrameShown() const { return mFrameShown; }
    bool IsVideoDestroyed() const { return mVideoDestroyed; }
    CSoundEntity* GetSoundtrackEntity() const { return mSoundtrack; }
    backend::video::VideoClip* GetClip() const { return mClip; }
    int GetPictureWidth() const { return mPictureWidth; }
    int GetPictureHeight() const { return mHeight; }

private:
    const backend::video::Frame* WaitForFirstFrame();
    const backend::video::Frame* SeekToLastFrame();
    void CopyFrame(const backend::video::Frame* frame);
    void ApplySoftEdges();
    void RunEndAction();

    backend::video::VideoManager* mManager = nullptr;
    backend::video::VideoClip* mClip = nullptr;
    CSoundEntity* mSoundtrack = nullptr;
    CAnimation* mAnimation = nullptr;
    std::uintptr_t mTexture = 0;
    std::string mFileName;
    std::string mSoundtrackName;
    int mSoftSizeX = 20;
    int mSoftSizeY = 20;
    bool mAlphaInRightHalf;
    bool mWholeFileInMemory;
    bool mPlaying = false;
    bool mPaused = true;
    bool mFrameShown = false;
    bool mLoop = false;
    bool mHideOnStop = true;
    bool mVideoDestroyed = false;
    bool mAutoDestroy = true;
    bool mFrameSkipped = false;
    int mPrecachedFrames = 8;
    int mWorkerThreads = 4;
    int mWidth = 0;
    int mHeight = 0;
    int mPictureWidth = 0;
    float mSkippedTime = 0.0f;
    std::string mEndActionName;
    luabind::object mEndActionObject;
};

// Null after a logged warning when the clip cannot be made.
CVideoEntity* CreateVideoEntity(const std::string& file, const std::string& soundtrack, bool alphaInRightHalf);
CVideoEntity* CreateStreamVideoEntity(const std::string& file, const std::string& soundtrack, bool alphaInRightHalf);

}  // namespace Tarrock
