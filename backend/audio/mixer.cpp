#include "backend/audio/mixer.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace backend::audio {
namespace {

constexpr int kChunkFrames = 1024;
constexpr int kMinRate = 100;
constexpr int kMaxRate = 384000;

std::mutex gOpenMutex;
std::vector<std::weak_ptr<Mixer>> gOpen;
bool gMixedByHand = false;  // under gOpenMutex

// The open mixer of that name; called with gOpenMutex held.
std::shared_ptr<Mixer> FindLocked(const std::string& deviceName) {
    gOpen.erase(std::remove_if(gOpen.begin(), gOpen.end(), [](const auto& w) { return w.expired(); }), gOpen.end());
    for (auto& w : gOpen) {
        if (auto m = w.lock(); m && m->DeviceName() == deviceName) return m;
    }
    return nullptr;
}

// While it lives, what the process writes on standard error goes to a file of its
// own; Take puts standard error back and gives what was written (its start, at
// most 64 KB). Without a file to write to, standard error stays as it is.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        std::fflush(stderr);
        mFile = std::tmpfile();
        if (!mFile) return;
        mSaved = ::dup(STDERR_FILENO);
        if (mSaved < 0 || ::dup2(::fileno(mFile), STDERR_FILENO) < 0) Take();
    }
    ~StandardErrorCapture() { Take(); }

    std::string Take() {
        std::string text;
        if (mSaved >= 0) {
            std::fflush(stderr);
            ::dup2(mSaved, STDERR_FILENO);
            ::close(mSaved);
            mSaved = -1;
        }
        if (mFile) {
            std::rewind(mFile);
            char buf[65536];
            text.assign(buf, std::fread(buf, 1, sizeof(buf), mFile));
            std::fclose(mFile);
            mFile = nullptr;
        }
        return text;
    }

private:
    std::FILE* mFile = nullptr;
    int mSaved = -1;
};

// SDL's reason, and the sound library's own words after it on one line.
std::string FailureText(const std::string& said) {
    std::string text = SDL_GetError();
    std::string lines = said;
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
    if (lines.empty()) return text;
    std::replace(lines.begin(), lines.end(), '\n', ' ');
    std::replace(lines.begin(), lines.end(), '\r', ' ');
    return text + " (the sound library said: " + lines + ")";
}

}  // namespace

std::shared_ptr<Mixer> Mixer::Find(const std::string& deviceName) {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    return FindLocked(deviceName);
}

void Mixer::SetMixedByHand(bool byHand) {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    gMixedByHand = byHand;
    // Pausing waits for a callback in progress, so no mix runs on the audio thread
    // once this returns.
    for (auto& w : gOpen) {
        if (auto m = w.lock(); m && m->mDevice) SDL_PauseAudioDevice(m->mDevice, byHand ? 1 : 0);
    }
}

std::shared_ptr<Mixer> Mixer::Open(const std::string& deviceName, std::string* error) {
    std::lock_guard<std::mutex> lock(gOpenMutex);
    if (auto m = FindLocked(deviceName)) return m;
    // Without a device the system's sound library writes its complaints on standard
    // error (ALSA eight lines without a card); they belong in the caller's error, which
    // the user hears of once, in the caller's words.
    StandardErrorCapture capture;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = FailureText(capture.Take());
        return nullptr;
    }
    std::shared_ptr<Mixer> mixer(new Mixer());
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Mixer::Callback;
    want.userdata = mixer.get();
    // Sample format and layout stay ours (SDL converts for the hardware); the rate
    // may follow the hardware, since every voice converts its rate anyway.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0, &want, &have,
                                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    const std::string said = capture.Take();
    if (id == 0) {
        if (error) *error = FailureText(said);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // A device that opened after all: what was said on the way stays where it was said.
    if (!said.empty()) std::fwrite(said.data(), 1, said.size(), stderr);
    mixer->mDevice = id;
    mixer->mRate = have.freq;
    mixer->mName = deviceName;
    if (have.samples > 0) mixer->mBufferFrames = have.samples;
    gOpen.push_back(mixer);
    if (!gMixedByHand) SDL_PauseAudioDevice(id, 0);
    return mixer;
}

std::shared_ptr<Mixer> Mixer::OpenSilent() { return std::shared_ptr<Mixer>(new Mixer()); }

