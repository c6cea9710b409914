// What the mixer really played, mixed by hand and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "backend/audio/audio.h"
#include "framework/Audio/AudioManager.h"
#include "sound_files.h"
#include "support/hand_mix.h"
#include "support/temp_dir.h"

using namespace backend::audio;
using audio_test::Constant;
using audio_test::Mixed;
using audio_test::Sine;
using audio_test::WriteSound;
using testing_support::TempDir;

namespace {

// Opens its own device on the silent driver; the frame counts in these tests assume the 44100 Hz
// rate that SetUp insists on.
class MixedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        device = OpenDevice(nullptr, "global=false");
        ASSERT_TRUE(device);
        ASSERT_EQ(device->GetRate(), 44100);
    }
    // Streams from the file when streaming is true; otherwise the whole sound is decoded into
    // memory first.
    OutputStreamPtr Open(const std::string& name, bool streaming) {
        return OpenSound(device, OpenSampleSource(dir.file(name).c_str()), streaming);
    }
    bool MixUntilStopped(const OutputStreamPtr& s) {
        return mix.Until([&] { return !s->IsPlaying(); });
    }
    // Everything mixed so far.
    const Mixed& Finish() const { return mix.mixed; }

    audio_test::HandMix mix;
    TempDir dir;
    AudioDevicePtr device;
};

// 11025 frames at 44100 Hz is a quarter second of a 441 Hz sine at 0.8; played at volume 0.5 it
// should peak at 0.4.
TEST_F(MixedOutput, ASineComesOutAtItsVolumeOnBothSides) {
    const std::vector<float> sine = Sine(11025, 44100, 441.0, 0.8f);
    ASSERT_TRUE(WriteSound(dir.file("sine.wav"), sine, 1, 44100));
    {
        OutputStreamPtr s = Open("sine.wav", false);
        ASSERT_TRUE(s);
        s->SetVolume(0.5f);
        s->Play();
        ASSERT_TRUE(MixUntilStopped(s));
    }
    const Mixed& m = Finish();
    // The first frame above 1e-6 is the sine's second frame, because the sine starts at sin(0) =
    // 0, so first > 0 leaves room to step back one frame.
    long first = m.FirstAbove(1e-6f);
    ASSERT_GT(first, 0);
    long start = first - 1;  // the sine's first frame is 0
    ASSERT_LE(start + 11025, static_cast<long>(m.left.size()));
    float peak = 0.0f;
    for (long k = 0; k < 11025; ++k) {
        // A sound in memory is held in 16-bit samples: within half a step of them.
        ASSERT_NEAR(m.left[start + k], 0.5f * sine[k], 0.5f * (0.5f / 32768.0f) + 1e-6f) << "frame " << k;
        // A mono sound goes to both sides with the same value, so the two channels are compared
        // exactly.
        ASSERT_EQ(m.left[start + k], m.right[start + k]) << "frame " << k;
        peak = std::max(peak, std::fabs(m.left[start + k]));
    }
    EXPECT_NEAR(peak, 0.4f, 1e-3f);
    EXPECT_EQ(m.LastAbove(1e-6f), start + 11025 - 1) << "nothing after the sound's end";
}

// Four seconds of a constant 0.5 make any change in level a change in the fade's gain alone.
TEST_F(MixedOutput, AMusicFadeRisesAndFallsInSmallSteps) {
    ASSERT_TRUE(WriteSound(dir.file("dc.wav"), Constant(44100 * 4, 0.5f), 1, 44100));
    {
        AudioManager manager;
        manager.SetDevice(device);
        manager.SetMusicVolume(1.0f);
        manager.SetFadeSpeed(4.0f);  // a whole fade in a quarter second
        ASSERT_TRUE(manager.LoadMusic("theme", dir.file("dc.wav"), 1.0f));
        PlinthFramework::CMusicTrack* track = manager.GetMusicTrack("theme");
        manager.PlayMusic("theme", true);
        // Frames of 5 ms, each with its 5 ms of sound mixed.
        auto frame = [&]() {
            mix.Ms(5);
            manager.Update(0.005f);
        };
        // The cap of 4000 frames is 20 s of sound, far beyond the expected quarter-second fade, so
        // a fade that never finishes fails here rather than hanging.
        for (int i = 0; i < 4000 && track->mFadeIn; ++i) frame();
        ASSERT_FALSE(track->mFadeIn);
        for (int i = 0; i < 10; ++i) frame();
        // The second argument asks for a fade-out, and the loop below waits for that fade to stop
        // the stream.
        manager.StopMusic("theme", true);
        OutputStreamPtr s = track->GetStream();
        for (int i = 0; i < 4000 && s->IsPlaying(); ++i) frame();
        ASSERT_FALSE(s->IsPlaying()) << "the fade-out ends in a stop";
    }
    const Mixed& m = Finish();
    // Both values are -1-free only if some frame is above zero; start and end bracket the whole
    // fade-in, hold and fade-out.
    long start = m.FirstAbove(0.0f), end = m.LastAbove(0.0f);
    ASSERT_GE(start, 0);
    // With the constant at 0.5, the top level is 0.495.
    const float top = 0.99f * 0.5f;  // full level is 0.999: floor(99.9) / 100
    long peakAt = std::max_element(m.left.begin(), m.left.end()) - m.left.begin();
    EXPECT_NEAR(m.left[peakAt], top, 1e-6f);
    std::set<int> risingLevels;
    // Rounding each frame to 1/200 steps turns the rise into counted levels: 0.495 * 200 = 99
    // levels at most, and at least 50 of them must appear.
    for (long i = start + 1; i <= peakAt; ++i) {
        ASSERT_GE(m.left[i], m.left[i - 1]) << "the fade-in never dips, frame " << i;
        risingLevels.insert(static_cast<int>(std::lround(m.left[i] * 200.0f)));
    }
    // After the peak the level may only hold or fall, right up to the last frame that is heard.
    for (long i = peakAt + 1; i <= end; ++i) ASSERT_LE(m.left[i], m.left[i - 1]) << "frame " << i;
    EXPECT_GE(risingLevels.size(), 50u) << "the level climbs through the volume steps, not at once";
    // The first and last frames heard are under a tenth of the full 0.5, so the sound neither
    // starts nor ends with a jump.
    EXPECT_LT(m.left[start], 0.05f);
    EXPECT_LT(m.left[end], 0.05f);
}

