// Decoded sound as interleaved 32-bit float frames, pulled by the mixer.
#pragma once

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

// Frames held in memory and shared between every voice that plays them.
class MemoryFrames : public FrameSource {
public:
    MemoryFrames(std::shared_ptr<const std::vector<float>> data, int channels, int rate);
    int Channels() const override { return mChannels; }
    int Rate() const override { return mRate; }
    std::int64_t Length() const override { return mFrames; }
    int Read(float* out, int frames) override;
    bool Seek(std::int64_t frame) override;
    std::int64_t Tell() const override { return mPos; }
    const std::shared_ptr<const std::vector<float>>& Data() const { return mData; }

private:
    std::shared_ptr<const std::vector<float>> mData;
    int mChannels;
    int mRate;
    std::int64_t mFrames;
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

}  // namespace backend::audio
