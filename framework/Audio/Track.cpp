/*
 * Implements the tracks the audio manager drives: each frame its update calls Update, which steps
 * fades, restarts or ends the stream and then calls ApplyVolume to set the stream volume from the
 * track volume, the fade level and the owner's volume for that kind. The fade level stays between
 * 0.001 and 0.999; a fade-in climbs to the top, and a fade-out falls to the bottom and then stops
 * and rewinds the stream. Sound and voice tracks cycle by replaying a finished stream. Music and
 * ambient tracks fade by default, repeat through the stream when they have no end callback, and
 * otherwise call it once near or at the end.
 */
#include "framework/Audio/Track.h"

#include <algorithm>
#include <cmath>

#include "framework/Audio/AudioManager.h"

namespace PlinthFramework {
namespace {
// The fade bounds: SetFadeLevel clamps into them, and a fade counts as finished when the level
// reaches one of them.
constexpr float kLevelLow = 0.001f;
constexpr float kLevelHigh = 0.999f;
}  // namespace

int CTrack::sLiveCount = 0;

CTrack::CTrack(const std::string& name, const backend::audio::OutputStreamPtr& stream, AudioManager* owner,
               int sampleRate)
    : mName(name), mOwner(owner), mStream(stream), mSampleRate(sampleRate), mDuration(0.0f) {
    // Duration is the stream length divided by the sample rate, e.g. 441000 / 44100 = 10 s. No
    // stream, a rate of 0 or below, or a length of 0 or below leaves it 0.
    if (mStream && mSampleRate > 0) {
        std::int64_t length = mStream->GetLength();
        mDuration = length > 0 ? static_cast<float>(length) / static_cast<float>(mSampleRate) : 0.0f;
    }
    ++sLiveCount;
}

CTrack::~CTrack() { --sLiveCount; }

void CTrack::SetVolume(float volume) { mVolume = std::clamp(volume, 0.0f, 1.0f); }
// A level of 0 becomes 0.001 and a level of 1 becomes 0.999.
void CTrack::SetFadeLevel(float level) { mFadeLevel = std::clamp(level, kLevelLow, kLevelHigh); }
// Any rate under 0.01, including 0 or a negative rate, becomes 0.01.
void CTrack::SetFadingRate(float rate) { mFadingRate = std::max(rate, 0.01f); }

void CTrack::SetStreamVolume(float kindVolume) {
    if (!mStream) return;
    // Example: volume 1, fade 0.999, kind 0.8 gives 79.92, floored to 79, so 0.79. At fade 0.001
    // with kind 1 it gives 0.1, floored to 0, so silence.
    float v = mVolume * mFadeLevel * kindVolume * 100.0f;
    mStream->SetVolume(std::floor(v) / 100.0f);
}

float CTrack::FadeStep(float dt) const {
    // Step = fade speed × rate × dt. With the default speed of 0.2, rate 1 and dt 0.5 the step is
    // 0.1, so a full fade from 0.001 to 0.999 takes about ten updates, or 5 s.
    float speed = mOwner ? mOwner->GetFadeSpeed() : 0.2f;
    return speed * mFadingRate * dt;
}

void CTrack::StopAndRewind() {
    if (!mStream) return;
    // Stop then Reset, so the next Play starts from the beginning.
    mStream->Stop();
    mStream->Reset();
}

bool CTrack::StepFades(float dt) {
    // The two flags are stepped one after the other. Play clears the fade-out and Stop clears the
    // fade-in, so normally only one of them is set.
    if (mFadeIn) {
        if (mFadeLevel < kLevelHigh) mFadeLevel = std::min(mFadeLevel + FadeStep(dt), kLevelHigh);
        if (mFadeLevel >= kLevelHigh) mFadeIn = false;
    }
    if (mFadeOut) {
        if (mFadeLevel > kLevelLow) mFadeLevel = std::max(mFadeLevel - FadeStep(dt), kLevelLow);
        // Reaching the floor ends the track. True tells Update to end cycling and reapply the
        // volume.
        if (mFadeLevel <= kLevelLow) {
            StopAndRewind();
            mFadeOut = false;
            return true;
        }
    }
    return false;
}

// ---- sound effects and voices ----

void CSoundTrack::ApplyVolume() { SetStreamVolume(mOwner ? mOwner->GetSoundVolume() : 1.0f); }
void CVoiceTrack::ApplyVolume() { SetStreamVolume(mOwner ? mOwner->GetVoiceVolume() : 1.0f); }

void CSoundTrack::Play(bool cyclic) {
    // A paused track keeps its fade flags, so resuming it continues the fade it had.
    const bool fadeIn = mFading && mFadeOnPlay;
    if (!mPaused) {
        mFadeIn = fadeIn;
        mFadeOut = false;
    }
    if (mStream) {
        // Rewinds first when set, so a replay restarts even from halfway through.
        if (mResetOnPlay) mStream->Reset();
        if (fadeIn) {
            if (mStream->IsPlaying()) {
                // A second play of a playing sound only changes whether it cycles.
                mPaused = false;
                mCyclic = cyclic;
                return;
            }
            // A fresh fade-in starts at the floor. A paused track resumes at its current level.
            if (!mPaused) {
                mFadeLevel = kLevelLow;
                ApplyVolume();
            }
        } else {
            mFadeLevel = kLevelHigh;
            ApplyVolume();
        }
        mStream->Play();
    }
    mPaused = false;
    mCyclic = cyclic;
}

void CSoundTrack::Stop() {
    // With a fade-out the stream keeps playing, and mCyclic stays set until the fade reaches the
    // floor in Update.
    if (mFading && mFadeOnStop) {
        mFadeIn = false;
        mFadeOut = true;
        return;
    }
    StopAndRewind();
    mCyclic = false;
}

void CSoundTrack::Pause() {
    if (mPaused) return;
    mPaused = true;
    if (mStream) mStream->Stop();
}

void CSoundTrack::Update(float dt) {
    if (mPaused) return;
    // A cyclic stream that has ended is restarted. Without fading this goes through Play, which
    // resets the level to the top.
    if (mCyclic && mStream && !mStream->IsPlaying()) {
        if (!mFading) {
            Play(true);
            ApplyVolume();
            return;
        }
        // A fading cyclic sound goes round again without starting a new fade-in.
        mStream->Play();
    }
    // Cyclic sounds fade like the others, and a finished fade-out ends their cycling;
    // otherwise a fading cyclic sound would stay silent or never stop.
    if (mFading && StepFades(dt)) {
        mCyclic = false;
        ApplyVolume();
        return;
    }
    ApplyVolume();
}

// ---- music and ambient sound ----

CMusicTrack::CMusicTrack(const std::string& name, const backend::audio::OutputStreamPtr& stream, AudioManager* owner,
                         int sampleRate)
    : CTrack(name, stream, owner, sampleRate) {
    // Music and ambient tracks fade unless SetFading turns it off, and start at full level.
    mFading = true;
    mFadeLevel = kLevelHigh;
}

void CMusicTrack::ApplyVolume() { SetStreamVolume(mOwner ? mOwner->GetMusicVolume() : 1.0f); }
void CAmbientSoundTrack::ApplyVolume() { SetStreamVolume(mOwner ? mOwner->GetSoundVolume() : 1.0f); }

void CMusicTrack::Play() { PlayWithCallback(Callback()); }

void CMusicTrack::PlayWithCallback(Callback callback) {
    // Replaces any earlier callback. The stream repeats only when there is no callback, so a piece
    // with a callback plays once.
    mEndCallback = std::move(callback);
    if (!mPaused) {
        mFadeIn = true;
        mFadeOut = false;
    }
    if (mStream) {
        float level = kLevelHigh;
        if (mFading) {
            // Playing again while playing, or while paused, keeps the stream's position. A paused
            // track resumes without starting a new fade-in.
            if (mStream->IsPlaying()) {
                mPaused = false;
                return;
            }
            if (mPaused) {
                mStream->Play();
                mPaused = false;
                return;
            }
            level = kLevelLow;
        }
        mFadeLevel = level;
        ApplyVolume();
        mStream->SetRepeat(!mEndCallback);
        mStream->Play();
    }
    mPaused = false;
}

void CMusicTrack::Stop() {
    // Cleared first, so Update stops calling CheckEnd and only fades while the stream plays.
    mEndCallback = nullptr;
    if (mFading) {
        mFadeIn = false;
        mFadeOut = true;
    } else {
        StopAndRewind();
    }
}

void CMusicTrack::Pause() {
    if (mPaused) return;
    mPaused = true;
    if (mStream) mStream->Stop();
}

void CMusicTrack::FireEnd() {
    // Moved out before the call, so a callback that sets a new end callback, for example by
    // playing again, keeps it.
    Callback callback = std::move(mEndCallback);
    mEndCallback = nullptr;
    if (callback) callback();
}

void CMusicTrack::CheckEnd() {
    if (!mStream) return;
    // A fading track fires early, while still playing: once one second of fade step exceeds the
    // time left. At speed 0.2 and rate 1 it fires with under 0.2 s left. A duration of 0 gives a
    // negative time left and fires at the first check.
    if (mFading && mStream->IsPlaying()) {
        if (mSampleRate <= 0) return;
        float left = mDuration - static_cast<float>(mStream->GetPosition()) / static_cast<float>(mSampleRate);
        if (FadeStep(1.0f) > left) FireEnd();
    } else if (!mStream->IsPlaying() && !mPaused) {
        mStream->Reset();
        FireEnd();
    }
}

void CMusicTrack::Update(float dt) {
    // With a callback pending, the end check runs even on a stopped stream. Without one, a stopped
    // or paused track is left untouched.
    if (mEndCallback) {
        CheckEnd();
    } else if (!mStream || !mStream->IsPlaying() || mPaused) {
        return;
    }
    if (mFading && StepFades(dt)) {
        ApplyVolume();
        return;
    }
    ApplyVolume();
}

}  // namespace PlinthFramework