Mixer::~Mixer() {
    if (mDevice) {
        SDL_CloseAudioDevice(mDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void Mixer::Callback(void* user, std::uint8_t* stream, int len) {
    auto* mixer = static_cast<Mixer*>(user);
    std::lock_guard<std::mutex> lock(mixer->mMutex);
    mixer->Mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

void Mixer::MixByHand(float* out, int frames) {
    if (Silent()) {
        std::fill(out, out + static_cast<size_t>(std::max(frames, 0)) * 2, 0.0f);
        return;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(mBufferFrames, frames - done);
        Callback(this, reinterpret_cast<std::uint8_t*>(out + static_cast<size_t>(done) * 2),
                 n * static_cast<int>(2 * sizeof(float)));
        done += n;
    }
}

bool Mixer::Running() const { return mDevice && SDL_GetAudioDeviceStatus(mDevice) == SDL_AUDIO_PLAYING; }

void Mixer::Mix(float* out, int frames) {
    std::fill(out, out + frames * 2, 0.0f);
    for (Voice* v : mVoices) v->MixLocked(out, frames);
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

Voice::Voice(std::shared_ptr<Mixer> mixer, std::shared_ptr<FrameSource> source, VoiceGroup* group)
    : mMixer(std::move(mixer)), mSource(std::move(source)), mGroup(group), mRate(mSource->Rate()) {
    mSourceLoops = mSource->SetLooping(false);
}

std::unique_ptr<Voice> Voice::Create(std::shared_ptr<Mixer> mixer, std::shared_ptr<FrameSource> source,
                                     VoiceGroup* group) {
    if (!mixer || !source || source->Channels() <= 0 || source->Rate() <= 0) return nullptr;
    std::unique_ptr<Voice> v(new Voice(std::move(mixer), std::move(source), group));
    if (!v->BuildConverter()) return nullptr;
    std::lock_guard<std::mutex> lock(v->mMixer->mMutex);
    v->mMixer->mVoices.push_back(v.get());
    return v;
}

Voice::~Voice() {
    {
        std::lock_guard<std::mutex> lock(mMixer->mMutex);
        auto& list = mMixer->mVoices;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (mConverter) SDL_FreeAudioStream(mConverter);
}

bool Voice::BuildConverter() {
    SDL_AudioStream* s = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(mSource->Channels()), mRate,
                                            AUDIO_F32SYS, 2, mMixer->Rate());
    if (!s) return false;
    if (mConverter) SDL_FreeAudioStream(mConverter);
    mConverter = s;
    return true;
}

void Voice::Play() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    if (mEnded) ResetLocked();
    // A voice starts at its volume; only changes while it plays are ramped.
    if (!mPlaying) mAppliedVolume = mVolume;
    mPlaying = true;
}

void Voice::Stop() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    mPlaying = false;
}

bool Voice::IsPlaying() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mPlaying;
}

bool Voice::Ended() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mEnded;
}

void Voice::Reset() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    ResetLocked();
}

void Voice::ResetLocked() {
    mSource->Seek(0);
    DiscardLocked();
}

void Voice::DiscardLocked() {
    SDL_AudioStreamClear(mConverter);
    mDrained = false;
    mEnded = false;
}

void Voice::SetRepeat(bool repeat) {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    mRepeat = repeat;
    mSourceLoops = mSource->SetLooping(repeat);
}

bool Voice::GetRepeat() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mRepeat;
}

void Voice::SetVolume(float volume) {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    mVolume = std::clamp(volume, 0.0f, 1.0f);
    mVolSlide.active = false;
}

float Voice::GetVolume() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mVolume;
}

void Voice::SetPan(float pan) {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    mPan = std::clamp(pan, -1.0f, 1.0f);
    mPanSlide.active = false;
}

float Voice::GetPan() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mPan;
}

void Voice::SetRate(int rate) {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    mRateSlide.active = false;
    SetRateLocked(rate <= 0 ? mSource->Rate() : rate);
}

int Voice::GetRate() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mRate;
}

void Voice::SetRateLocked(int rate) {
    rate = std::clamp(rate, kMinRate, kMaxRate);
    if (rate == mRate) return;
    // A converter's rates are fixed: build a new one and go on from the frame that
    // is audible now, dropping what the old one had converted ahead.
    std::int64_t pos = PositionLocked();
    int old = mRate;
    mRate = rate;
    if (!BuildConverter()) {
        mRate = old;
        return;
    }
    mSource->Seek(pos);
    mDrained = false;
}

