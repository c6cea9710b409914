// The one mixer under both sound layers: an SDL output device whose audio thread
// adds up every playing voice, behind one lock that every change takes too.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/audio/frame_source.h"

struct _SDL_AudioStream;

namespace backend::audio {

class Voice;

class Mixer {
public:
    // Opens the named SDL output device (empty: the default one), or shares the one
    // already open under that name. Null, with SDL's reason in `error`, when no
    // device opens.
    static std::shared_ptr<Mixer> Open(const std::string& deviceName, std::string* error = nullptr);
    // A mixer with no output: voices play into nothing and never advance.
    static std::shared_ptr<Mixer> OpenSilent();
    // The mixer open under that device name, if any.
    static std::shared_ptr<Mixer> Find(const std::string& deviceName);

    // Tests mix by hand instead of in real time: while this is on, every device open
    // now or opened later is paused, so SDL's audio thread mixes nothing, and the test
    // asks for frames with MixByHand. Off starts the devices again.
    static void SetMixedByHand(bool byHand);
    // Mixes `frames` stereo frames into `out` through the audio thread's own callback,
    // in buffers no longer than the device's: voices, slides and positions move on by
    // exactly these frames. A silent mixer gives silence and nothing moves.
    void MixByHand(float* out, int frames);
    // Whether SDL's audio thread is mixing this mixer's device now.
    bool Running() const;
    ~Mixer();

    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int Rate() const { return mRate; }
    bool Silent() const { return mDevice == 0; }
    const std::string& DeviceName() const { return mName; }
    // Held by the audio thread while it mixes; take it for any change the mix sees.
    std::mutex& Mutex() { return mMutex; }

private:
    friend class Voice;
    Mixer() = default;
    static void Callback(void* user, std::uint8_t* stream, int len);
    void Mix(float* out, int frames);

    std::mutex mMutex;
    std::vector<Voice*> mVoices;  // every voice, playing or not
    int mBufferFrames = 1024;  // what the audio thread asks for at a time
    std::uint32_t mDevice = 0;
    int mRate = 44100;
    std::string mName;
};

// Voices of one kind that are paused and scaled together (the core's sound
// layer keeps effects, music and streams apart). Changed under the mixer lock.
struct VoiceGroup {
    float gain = 1.0f;
    bool paused = false;
};

// One sound being played: it pulls frames from its source, converts them to the
// mixer's rate and stereo through an SDL_AudioStream, and adds them at its volume.
// Every member takes the mixer lock; none may be called with it held.
class Voice {
public:
    // Null when SDL cannot convert the source's layout.
    static std::unique_ptr<Voice> Create(std::shared_ptr<Mixer> mixer, std::shared_ptr<FrameSource> source,
                                         VoiceGroup* group = nullptr);
    ~Voice();

    void Play();
    void Stop();
    bool IsPlaying();
    // True once the sound ran out by itself; the next Play starts from the top.
    bool Ended();
    void Reset();
    void SetRepeat(bool repeat);
    bool GetRepeat();
    void SetVolume(float volume);
    float GetVolume();
    // -1 left .. 1 right.
    void SetPan(float pan);
    float GetPan();
    // Frames of the source played per second; 0 goes back to the source's own rate.
    void SetRate(int rate);
    int GetRate();
    // Moves volume, pan and rate in a straight line over `ms` of played time; a
    // negative target leaves that attribute alone.
    void SlideTo(float volume, float pan, int rate, std::uint32_t ms, bool slidePan);
    bool IsSliding();

    std::int64_t GetLength();
    std::int64_t GetPosition();
    bool SetPosition(std::int64_t frame);
    // Runs `fn` on the source under the mixer lock, then drops what was converted
    // ahead of it (for changes that move the source, like a tracker order jump).
    template <class Fn>
    auto WithSource(Fn fn, bool discard) {
        std::lock_guard<std::mutex> lock(mMixer->mMutex);
        struct Discard {
            Voice* v;
            bool on;
            ~Discard() {
                if (on) v->DiscardLocked();
            }
        } d{this, discard};
        return fn(*mSource);
    }
    FrameSource& Source() { return *mSource; }
    const std::shared_ptr<Mixer>& GetMixer() const { return mMixer; }

private:
    Voice(std::shared_ptr<Mixer> mixer, std::shared_ptr<FrameSource> source, VoiceGroup* group);
    friend class Mixer;
    bool BuildConverter();
    void DiscardLocked();
    void ResetLocked();
    std::int64_t PositionLocked();
    void SetRateLocked(int rate);
    int Pull(float* out, int frames);
    void MixLocked(float* out, int frames);

    std::shared_ptr<Mixer> mMixer;
    std::shared_ptr<FrameSource> mSource;
    VoiceGroup* mGroup;
    _SDL_AudioStream* mConverter = nullptr;
    std::vector<float> mIn, mOut;
    bool mPlaying = false;
    bool mEnded = false;
    bool mDrained = false;
    bool mRepeat = false;
    bool mSourceLoops = false;
    float mVolume = 1.0f;
    float mAppliedVolume = 1.0f;
    float mPan = 0.0f;
    int mRate = 0;  // input rate of the converter
    struct Slide {
        bool active = false;
        float from = 0, to = 0;
        std::int64_t total = 0, done = 0;
        float At() const { return total ? from + (to - from) * static_cast<float>(done) / total : to; }
    } mVolSlide, mPanSlide, mRateSlide;
};

}  // namespace backend::audio
