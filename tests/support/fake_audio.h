// An audio manager whose files are silent and whose streams only record what the tracks
// ask of them, so that a test reads plays, stops, positions and volumes back and ends a
// stream by hand. No sound reaches the device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "backend/audio/audio.h"
#include "backend/audio/frame_source.h"
#include "framework/Audio/AudioManager.h"

namespace testing_support {

// Plays until a test stops it or calls End(); the tracks see the state it records.
class FakeStream : public backend::audio::OutputStream {
public:
    explicit FakeStream(std::int64_t length) : length(length) {}
    void Play() override {
        playing = true;
        ++plays;
    }
    void Stop() override {
        playing = false;
        ++stops;
    }
    bool IsPlaying() override { return playing; }
    void Reset() override {
        position = 0;
        ++resets;
    }
    void SetRepeat(bool r) override { repeat = r; }
    bool GetRepeat() override { return repeat; }
    void SetVolume(float v) override { volume = v; }
    float GetVolume() override { return volume; }
    std::int64_t GetLength() override { return length; }
    std::int64_t GetPosition() override { return position; }
    void SetPosition(std::int64_t f) override { position = f; }
    // Runs out by itself.
    void End() {
        playing = false;
        position = length;
    }

    std::int64_t length;
    std::int64_t position = 0;
    bool playing = false;
    bool repeat = false;
    float volume = -1.0f;  // never set by a track
    int plays = 0;
    int stops = 0;
    int resets = 0;
};

// Stereo silence of a given rate and length in frames.
class FakeFrames : public backend::audio::FrameSource {
public:
    FakeFrames(int rate, std::int64_t length) : rate(rate), length(length) {}
    int Channels() const override { return 2; }
    int Rate() const override { return rate; }
    std::int64_t Length() const override { return length; }
    int Read(float*, int) override { return 0; }
    bool Seek(std::int64_t) override { return true; }
    std::int64_t Tell() const override { return 0; }
    int rate;
    std::int64_t length;
};

// Every file opens as FakeFrames of the given rate and length and plays through a
// FakeStream, kept by file name (the later of two opens of one name wins).
class RecordingAudio : public AudioManager {
public:
    RecordingAudio(int rate, std::int64_t length) : mRate(rate), mLength(length) {}

    FakeStream* Stream(const std::string& file) const { return opened.at(file); }

    std::map<std::string, FakeStream*> opened;
    std::map<std::string, bool> streamed;  // by file: streamed rather than decoded into memory
    FakeStream* last = nullptr;            // the stream opened last
    // Files whose names begin with "missing" do not open.
    bool missingFilesFail = false;

protected:
    backend::audio::SampleSourcePtr OpenSource(const std::string& file) override {
        if (missingFilesFail && file.rfind("missing", 0) == 0) return nullptr;
        mLastFile = file;
        return new backend::audio::SampleSource(std::make_shared<FakeFrames>(mRate, mLength));
    }
    backend::audio::OutputStreamPtr OpenStream(const backend::audio::SampleSourcePtr& source,
                                               bool streaming) override {
        last = new FakeStream(source->GetLength());
        opened[mLastFile] = last;
        streamed[mLastFile] = streaming;
        return last;
    }

private:
    int mRate;
    std::int64_t mLength;
    std::string mLastFile;
};

}  // namespace testing_support
