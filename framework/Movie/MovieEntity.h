// An Ogg Theora movie decoded on the main thread into a texture and drawn as a sprite,
// in step with its soundtrack when it has one; a colour key and soft edges can make parts
// of the picture transparent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/audio/audio.h"
#include "framework/Entity/Entity.h"

class oakSprite;

namespace backend {
namespace video {
class TheoraStream;
}
}  // namespace backend

namespace PlinthFramework {

class CMovieEntity : public CEntity {
public:
    CMovieEntity();
    ~CMovieEntity() override;

    EEntityKind GetEntityKind() const override { return EEntityKind::Movie; }
    void Update(float dt) override;
    void Render() override;
    void Stop() override;
    void Go() override;
    virtual void UpdateSoundVolume();

    // 1 started, 0 failed, -1 already playing.
    int PlayMovie(const std::string& movieFile, const std::string& soundtrackFile);
    void StopMovie();
    bool IsPlaying() const { return mPlaying; }
    void SetRepeat(bool repeat) { mRepeat = repeat; }
    void SetAlpha(bool enabled, std::uint8_t channel);
    void SetAlphaSettings(std::uint8_t threshold, std::uint8_t add, std::uint8_t full);
    void SetSoftEdges(bool soft) { mSoftEdges = soft; }
    void SetSoftSizeXY(int x, int y);
    void SetUseSfxVolume(bool sfx);
    void SetDestroyOnEnd(bool destroy) { mDestroyOnEnd = destroy; }
    float GetTimePosition() const;
    float GetDuration();
    void SetBlendMode(int blend);
    void RestartMovie();
    void FreeTexture();

    // The colour of one packed Y'CbCr word, as ARGB with the colour key applied.
    std::uint32_t ConvertPixel(std::uint32_t word) const;
    std::uintptr_t GetTexture() const { return mTexture; }
    oakSprite* GetSprite() const { return mSprite; }
    const backend::audio::OutputStreamPtr& GetSoundtrack() const { return mSoundtrack; }

private:
    void Close();
    bool Rewind();
    void SetupTexture();
    void UploadFrame();
    double FrameEndTime() const;

    std::unique_ptr<backend::video::TheoraStream> mStream;
    backend::audio::OutputStreamPtr mSoundtrack;
    int mSoundtrackRate = 0;
    int mSoundtrackChannels = 0;
    std::string mMovieFile;
    std::string mSoundtrackFile;
    oakSprite* mSprite = nullptr;
    std::uintptr_t mTexture = 0;
    bool mPlaying = false;
    bool mRepeat = false;
    bool mDestroyOnEnd = true;
    bool mColorKey = false;
    int mKeyChannel = 1;
    std::uint8_t mKeyThreshold = 50;
    std::uint8_t mKeyAdd = 10;
    std::uint8_t mKeyFull = 200;
    bool mSoftEdges = false;
    int mSoftSizeX = 20;
    int mSoftSizeY = 20;
    double mClock = 0.0;
    bool mUseSfxVolume = true;
    std::vector<std::uint32_t> mFrame;
    float mDuration = -1.0f;
    int mBlendMode = 2;
};

CMovieEntity* CreateMovieEntity();

}  // namespace PlinthFramework
