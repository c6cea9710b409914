// Audio tracks: one named sound of the audio manager around one output stream.
// A track plays, pauses and stops its stream, fades it, restarts it when cyclic,
// calls a function when a music piece ends, and sets the stream's volume every
// frame from its own volume, its fade level and the user volume of its kind.
#pragma once

#include <functional>
#include <string>

#include "backend/audio/audio.h"

class AudioManager;

namespace PlinthFramework {

class CTrack {
public:
    CTrack(const std::string& name, const backend::audio::OutputStreamPtr& stream, AudioManager* owner,
           int sampleRate);
    virtual ~CTrack();
    virtual void Update(float dt) = 0;
    virtual void ApplyVolume() = 0;

    CTrack(const CTrack&) = delete;
    CTrack& operator=(const CTrack&) = delete;

    void SetVolume(float volume);
    void SetFadeLevel(float level);
    void SetFading(bool fading) { mFading = fading; }
    void SetFadingRate(float rate);
    const std::string& GetName() const { return mName; }
    backend::audio::OutputStreamPtr GetStream() const { return mStream; }
    float GetVolume() const { return mVolume; }
    float GetFadeLevel() const { return mFadeLevel; }
    float GetFadingRate() const { return mFadingRate; }
    bool IsFading() const { return mFading; }
    int GetSampleRate() const { return mSampleRate; }
    float GetDuration() const { return mDuration; }

    // Tracks alive in the whole process; the engine reports it at shutdown.
    static int GetLiveCount() { return sLiveCount; }

    // The sound entities read and write these directly.
    std::string mName;
    float mFadeLevel = 0.999f;
    float mVolume = 1.0f;
    bool mFading = false;
    float mFadingRate = 1.0f;
    AudioManager* mOwner;
    backend::audio::OutputStreamPtr mStream;
    bool mFadeIn = false;
    bool mFadeOut = false;
    bool mFadeOnPlay = true;
    bool mFadeOnStop = true;
    bool mPaused = false;
    int mSampleRate;
    float mDuration;

protected:
    // Stream volume = floor(volume x fade level x kind volume x 100) / 100, in
    // 32-bit floats: it moves in steps of 0.01 and a level of 0.001 is silence.
    void SetStreamVolume(float kindVolume);
    float FadeStep(float dt) const;
    // The fade-in and fade-out of one update; true when a fade-out just ended the
    // track (stopped and rewound).
    bool StepFades(float dt);
    void StopAndRewind();

private:
    static int sLiveCount;
};

class CSoundTrack : public CTrack {
public:
    using CTrack::CTrack;
    void Update(float dt) override;
    void ApplyVolume() override;
    void Play(bool cyclic);
    void Stop();
    void Pause();

    bool mCyclic = false;
    bool mResetOnPlay = false;
};

class CVoiceTrack : public CSoundTrack {
public:
    using CSoundTrack::CSoundTrack;
    void ApplyVolume() override;
};

class CMusicTrack : public CTrack {
public:
    using Callback = std::function<void()>;
    CMusicTrack(const std::string& name, const backend::audio::OutputStreamPtr& stream, AudioManager* owner,
                int sampleRate);
    void Update(float dt) override;
    void ApplyVolume() override;
    // Plays without an end callback: the stream repeats.
    void Play();
    // Plays once and calls `callback` at the end (before it when fading).
    void PlayWithCallback(Callback callback);
    // Drops the end callback without calling it.
    void Stop();
    void Pause();
    void CheckEnd();
    const Callback& GetEndCallback() const { return mEndCallback; }

    Callback mEndCallback;

private:
    void FireEnd();
};

class CAmbientSoundTrack : public CMusicTrack {
public:
    using CMusicTrack::CMusicTrack;
    void ApplyVolume() override;
};

}  // namespace PlinthFramework
