// Decoded sound as interleaved 32-bit float frames, pulled by the mixer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend/audio/file.h"

namespace backend::audio {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int Channels() const = 0;
    virtual int Rate() const = 0;
    // Frames in the whole sound; -1 when unknown.
    virtual std::int64_t Length() const = 0;
    // Up to `frames` frames into `out` (Channels() floats each); 0 at the end.
    virtual int Read(float* out, int frames) = 0;
    virtual bool Seek(std::int64_t frame) = 0;
    // The frame the next Read starts at.
    virtual std::int64_t Tell() const = 0;
    // Sources that loop by themselves (tracker music follows its own restart
    // position) take the flag and answer true; the others leave looping to the voice.
    virtual bool SetLooping(bool loop) { return false; }
};

// Samples held in memory and shared between every voice that plays them; a source of
// its own reads them out as floats.
template <class Sample>
class HeldFrames : public FrameSource {
public:
    HeldFrames(std::shared_ptr<const std::vector<Sample>> data, int channels, int rate)
        : mData(std::move(data)), mChannels(channels), mRate(rate),
          mFrames(channels > 0 ? static_cast<std::int64_t>(mData->size()) / channels : 0) {}
    int Channels() const override { return mChannels; }
    int Rate() const override { return mRate; }
    std::int64_t Length() const override { return mFrames; }
    bool Seek(std::int64_t frame) override {
        if (frame < 0 || frame > mFrames) return false;
        mPos = frame;
        return true;
    }
    std::int64_t Tell() const override { return mPos; }
    const std::shared_ptr<const std::vector<Sample>>& Data() const { return mData; }

protected:
    // The samples of the next frames, at most `frames` of them; their count goes to `n`
    // (0 at the end), and the position moves past them.
    const Sample* Take(int frames, std::int64_t* n) {
        *n = std::max<std::int64_t>(0, std::min<std::int64_t>(frames, mFrames - mPos));
        const Sample* at = mData->data() + mPos * mChannels;
        mPos += *n;
        return at;
    }

private:
    std::shared_ptr<const std::vector<Sample>> mData;
    int mChannels;
    int mRate;
    std::int64_t mFrames;
    std::int64_t mPos = 0;
};

// Float frames held in memory.
class MemoryFrames : public HeldFrames<float> {
public:
    using HeldFrames::HeldFrames;
    int Read(float* out, int frames) override;
};

// Frames held in memory as 16-bit samples, the depth sound effects are made at, in
// half the memory of floats; read out as floats like every source.
class Pcm16Frames : public HeldFrames<std::int16_t> {
public:
    Pcm16Frames(std::shared_ptr<const std::vector<std::int16_t>> data, int channels, int rate);
    ~Pcm16Frames() override;
    // The bytes of samples every Pcm16Frames of the process holds now.
    static std::int64_t HeldBytes();
    int Read(float* out, int frames) override;
};

// A sound decoded into memory when it is first needed rather than when it is opened:
// until Decode, it knows its layout and the length its file declares and reads as
// silence; Decode reads the whole file into 16-bit frames and closes the decoder.
// Decode runs on the thread that plays the sound, before the mixer reads it.
class DeferredFrames : public FrameSource {
public:
    DeferredFrames(std::shared_ptr<FrameSource> decoder, std::int64_t maxSamples);
    int Channels() const override { return mChannels; }
    int Rate() const override { return mRate; }
    std::int64_t Length() const override { return mFrames ? mFrames->Length() : mDeclared; }
    int Read(float* out, int frames) override { return mFrames ? mFrames->Read(out, frames) : 0; }
    bool Seek(std::int64_t frame) override;
    std::int64_t Tell() const override { return mFrames ? mFrames->Tell() : mPos; }
    // Decodes once; false when the sound could not be held (it then stays silent).
    bool Decode();
    bool Decoded() const { return mFrames != nullptr; }

private:
    std::shared_ptr<FrameSource> mDecoder;
    std::unique_ptr<Pcm16Frames> mFrames;
    std::int64_t mMaxSamples;
    int mChannels;
    int mRate;
    std::int64_t mDeclared;
    std::int64_t mPos = 0;
};

// The container a decoder found in a file.
enum class Container { Wav, Aiff, Ogg, Flac, Mpeg, Other };

// A file decoded as it is read (WAV, Ogg Vorbis, FLAC, MP3 and whatever else
// libsndfile reads). Null when the bytes are no sound it knows.
std::unique_ptr<FrameSource> OpenDecoder(const FilePtr& file, Container* container = nullptr);

// The most samples (frames times channels) a sound decoded into memory may hold:
// 512 MB of floats, about 25 minutes of stereo at 44.1 kHz.
constexpr std::int64_t kMaxDecodedSamples = std::int64_t(1) << 27;

// Reads a source from where it stands to its end into memory. Null when it holds
// more than maxSamples samples or memory runs out.
std::unique_ptr<MemoryFrames> DecodeAll(FrameSource& source, std::int64_t maxSamples = kMaxDecodedSamples);
// The same into 16-bit samples (rounded, clipped to full scale).
std::unique_ptr<Pcm16Frames> DecodeAll16(FrameSource& source, std::int64_t maxSamples = kMaxDecodedSamples);

}  // namespace backend::audio
