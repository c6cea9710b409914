// Animates seven properties of its parent entity from key frames: position x and y,
// angle, opacity, uniform scale, scale x and scale y, each on its own channel.
#pragma once

#include <vector>

#include "framework/Effectors/Effector.h"

namespace PlinthFramework {

class CAnimationEffector : public CEffector {
public:
    enum { kChannels = 7 };
    enum EMode { MODE_REVERSE = 1, MODE_ONCE = 2, MODE_LOOP = 4, MODE_PINGPONG = 8 };
    enum EKeysMode { KEYS_SCREEN = 1 };

    struct SKey {
        float time;
        float value;
    };

    struct SChannel {
        std::vector<SKey> keys;
        int index = -1;
        bool smooth = true;
    };

    CAnimationEffector();
    ~CAnimationEffector() override;

    // Channels count from 1; a channel outside 1..7, or a time that is not finite, is ignored.
    void SetKey(int channel, float time, float value);
    void EraseKey(int channel, float time);
    void EraseAllKeys();
    void PrepareKeys();
    const SKey* FindKey(int channel, float time) const;

    void Play();
    void Resume();
    virtual void SetToStart();
    virtual void SetToFinish();

    void SetMode(int mode) { mMode = mode; }
    int GetMode() const { return mMode; }
    void SetKeysMode(int mode) { mKeysMode = mode; }
    int GetKeysMode() const { return mKeysMode; }
    void SetDestroysOnEnd(bool value) { mDestroysOnEnd = value; }
    bool IsDestroysOnEnd() const { return mDestroysOnEnd; }
    void SetSmoothMode(int channel, bool smooth);
    bool IsSmoothMode(int channel) const;
    void SetCurrentTime(float t) { mClock = t; }
    float GetCurrentTime() const { return mClock; }
    float GetAnimationTime() const { return mDuration; }
    void SetAnimationTime(float t) { mDuration = t; }

    // Moves every channel to the key at or before the clock (after it when reversed)
    // and writes the value for the clock, so that a jump in time shows the right state.
    void SeekToCurrentTime();

    const SChannel* GetChannel(int channel) const;

    void Update(float dt) override;

protected:
    CEntity* Target() const { return GetParent(); }
    void Apply(int channelIndex, float value);

private:
    SChannel* Channel(int channel);
    static float Interpolate(const SKey& a, const SKey& b, float clock, bool smooth);
    void EndRun(bool forward);

    std::vector<SChannel> mChannels;
    float mDuration = 0.0f;
    float mClock = 0.0f;
    int mMode = MODE_ONCE;
    int mKeysMode = 0;
    bool mDestroysOnEnd = false;
};

}  // namespace PlinthFramework