// 4410 frames is 0.1 s; the ramp runs from 0.1 up to just under 0.5, so a gap at the join would
// show up as a zero and a doubled or skipped frame would break the sequence.
TEST_F(MixedOutput, ARepeatingStreamJoinsItsEndToItsStartWithoutASeam) {
    const int period = 4410;
    std::vector<float> ramp(period);
    for (int i = 0; i < period; ++i) ramp[i] = 0.1f + 0.4f * i / period;
    ASSERT_TRUE(WriteSound(dir.file("ramp.wav"), ramp, 1, 44100));
    {
        OutputStreamPtr s = Open("ramp.wav", true);
        ASSERT_TRUE(s);
        s->SetRepeat(true);
        s->Play();
        int wraps = 0;
        std::int64_t prev = 0;
        // Looked at every 2 ms of sound, many times a round.
        for (int step = 0; step < 20000 && wraps < 3; ++step) {
            mix.Ms(2);
            std::int64_t pos = s->GetPosition();
            if (pos < prev) ++wraps;
            prev = pos;
        }
        ASSERT_EQ(wraps, 3);
        s->Stop();
    }
    const Mixed& m = Finish();
    // The ramp never drops below 0.1, so the first frame above 0.05 is the sound's first frame.
    long start = m.FirstAbove(0.05f);
    ASSERT_GE(start, 0);
    ASSERT_LE(start + 3 * period, static_cast<long>(m.left.size()));
    // Three periods, 13230 frames, must match the ramp within 1e-6, which is finer than a 16-bit
    // step for this streamed sound.
    for (long k = 0; k < 3 * period; ++k) ASSERT_NEAR(m.left[start + k], ramp[k % period], 1e-6f) << "frame " << k;
}

// a is in memory at 0.25; b is streamed at 0.5 with volume 0.5, which also gives 0.25. 13230
// frames is 0.3 s.
TEST_F(MixedOutput, TwoStreamsAddUp) {
    ASSERT_TRUE(WriteSound(dir.file("a.wav"), Constant(13230, 0.25f), 1, 44100));
    ASSERT_TRUE(WriteSound(dir.file("b.wav"), Constant(13230, 0.5f), 1, 44100));
    {
        OutputStreamPtr a = Open("a.wav", false), b = Open("b.wav", true);
        ASSERT_TRUE(a && b);
        b->SetVolume(0.5f);
        a->Play();
        b->Play();
        ASSERT_TRUE(MixUntilStopped(a));
        ASSERT_TRUE(MixUntilStopped(b));
    }
    const Mixed& m = Finish();
    long both = 0, one = 0, other = 0;
    // Every mixed frame is either 0.5 (both sounding), 0.25 (one alone), or silence; anything else
    // counts as other.
    for (float v : m.left) {
        if (std::fabs(v - 0.5f) < 1e-6f) ++both;
        else if (std::fabs(v - 0.25f) < 1e-6f) ++one;
        else if (v != 0.0f) ++other;
    }
    EXPECT_EQ(other, 0);
    // Started together, the two are mixed in the same passes.
    EXPECT_EQ(both, 13230);
    // If the starts were d frames apart, both = 13230 - d and one = 2d, so both + one / 2 is still
    // 13230; this check holds whatever the offset is.
    EXPECT_EQ(both + one / 2, 13230) << "each frame of the two sounds is heard once";
}

// 4410 frames at 22050 Hz is 0.2 s, which comes to 8820 frames at the device's 44100 Hz; the
// tolerance of 100 frames covers the ends of the sound.
TEST_F(MixedOutput, AnotherRateIsConvertedToTheDevicesRate) {
    ASSERT_TRUE(WriteSound(dir.file("low.wav"), Constant(4410, 0.3f), 1, 22050));
    {
        OutputStreamPtr s = Open("low.wav", false);
        ASSERT_TRUE(s);
        s->Play();
        ASSERT_TRUE(MixUntilStopped(s));
    }
    const Mixed& m = Finish();
    // Counts the frames whose level lies within 0.01 of 0.3.
    long level = std::count_if(m.left.begin(), m.left.end(), [](float v) { return std::fabs(v - 0.3f) < 0.01f; });
    EXPECT_NEAR(level, 8820, 100) << "0.2 seconds at 44.1 kHz";
}

}  // namespace
