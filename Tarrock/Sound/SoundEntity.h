// Sound effects and voices of the audio manager as entities: attached to a screen they
// halt and go on with it, restart when cyclic and keep the entity's own volume.
#pragma once

#include <string>

#include "framework/Entity/Entity.h"

class AudioManager;

namespace PlinthFramework {
class CSoundTrack;
}

namespace Tarrock {

// The audio manager of the running engine, or null.
AudioManager* CurrentAudioManager();

class CSoundEntity : public PlinthFramework::CEntity {
public:
    explicit CSoundEntity(const std::string& name);
    ~CSoundEntity() override;

    PlinthFramework::EEntityKind GetEntityKind() const override { return PlinthFramework::EEntityKind::Sound; }

    void Update(float dt) override;
    void Stop() override;
    void Go() override;
    virtual void SetVolume(float volume);

    void PlaySound(bool cyclic);
    void StopSound();
    void PauseSound();
    void SetCyclic(bool cyclic) { mCyclic = cyclic; }
    bool IsPlaying() const;
    void SetFadingRate(float rate);
    float GetFadingRate() const;
    void SetFading(bool fading);
    bool IsFading() const;
    void SetFadeOnPlay(bool fade);
    void SetFadeOnStop(bool fade);
    bool IsFadeOnPlay() const;
    bool IsFadeOnStop() const;
    void SetStreamResetOnPlay(bool reset);
    float GetDuration() const;
    float GetPosition() const;
    void SetPosition(float seconds);
    void ReleaseTrack() { mReleased = true; }

    bool IsCyclic() const { return mCyclic; }
    bool IsSuspended() const { return mSuspended; }
    bool IsStopped() const { return mStopped; }
    void SetStopped(bool stopped) { mStopped = stopped; }
    float GetVolume() const { return mVolume; }
    const std::string& GetSoundName() const { return mSoundName; }

    // The track of the entity's name as the audio manager holds it now: a track that the
    // manager has removed since is never reached through a pointer kept from before.
    virtual PlinthFramework::CSoundTrack* Track() const;

protected:
    struct VoiceTag {};
    CSoundEntity(const std::string& name, VoiceTag);
    virtual float KindVolume() const;

    bool mCyclic = false;
    bool mSuspended = false;
    bool mStopped = true;
    float mVolume = 1.0f;
    std::string mSoundName;
    bool mReleased = false;
    bool mVoice = false;

private:
    void Init();
};

class CVoiceEntity : public CSoundEntity {
public:
    explicit CVoiceEntity(const std::string& name);
    ~CVoiceEntity() override;

    void Update(float dt) override;
    void SetVolume(float volume) override;
    PlinthFramework::CSoundTrack* Track() const override;

protected:
    float KindVolume() const override;
};

CSoundEntity* CreateSoundEntity(const std::string& name);
CVoiceEntity* CreateVoiceEntity(const std::string& name);

}  // namespace Tarrock