void Voice::SlideTo(float volume, float pan, int rate, std::uint32_t ms, bool slidePan) {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    std::int64_t total = static_cast<std::int64_t>(ms) * mMixer->Rate() / 1000;
    if (volume >= 0.0f) mVolSlide = {true, mVolume, std::clamp(volume, 0.0f, 1.0f), total, 0};
    if (slidePan) mPanSlide = {true, mPan, std::clamp(pan, -1.0f, 1.0f), total, 0};
    if (rate > 0) mRateSlide = {true, static_cast<float>(mRate), static_cast<float>(rate), total, 0};
    if (total == 0) {
        if (mVolSlide.active) mVolume = mVolSlide.to;
        if (mPanSlide.active) mPan = mPanSlide.to;
        if (mRateSlide.active) SetRateLocked(rate);
        mVolSlide.active = mPanSlide.active = mRateSlide.active = false;
    }
}

bool Voice::IsSliding() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mVolSlide.active || mPanSlide.active || mRateSlide.active;
}

std::int64_t Voice::GetLength() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return mSource->Length();
}

std::int64_t Voice::GetPosition() {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    return PositionLocked();
}

std::int64_t Voice::PositionLocked() {
    // What the converter holds has been read from the source but not heard yet.
    std::int64_t buffered = SDL_AudioStreamAvailable(mConverter) / static_cast<int>(2 * sizeof(float));
    std::int64_t pos = mSource->Tell() - (buffered * mRate + mMixer->Rate() / 2) / mMixer->Rate();
    if (pos < 0) {
        // The source already started its next round while the end of the last is queued.
        std::int64_t len = mSource->Length();
        pos = len > 0 ? ((pos % len) + len) % len : 0;
    }
    return pos;
}

bool Voice::SetPosition(std::int64_t frame) {
    std::lock_guard<std::mutex> lock(mMixer->mMutex);
    if (frame < 0 || !mSource->Seek(frame)) return false;
    DiscardLocked();
    return true;
}

int Voice::Pull(float* out, int frames) {
    const int bytes = frames * static_cast<int>(2 * sizeof(float));
    const int ch = mSource->Channels();
    bool rewound = false;
    while (SDL_AudioStreamAvailable(mConverter) < bytes && !mDrained) {
        mIn.resize(static_cast<size_t>(kChunkFrames) * ch);
        int n = mSource->Read(mIn.data(), kChunkFrames);
        if (n > 0) {
            SDL_AudioStreamPut(mConverter, mIn.data(), n * ch * static_cast<int>(sizeof(float)));
            rewound = false;
            continue;
        }
        // A whole-stream loop joins the end to the start before conversion, so the
        // seam has no gap; an empty source ends instead of spinning.
        if (mRepeat && !mSourceLoops && !rewound && mSource->Seek(0)) {
            rewound = true;
            continue;
        }
        SDL_AudioStreamFlush(mConverter);
        mDrained = true;
    }
    int got = SDL_AudioStreamGet(mConverter, out, bytes);
    return got > 0 ? got / static_cast<int>(2 * sizeof(float)) : 0;
}

void Voice::MixLocked(float* out, int frames) {
    if (!mPlaying || (mGroup && mGroup->paused)) return;
    auto step = [frames](Slide& s) {
        s.done = std::min(s.total, s.done + frames);
        if (s.done >= s.total) s.active = false;
        return s.At();
    };
    if (mRateSlide.active) SetRateLocked(static_cast<int>(step(mRateSlide)));
    if (mVolSlide.active) mVolume = step(mVolSlide);
    if (mPanSlide.active) mPan = step(mPanSlide);

    mOut.resize(static_cast<size_t>(frames) * 2);
    int got = Pull(mOut.data(), frames);
    const float group = mGroup ? mGroup->gain : 1.0f;
    const float left = mPan > 0.0f ? 1.0f - mPan : 1.0f;
    const float right = mPan < 0.0f ? 1.0f + mPan : 1.0f;
    const float g0 = mAppliedVolume, g1 = mVolume;
    for (int i = 0; i < got; ++i) {
        // A new volume is reached over one buffer, without a click.
        float g = (g0 == g1 ? g1 : g0 + (g1 - g0) * static_cast<float>(i + 1) / static_cast<float>(got)) * group;
        out[2 * i] += mOut[2 * i] * g * left;
        out[2 * i + 1] += mOut[2 * i + 1] * g * right;
    }
    mAppliedVolume = mVolume;
    if (got < frames && mDrained && SDL_AudioStreamAvailable(mConverter) == 0) {
        mPlaying = false;
        mEnded = true;
    }
}

}  // namespace backend::audio
