// The engine's sound library on SDL's dummy output: formats, streams, positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "backend/audio/audio.h"
#include "backend/audio/frame_source.h"
#include "sound_files.h"
#include "support/hand_mix.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using namespace backend::audio;
using audio_test::Constant;
using audio_test::Sine;
using audio_test::WriteSound;
using testing_support::TempDir;

namespace {

// One file to write and then read back: its name, its libsndfile format flags, and the channels
// and rate the read-back must report.
struct FormatCase {
    const char* file;
    int format;
    int channels;
    int rate;
};

// Each test opens its own device on the silent driver; mix drives the mixing, and every file lives
// in dir.
class SoundLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        device = OpenDevice(nullptr, "global=false");
        ASSERT_TRUE(device) << "the dummy output opens";
    }
    // Mixes until the stream stops by itself.
    bool MixUntilStopped(const OutputStreamPtr& s) {
        return mix.Until([&] { return !s->IsPlaying(); });
    }
    // Passes the result of Until through; the condition is strictly past frame, not at it.
    bool MixUntilPositionPasses(const OutputStreamPtr& s, std::int64_t frame) {
        return mix.Until([&] { return s->GetPosition() > frame; });
    }
    audio_test::HandMix mix;
    TempDir dir;
    AudioDevicePtr device;
};

