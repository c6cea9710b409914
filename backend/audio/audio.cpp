#include "backend/audio/audio.h"

#include <algorithm>
#include <exception>

#include "backend/audio/mixer.h"

namespace backend::audio {

int AudioDevice::GetRate() const { return mMixer->Rate(); }

AudioDevicePtr OpenDevice(const char* name, const char* parameters, std::string* error) {
    std::shared_ptr<Mixer> mixer = Mixer::Open(name ? name : "", error);
    if (!mixer) return nullptr;
    return new AudioDevice(std::move(mixer));
}

void SampleSource::GetFormat(int& channels, int& sampleRate, SampleFormat& format) const {
    channels = mFrames->Channels();
    sampleRate = mFrames->Rate();
    format = SampleFormat::Float32;
}

SampleSourcePtr OpenSampleSource(const char* filename) {
    if (!filename) return nullptr;
    return OpenSampleSource(OpenDiskFile(filename));
}

SampleSourcePtr OpenSampleSource(const FilePtr& file) {
    std::unique_ptr<FrameSource> frames = OpenDecoder(file);
    if (!frames) return nullptr;
    try {
        return new SampleSource(std::move(frames));
    } catch (const std::exception&) {
        return nullptr;
    }
}

namespace {

class VoiceStream : public OutputStream {
public:
    VoiceStream(AudioDevicePtr device, std::unique_ptr<Voice> voice, std::shared_ptr<DeferredFrames> deferred)
        : mDevice(std::move(device)), mVoice(std::move(voice)), mDeferred(std::move(deferred)) {}
    ~VoiceStream() override { mVoice.reset(); }
    void Play() override {
        // Before the voice plays, so the mixer never reads frames that are being made.
        if (mDeferred) mDeferred->Decode();
        mVoice->Play();
    }
    void Stop() override { mVoice->Stop(); }
    bool IsPlaying() override { return mVoice->IsPlaying(); }
    void Reset() override { mVoice->Reset(); }
    void SetRepeat(bool repeat) override { mVoice->SetRepeat(repeat); }
    bool GetRepeat() override { return mVoice->GetRepeat(); }
    void SetVolume(float volume) override { mVoice->SetVolume(volume); }
    float GetVolume() override { return mVoice->GetVolume(); }
    std::int64_t GetLength() override { return mVoice->GetLength(); }
    std::int64_t GetPosition() override { return mVoice->GetPosition(); }
    void SetPosition(std::int64_t frame) override { mVoice->SetPosition(frame); }

private:
    AudioDevicePtr mDevice;
    std::unique_ptr<Voice> mVoice;
    std::shared_ptr<DeferredFrames> mDeferred;
};

}  // namespace

OutputStreamPtr OpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source, bool streaming,
                          bool decodeWhenPlayed) {
    if (!device || !source) return nullptr;
    // A file that cannot be decoded fails the load; nothing thrown reaches the caller.
    try {
        std::shared_ptr<FrameSource> frames = source->Frames();
        std::shared_ptr<DeferredFrames> deferred;
        if (!streaming) {
            // Decode from the start whatever the source had been read to.
            frames->Seek(0);
            const std::int64_t declared = frames->Length();
            // Only a sound whose file says how long it is, and that fits, waits for its
            // first play; the others are decoded now and fail now when they do not fit.
            if (decodeWhenPlayed && declared > 0 && declared <= kMaxDecodedSamples / std::max(frames->Channels(), 1)) {
                deferred = std::make_shared<DeferredFrames>(std::move(frames), kMaxDecodedSamples);
                frames = deferred;
            } else {
                frames = DecodeAll16(*frames);
                if (!frames) return nullptr;
            }
        }
        std::unique_ptr<Voice> voice = Voice::Create(device->GetMixer(), std::move(frames));
        if (!voice) return nullptr;
        return new VoiceStream(device, std::move(voice), std::move(deferred));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace backend::audio
