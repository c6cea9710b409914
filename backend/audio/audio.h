// The engine's sound library: an output device, sample sources that detect the
// format of a sound file, and output streams played from memory or from disk.
// Everything is reference counted; the mixing runs on SDL's audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/audio/file.h"
#include "backend/audio/frame_source.h"
#include "backend/audio/ref_ptr.h"

namespace backend::audio {

class Mixer;

enum class SampleFormat { Float32 };

class AudioDevice : public RefCounted {
public:
    explicit AudioDevice(std::shared_ptr<Mixer> mixer) : mMixer(std::move(mixer)) {}
    const std::shared_ptr<Mixer>& GetMixer() const { return mMixer; }
    // The output rate in frames per second.
    int GetRate() const;

private:
    std::shared_ptr<Mixer> mMixer;
};
using AudioDevicePtr = RefPtr<AudioDevice>;

// Opens an output device: `name` null or empty for the default one. `parameters`
// is a comma-separated list of key=value pairs; the only one the engine passes,
// "global", chooses whether sound goes on while another window has the focus,
// which an SDL output always does. Null when there is no device: the caller then
// runs silent, and *error (when given) says why.
AudioDevicePtr OpenDevice(const char* name = nullptr, const char* parameters = nullptr, std::string* error = nullptr);

class SampleSource : public RefCounted {
public:
    explicit SampleSource(std::shared_ptr<FrameSource> frames) : mFrames(std::move(frames)) {}
    void GetFormat(int& channels, int& sampleRate, SampleFormat& format) const;
    // Frames read into `buffer` (channels floats each); 0 at the end.
    int Read(int frames, float* buffer) { return mFrames->Read(buffer, frames); }
    void Reset() { mFrames->Seek(0); }
    std::int64_t GetLength() const { return mFrames->Length(); }
    std::int64_t GetPosition() const { return mFrames->Tell(); }
    bool SetPosition(std::int64_t frame) { return mFrames->Seek(frame); }
    const std::shared_ptr<FrameSource>& Frames() const { return mFrames; }

private:
    std::shared_ptr<FrameSource> mFrames;
};
using SampleSourcePtr = RefPtr<SampleSource>;

// Detects the format of the bytes (WAV, Ogg Vorbis, FLAC, MP3, ...); null when
// the file is missing or no known sound.
SampleSourcePtr OpenSampleSource(const char* filename);
SampleSourcePtr OpenSampleSource(const FilePtr& file);

// One playable sound. Positions and lengths are in frames of the source.
class OutputStream : public RefCounted {
public:
    // Resumes where Stop left it; a stream that ran out by itself starts over.
    virtual void Play() = 0;
    // Halts and keeps the position.
    virtual void Stop() = 0;
    // False after Stop and after the stream ran out by itself.
    virtual bool IsPlaying() = 0;
    // Back to the start, playing or not.
    virtual void Reset() = 0;
    // Repeat loops the whole stream without a gap.
    virtual void SetRepeat(bool repeat) = 0;
    virtual bool GetRepeat() = 0;
    // 0..1, heard within one mixing buffer.
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual std::int64_t GetLength() = 0;
    virtual std::int64_t GetPosition() = 0;
    virtual void SetPosition(std::int64_t frame) = 0;
};
using OutputStreamPtr = RefPtr<OutputStream>;

// A stream of `source` on `device`: decoded into memory (16-bit samples), or streamed
// from the source while it plays. With `decodeWhenPlayed` a sound in memory is
// decoded when it is first played rather than now, when its file declares its length.
// Null when either is missing or the layout cannot be played; the source belongs to
// its stream from then on.
OutputStreamPtr OpenSound(const AudioDevicePtr& device, const SampleSourcePtr& source, bool streaming,
                          bool decodeWhenPlayed = false);

}  // namespace backend::audio