// Each case writes a quarter second, rate / 4 frames, so the length reported in frames is checked
// apart from the channel count.
TEST_F(SoundLibrary, DetectsTheFormatOfEachKindOfFile) {
    const FormatCase cases[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100},
        {"lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 48000},
        {"UPPER.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 11025},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        // Sine repeats each value on every channel, so c.rate / 4 frames hold rate / 4 * channels
        // samples.
        ASSERT_TRUE(WriteSound(dir.file(c.file), Sine(c.rate / 4, c.rate, 440.0, 0.5f, c.channels), c.channels,
                               c.rate, c.format));
        SampleSourcePtr src = OpenSampleSource(dir.file(c.file).c_str());
        ASSERT_TRUE(src);
        int channels = 0, rate = 0;
        SampleFormat format;
        // Only the channels and rate are checked; format is filled but not compared.
        src->GetFormat(channels, rate, format);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(src->GetLength(), c.rate / 4);
    }
}

// A missing file, a file that is not sound, a null path, a null source and a null device each give
// a null result.
TEST_F(SoundLibrary, MissingOrUnreadableFilesGiveNoSource) {
    EXPECT_FALSE(OpenSampleSource(dir.file("missing.wav").c_str()));
    testing_support::WriteFile(dir.file("text.wav"), "this is not a sound file at all");
    EXPECT_FALSE(OpenSampleSource(dir.file("text.wav").c_str()));
    EXPECT_FALSE(OpenSampleSource(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(OpenSound(device, nullptr, false));
    EXPECT_FALSE(OpenSound(nullptr, OpenSampleSource(dir.file("missing.wav").c_str()), true));
}

// Frames whose declared length is anything but the truth: decoding into memory
// follows what arrives.
class LyingSource : public FrameSource {
public:
    // Reports mDeclared as its length but delivers exactly mReal stereo frames, each sample 0.5.
    LyingSource(std::int64_t declared, std::int64_t real) : mDeclared(declared), mReal(real) {}
    int Channels() const override { return 2; }
    int Rate() const override { return 8000; }
    std::int64_t Length() const override { return mDeclared; }
    int Read(float* out, int frames) override {
        // Returns the smaller of the request and what remains, so once mPos reaches mReal every
        // read returns 0 and decoding ends.
        const int n = static_cast<int>(std::min<std::int64_t>(frames, mReal - mPos));
        for (int i = 0; i < n * 2; ++i) out[i] = 0.5f;
        mPos += n;
        return n;
    }
    // Accepts any frame and always reports success.
    bool Seek(std::int64_t frame) override {
        mPos = frame;
        return true;
    }
    std::int64_t Tell() const override { return mPos; }

private:
    std::int64_t mDeclared, mReal, mPos = 0;
};

// Every case delivers 10000 stereo frames, which is 20000 floats.
TEST(DecodeAll, SizesComeFromTheDecodedDataNeverFromTheDeclaredLength) {
    const struct {
        const char* what;
        std::int64_t declared;
    } cases[] = {
        {"unknown", -1},
        {"libsndfile's largest count", INT64_MAX},
        {"about four billion frames", 0xFFFFFFFFll},
        {"fewer than there are", 100},
    };
    for (const auto& c : cases) {
        LyingSource source(c.declared, 10000);
        std::unique_ptr<MemoryFrames> frames = DecodeAll(source);
        ASSERT_TRUE(frames) << c.what;
        EXPECT_EQ(frames->Length(), 10000) << c.what;
        EXPECT_EQ(frames->Data()->size(), 20000u) << c.what;
        // A capacity under 4u << 20 (4,194,304 elements) shows that no buffer was reserved from a
        // huge declared length.
        EXPECT_LT(frames->Data()->capacity(), 4u << 20) << c.what;
    }
    // More than a sound in memory may hold fails the decoding instead of the program.
    LyingSource endless(-1, 1 << 20);
    // With 1 << 20 passed as the second argument, a source that delivers 1 << 20 stereo frames
    // (2^21 samples) gives null.
    EXPECT_FALSE(DecodeAll(endless, 1 << 20));
}

// Sounds in memory hold 16-bit samples: those of a 16-bit file come back exactly,
// louder ones are clipped to full scale, and the store is two bytes a sample.
TEST(DecodeAll16, HoldsSixteenBitSamplesExactlyAndClipsTheRest) {
    // The first values fit 16-bit samples exactly; 1.5 and -1.25 are out of range.
    const std::vector<float> in = {0.0f, 1.0f / 32768.0f, -1.0f, 0.5f, 32767.0f / 32768.0f, 1.5f, -1.25f,
                                   -12345.0f / 32768.0f};
    // Serves the vector as stereo frames, so its 8 values are 4 frames.
    struct Given : FrameSource {
        explicit Given(const std::vector<float>& v) : values(v) {}
        int Channels() const override { return 2; }
        int Rate() const override { return 8000; }
        std::int64_t Length() const override { return static_cast<std::int64_t>(values.size()) / 2; }
        int Read(float* out, int frames) override {
            const int n = static_cast<int>(std::min<std::int64_t>(frames, Length() - pos));
            std::copy(values.begin() + pos * 2, values.begin() + (pos + n) * 2, out);
            pos += n;
            return n;
        }
        bool Seek(std::int64_t frame) override { return (pos = frame), true; }
        std::int64_t Tell() const override { return pos; }
        // Holds a reference to in, which outlives given in this scope.
        const std::vector<float>& values;
        std::int64_t pos = 0;
    } given(in);
    std::unique_ptr<Pcm16Frames> frames = DecodeAll16(given);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Length(), 4);
    // One stored element per sample: 4 frames x 2 channels = 8.
    EXPECT_EQ(frames->Data()->size(), in.size());
    float out[8] = {};
    ASSERT_EQ(frames->Read(out, 8), 4);
    // Clipping is uneven because 16 bits reach -32768 but only +32767: 1.5 becomes 32767/32768 and
    // -1.25 becomes -1.0.
    const float expected[8] = {0.0f, 1.0f / 32768.0f, -1.0f, 0.5f, 32767.0f / 32768.0f, 32767.0f / 32768.0f, -1.0f,
                               -12345.0f / 32768.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// A sound decoded when first played: before that it knows its length and position
// and holds no samples; once played it sounds as one decoded at once.
TEST_F(SoundLibrary, ASoundDecodedWhenFirstPlayedSoundsAsOneDecodedAtOnce) {
    // 6000 stereo 16-bit frames at 22050 Hz.
    ASSERT_TRUE(WriteSound(dir.file("tone.wav"), Sine(6000, 22050, 440.0, 0.5f, 2), 2, 22050,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    auto opened = [&](bool deferred) {
        return OpenSound(device, OpenSampleSource(dir.file("tone.wav").c_str()), false, deferred);
    };
    // The fourth argument defers decoding: now decodes at open, later on its first play.
    OutputStreamPtr now = opened(false), later = opened(true);
    ASSERT_TRUE(now && later);
    EXPECT_EQ(later->GetLength(), 6000);
    // Seeking a deferred sound before it is decoded must already work in frames.
    later->SetPosition(1000);
    now->SetPosition(1000);
    EXPECT_EQ(later->GetPosition(), 1000);
    // Each alone, from the same position: the same samples come out.
    std::vector<float> heard[2];
    // Each sound plays alone for 2048 frames from frame 1000, and only the left samples mixed in
    // its own turn are kept.
    for (int i = 0; i < 2; ++i) {
        const OutputStreamPtr& s = i == 0 ? now : later;
        s->Play();
        const size_t from = mix.mixed.left.size();
        ASSERT_TRUE(mix.Frames(2048));
        s->Stop();
        heard[i].assign(mix.mixed.left.begin() + static_cast<long>(from), mix.mixed.left.end());
    }
    EXPECT_EQ(heard[0], heard[1]);
    // Guards against two silent captures comparing equal.
    EXPECT_GT(*std::max_element(heard[1].begin(), heard[1].end()), 0.1f);
    EXPECT_EQ(later->GetLength(), 6000);
}

// 4410 frames at 22050 Hz; the header total is then rewritten to 0, 2^32 - 1 and 2^36 - 1, the
// largest value its 36 bits hold.
TEST_F(SoundLibrary, FlacFilesThatMisstateTheirLengthLoadWhatTheyHold) {
    ASSERT_TRUE(WriteSound(dir.file("e.flac"), Constant(4410, 0.25f), 1, 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const std::string flac = audio_test::ReadBytes(dir.file("e.flac"));
    for (std::uint64_t total : {std::uint64_t(0), std::uint64_t(0xFFFFFFFF), std::uint64_t(0xFFFFFFFFFll)}) {
        SCOPED_TRACE(total);
        const std::string bytes = audio_test::WithFlacTotalSamples(flac, total);
        // An empty result means the bytes did not start with a FLAC stream header.
        ASSERT_FALSE(bytes.empty());
        testing_support::WriteFile(dir.file("lying.flac"), bytes);
        SampleSourcePtr src = OpenSampleSource(dir.file("lying.flac").c_str());
        ASSERT_TRUE(src);
        OutputStreamPtr s = OpenSound(device, src, false);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetLength(), 4410);
    }
}

// One second of Vorbis at 22050 Hz: the length and positions are in frames, 11025 being the
// middle.
TEST_F(SoundLibrary, StreamedOggKnowsItsLengthAndPositionInFrames) {
    ASSERT_TRUE(WriteSound(dir.file("m.ogg"), Sine(22050, 22050, 300.0, 0.5f), 1, 22050,
                           SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    OutputStreamPtr s = OpenSound(device, OpenSampleSource(dir.file("m.ogg").c_str()), true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetLength(), 22050);
    EXPECT_EQ(s->GetPosition(), 0);
    s->SetPosition(11025);
    EXPECT_EQ(s->GetPosition(), 11025);
    s->Reset();
    EXPECT_EQ(s->GetPosition(), 0);
}

// Four seconds at 0.1; 4410 frames is the first 0.1 s.
TEST_F(SoundLibrary, StopKeepsThePositionAndResetRewindsWhetherPlayingOrNot) {
    ASSERT_TRUE(WriteSound(dir.file("long.wav"), Constant(44100 * 4, 0.1f), 1, 44100));
    for (bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streamed" : "in memory");
        OutputStreamPtr s = OpenSound(device, OpenSampleSource(dir.file("long.wav").c_str()), streaming);
        ASSERT_TRUE(s);
        s->Play();
        EXPECT_TRUE(s->IsPlaying());
        ASSERT_TRUE(MixUntilPositionPasses(s, 4410));
        s->Stop();
        EXPECT_FALSE(s->IsPlaying());
        std::int64_t stoppedAt = s->GetPosition();
        EXPECT_GT(stoppedAt, 4410);
        // 60 ms is mixed while stopped, and the position must not move.
        mix.Ms(60);
        EXPECT_EQ(s->GetPosition(), stoppedAt) << "a stopped stream stays where it is";
        s->Play();
        EXPECT_GE(s->GetPosition(), stoppedAt) << "play resumes, it does not rewind";
        s->Reset();
        // Reset moves back toward the start without stopping, since nothing is mixed between it
        // and the checks.
        EXPECT_TRUE(s->IsPlaying()) << "reset while playing keeps playing";
        EXPECT_LT(s->GetPosition(), stoppedAt);
        s->Stop();
        s->Reset();
        EXPECT_EQ(s->GetPosition(), 0);
        EXPECT_FALSE(s->IsPlaying());
    }
}

// 2205 frames is 50 ms; after stopping at its end, the position equals the length.
TEST_F(SoundLibrary, AStreamThatEndsByItselfStopsAndStartsOverNextTime) {
    ASSERT_TRUE(WriteSound(dir.file("short.wav"), Constant(2205, 0.1f), 1, 44100));
    OutputStreamPtr s = OpenSound(device, OpenSampleSource(dir.file("short.wav").c_str()), true);
    ASSERT_TRUE(s);
    s->Play();
    ASSERT_TRUE(MixUntilStopped(s));
    EXPECT_EQ(s->GetPosition(), 2205);
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_LT(s->GetPosition(), 2205) << "the next play starts from the top";
}

// 1000 frames is about 23 ms, so 150 ms covers more than six rounds; the position always stays
// inside the sound.
TEST_F(SoundLibrary, RepeatLoopsUntilSwitchedOff) {
    ASSERT_TRUE(WriteSound(dir.file("blip.wav"), Constant(1000, 0.1f), 1, 44100));
    OutputStreamPtr s = OpenSound(device, OpenSampleSource(dir.file("blip.wav").c_str()), true);
    ASSERT_TRUE(s);
    s->SetRepeat(true);
    EXPECT_TRUE(s->GetRepeat());
    s->Play();
    mix.Ms(150);  // many times the sound's length
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_LT(s->GetPosition(), 1000);
    s->SetRepeat(false);
    // With repeat off, the stream stops at its next end.
    EXPECT_TRUE(MixUntilStopped(s));
}

// A file its decoder cannot seek in starts over from its first byte, and may have been
// rewritten meanwhile: one of the same channels and rate plays on, one of another layout
// is not read (its frames would not fit the reader's buffers). The file is longer than
// what the C library keeps of it, so that a start over from its end reads the disk.
TEST_F(SoundLibrary, AFileRewrittenWithAnotherLayoutIsNotReadWhenItStartsOver) {
    const int kGsm = SF_FORMAT_WAV | SF_FORMAT_GSM610;  // a format libsndfile cannot seek in
    const int kFrames = 40000;                          // about 8 KB
    const struct {
        const char* what;
        int channels, rate;
        bool read;
    } cases[] = {
        {"same layout", 1, 8000, true},
        {"stereo", 2, 8000, false},
        {"another rate", 1, 22050, false},
    };
    // Only a rewrite with the same channels and rate may be read after the start over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("changing.wav");
        // The new content is 4000 PCM frames in the case's layout, shorter than the 40000-frame
        // original.
        auto rewrite = [&] {
            ASSERT_TRUE(WriteSound(path, Sine(4000, c.rate, 300.0, 0.5f, c.channels), c.channels, c.rate,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        };

        // The decoder itself, read to its end.
        ASSERT_TRUE(WriteSound(path, Constant(kFrames, 0.25f), 1, 8000, kGsm));
        // The decoder is read straight off the disk file, without the sample-source layer.
        std::unique_ptr<FrameSource> decoder = OpenDecoder(OpenDiskFile(path));
        ASSERT_TRUE(decoder);
        // Room for 4096 stereo frames plus 64 spare, all filled with the sentinel 7.0.
        std::vector<float> out(4096 * 2 + 64, 7.0f);
        // Reads to the end so that Seek(0) has to start over from the file's first byte.
        while (decoder->Read(out.data(), 4096) > 0) {
        }
        rewrite();
        EXPECT_EQ(decoder->Seek(0), c.read);
        std::fill(out.begin(), out.end(), 7.0f);
        const int n = decoder->Read(out.data(), 4096);
        EXPECT_EQ(n, c.read ? 4000 : 0);
        // out[n] is the first value after the frames read: index 4000 when read, index 0 when
        // refused.
        EXPECT_EQ(out[static_cast<size_t>(n)], 7.0f) << "nothing written past the frames read";
        // Even after a refused start over, the decoder still reports the layout it opened with.
        EXPECT_EQ(decoder->Channels(), 1);
        EXPECT_EQ(decoder->Rate(), 8000);

        // A streamed sound that repeats, rewritten while it plays.
        ASSERT_TRUE(WriteSound(path, Constant(kFrames, 0.25f), 1, 8000, kGsm));
        OutputStreamPtr s = OpenSound(device, OpenSampleSource(path.c_str()), true);
        ASSERT_TRUE(s);
        s->SetRepeat(true);
        s->Play();
        // kFrames / 2 is 20000 frames, 2.5 s at 8000 Hz, so the rewrite happens mid-play.
        ASSERT_TRUE(MixUntilPositionPasses(s, kFrames / 2));
        rewrite();
        // 8 s covers the remaining 2.5 s plus many rounds of the new 0.5 s sound.
        mix.Ms(8000);  // past the end, and several times the new sound's length
        EXPECT_EQ(s->IsPlaying(), c.read) << "a refused start over ends the sound";
        s->Stop();
    }
}

// The volume starts at 1.0, and any value set is clamped into [0, 1] before it is read back.
TEST_F(SoundLibrary, VolumeIsClampedAndReadBack) {
    ASSERT_TRUE(WriteSound(dir.file("v.wav"), Constant(100, 0.1f), 1, 44100));
    OutputStreamPtr s = OpenSound(device, OpenSampleSource(dir.file("v.wav").c_str()), false);
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->GetVolume(), 1.0f);
    s->SetVolume(0.37f);
    EXPECT_FLOAT_EQ(s->GetVolume(), 0.37f);
    s->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(s->GetVolume(), 1.0f);
    s->SetVolume(-1.0f);
    EXPECT_FLOAT_EQ(s->GetVolume(), 0.0f);
}

// The device and source pointers hold reference counts; a stream adds one to its device, and
// copying the stream pointer adds one to the stream.
TEST_F(SoundLibrary, StreamsHoldTheirDeviceAndSourceAlive) {
    ASSERT_TRUE(WriteSound(dir.file("r.wav"), Constant(100, 0.1f), 1, 44100));
    SampleSourcePtr src = OpenSampleSource(dir.file("r.wav").c_str());
    ASSERT_TRUE(src);
    EXPECT_EQ(src->RefCount(), 1);
    EXPECT_EQ(device->RefCount(), 1);
    OutputStreamPtr s = OpenSound(device, src, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(device->RefCount(), 2);
    OutputStreamPtr copy = s;
    EXPECT_EQ(s->RefCount(), 2);
    copy = nullptr;
    EXPECT_EQ(s->RefCount(), 1);
    // Drops the test's own references; the stream must still be holding the device for Play to
    // work.
    device = nullptr;
    src = nullptr;
    s->Play();  // the device lives on inside the stream
    EXPECT_TRUE(s->IsPlaying());
}

// The first checks hold outside any HandMix, while SDL's thread runs the mixer; a HandMix pauses
// mixers already open and those opened while it lives, and its end restarts them.
TEST(SoundDevice, SDLsAudioThreadMixesItUnlessATestMixesByHand) {
    AudioDevicePtr device = OpenDevice(nullptr, "global=false");
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->GetMixer()->Running());
    {
        audio_test::HandMix mix;
        EXPECT_FALSE(device->GetMixer()->Running()) << "a device open already is paused";
        AudioDevicePtr again = OpenDevice(nullptr, "global=false");
        // Two opens of the device return the same mixer object.
        EXPECT_EQ(again->GetMixer(), device->GetMixer()) << "one mixer per device";
        device = nullptr;
        again = nullptr;
        device = OpenDevice(nullptr, "global=false");
        ASSERT_TRUE(device);
        EXPECT_FALSE(device->GetMixer()->Running()) << "so is one opened meanwhile";
    }
    EXPECT_TRUE(device->GetMixer()->Running());
}

// With only a driver that does not exist, no device opens.
TEST(SoundDevice, NoDeviceWhenNoOutputDriverWorks) {
    testing_support::ScopedEnv noDriver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(OpenDevice(nullptr, "global=false"));
}

}  // namespace
