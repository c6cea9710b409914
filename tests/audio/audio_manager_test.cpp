// The audio manager and its tracks, over a scripted stream and over the real library.
#include <gtest/gtest.h>

#include <cmath>

#include "backend/audio/audio.h"
#include "framework/Audio/AudioManager.h"
#include "platform/log/GameLog.h"
#include "sound_files.h"
#include "support/fake_audio.h"
#include "support/hand_mix.h"
#include "support/temp_dir.h"

using namespace PlinthFramework;
using backend::audio::AudioDevicePtr;
using testing_support::FakeStream;
using testing_support::RecordingAudio;
using testing_support::TempDir;

namespace {

// Each test gets a RecordingAudio manager on a device opened with the option "global=false". Tests
// reach its FakeStream objects by file name and read their playing, volume, position, repeat and
// reset counts directly. missingFilesFail is set before the device is attached.
class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.missingFilesFail = true;
        device = backend::audio::OpenDevice(nullptr, "global=false");
        // A fatal failure inside SetUp makes gtest skip the test body, so no test runs without a
        // device.
        ASSERT_TRUE(device);
        manager.SetDevice(device);
    }
    // This is the FakeStream the manager recorded for that file. Tests use it to see what the
    // tracks did to their streams, or to move a stream's position and end it by hand.
    FakeStream* Stream(const std::string& file) { return manager.Stream(file); }

    AudioDevicePtr device;
    // Files named "missing..." do not exist; every other one is 10 s at 44.1 kHz.
    RecordingAudio manager{44100, 441000};
};

TEST_F(AudioManagerTest, FourListsFindTheFirstTrackOfANameAndRemoveEveryOne) {
    // The live count is read from the class rather than from this manager, so each check compares
    // against the count taken at the start instead of against zero.
    const int before = CTrack::GetLiveCount();
    ASSERT_TRUE(manager.LoadSound("click", "click1.wav", 1.0f));
    ASSERT_TRUE(manager.LoadSound("click", "click2.wav", 1.0f));
    ASSERT_TRUE(manager.LoadMusic("theme", "theme.ogg", 1.0f));
    ASSERT_TRUE(manager.LoadAmbient("wind", "wind.ogg", 1.0f));
    ASSERT_TRUE(manager.LoadVoice("hello", "hello.ogg", 1.0f));
    EXPECT_EQ(CTrack::GetLiveCount(), before + 5);

    // Two sounds share the name "click", and lookup returns the one loaded first, click1.wav.
    EXPECT_EQ(manager.GetSoundTrack("click")->GetStream().get(), Stream("click1.wav"));
    EXPECT_TRUE(manager.HasMusic("theme"));
    EXPECT_TRUE(manager.HasAmbientSound("wind"));
    EXPECT_TRUE(manager.HasVoice("hello"));
    EXPECT_FALSE(manager.HasSound("hello")) << "voices are a list of their own";
    EXPECT_FALSE(manager.HasMusic("wind"));
    EXPECT_EQ(manager.GetVoiceTrack("nothing"), nullptr);

    // streamed records, per file, whether the manager asked for a streamed source. Only the sound
    // list is false; music, ambient and voice tracks all stream.
    EXPECT_FALSE(manager.streamed.at("click1.wav")) << "effects are decoded into memory";
    EXPECT_TRUE(manager.streamed.at("theme.ogg"));
    EXPECT_TRUE(manager.streamed.at("wind.ogg"));
    EXPECT_TRUE(manager.streamed.at("hello.ogg"));

    manager.PlaySound("hello", false);
    EXPECT_FALSE(Stream("hello.ogg")->playing) << "PlaySound does not look among the voices";
    manager.PlaySound("click", false);
    EXPECT_TRUE(Stream("click1.wav")->playing);
    EXPECT_FALSE(Stream("click2.wav")->playing) << "only the first of a name plays";

    // RemoveSound drops every track of the name, so both clicks go and the count falls from +5 to
    // +3.
    manager.RemoveSound("click");
    EXPECT_FALSE(manager.HasSound("click"));
    EXPECT_EQ(CTrack::GetLiveCount(), before + 3);
    // DeleteAllTracks empties all four lists, so the count returns to its starting value and the
    // voice list is empty too.
    manager.DeleteAllTracks();
    EXPECT_EQ(CTrack::GetLiveCount(), before);
    EXPECT_FALSE(manager.HasVoice("hello"));
}

TEST_F(AudioManagerTest, TracksTakeTheLoadedVolumeAndTheSourcesRate) {
    // A loaded volume is clamped into 0..1, so 1.7 becomes 1.0 here and -0.5 becomes 0.0 below.
    // Music fades by default; sounds do not.
    ASSERT_TRUE(manager.LoadMusic("theme", "theme.ogg", 1.7f));
    CMusicTrack* t = manager.GetMusicTrack("theme");
    EXPECT_FLOAT_EQ(t->GetVolume(), 1.0f);
    EXPECT_EQ(t->GetSampleRate(), 44100);
    EXPECT_FLOAT_EQ(t->GetDuration(), 10.0f);
    EXPECT_TRUE(t->IsFading()) << "music fades unless told otherwise";
    ASSERT_TRUE(manager.LoadSound("s", "s.wav", -0.5f));
    EXPECT_FLOAT_EQ(manager.GetSoundTrack("s")->GetVolume(), 0.0f);
    EXPECT_FALSE(manager.GetSoundTrack("s")->IsFading());
}

TEST_F(AudioManagerTest, VolumesAndFadeSpeedAreKeptInRange) {
    // The user volumes are clamped into 0..1 and the fade speed has a floor of 0.01. On a track,
    // the fade level is held within 0.001..0.999 and the fading rate has a floor of 0.01.
    manager.SetMusicVolume(1.5f);
    EXPECT_FLOAT_EQ(manager.GetMusicVolume(), 1.0f);
    manager.SetSoundVolume(-0.2f);
    EXPECT_FLOAT_EQ(manager.GetSoundVolume(), 0.0f);
    manager.SetVoiceVolume(0.3f);
    EXPECT_FLOAT_EQ(manager.GetVoiceVolume(), 0.3f);
    manager.SetFadeSpeed(0.0f);
    EXPECT_FLOAT_EQ(manager.GetFadeSpeed(), 0.01f);

    ASSERT_TRUE(manager.LoadSound("s", "s.wav", 1.0f));
    CSoundTrack* t = manager.GetSoundTrack("s");
    t->SetFadeLevel(2.0f);
    EXPECT_FLOAT_EQ(t->GetFadeLevel(), 0.999f);
    t->SetFadeLevel(0.0f);
    EXPECT_FLOAT_EQ(t->GetFadeLevel(), 0.001f);
    t->SetFadingRate(0.0f);
    EXPECT_FLOAT_EQ(t->GetFadingRate(), 0.01f);
}

// The stream gets floor(volume × level × kind × 100) / 100. For example, 0.8 × 0.5 × 0.5 = 0.2,
// which becomes 20 and then 0.2. Because the level tops out at 0.999, a full volume reaches only
// 0.99.
TEST_F(AudioManagerTest, StreamVolumeIsFlooredToHundredthsOfTheProduct) {
    struct Case {
        float volume, level, kind, expected;
    } cases[] = {
        {0.5f, 0.999f, 1.0f, 0.49f},  // floor(49.95)
        {1.0f, 0.999f, 1.0f, 0.99f},  // floor(99.9)
        {1.0f, 0.001f, 1.0f, 0.0f},   // the lowest fade level is silence
        {1.0f, 0.999f, 0.8f, 0.79f},  // floor(79.92)
        {0.8f, 0.5f, 0.5f, 0.2f},
    };
    ASSERT_TRUE(manager.LoadSound("s", "s.wav", 1.0f));
    CSoundTrack* t = manager.GetSoundTrack("s");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " x " << c.level << " x " << c.kind);
        manager.SetSoundVolume(c.kind);
        t->SetVolume(c.volume);
        t->SetFadeLevel(c.level);
        // ApplyVolume pushes the product to the stream at once, so this test needs no Update.
        t->ApplyVolume();
        EXPECT_FLOAT_EQ(Stream("s.wav")->volume, c.expected);
    }
}

// Changing a user volume leaves playing streams alone until the next Update. After that Update:
// sound 0.5 × 0.999 = 0.4995 gives 0.49; voice 0.25 gives 0.24975, so 0.24; music 0.75 gives
// 0.74925, so 0.74. Ambient follows the sound volume, so it also shows 0.49.
TEST_F(AudioManagerTest, EachKindUsesItsOwnUserVolumeFromTheNextUpdate) {
    ASSERT_TRUE(manager.LoadSound("s", "s.wav", 1.0f));
    ASSERT_TRUE(manager.LoadVoice("v", "v.wav", 1.0f));
    ASSERT_TRUE(manager.LoadMusic("m", "m.ogg", 1.0f));
    ASSERT_TRUE(manager.LoadAmbient("a", "a.ogg", 1.0f));
    manager.PlaySound("s", false);
    manager.GetVoiceTrack("v")->Play(false);
    manager.PlayMusic("m", false);
    manager.PlayAmbientSound("a", false);
    manager.SetSoundVolume(0.5f);
    manager.SetVoiceVolume(0.25f);
    manager.SetMusicVolume(0.75f);
    EXPECT_FLOAT_EQ(Stream("m.ogg")->volume, 0.79f) << "set with the default 0.8 when it started";
    manager.Update(0.01f);
    EXPECT_FLOAT_EQ(Stream("s.wav")->volume, 0.49f);
    EXPECT_FLOAT_EQ(Stream("v.wav")->volume, 0.24f);
    EXPECT_FLOAT_EQ(Stream("m.ogg")->volume, 0.74f);
    EXPECT_FLOAT_EQ(Stream("a.ogg")->volume, 0.49f) << "ambient sound goes with the sound volume";
}

// Each Update adds fade speed × fading rate × frame time to the level. With the defaults here that
// is 0.2 × 1.0 × 0.1 = 0.02 per frame, starting from 0.001. After 49 frames the level is 0.981,
// still fading; frame 50 would give 1.001, which is capped to 0.999 and ends the fade-in.
TEST_F(AudioManagerTest, AFadeInClimbsByFadeSpeedTimesRateTimesFrameTime) {
    ASSERT_TRUE(manager.LoadMusic("m", "m.ogg", 1.0f));
    manager.SetMusicVolume(1.0f);
    manager.PlayMusic("m", true);
    CMusicTrack* t = manager.GetMusicTrack("m");
    FakeStream* s = Stream("m.ogg");
    EXPECT_FLOAT_EQ(s->volume, 0.0f) << "a fading start is silent";
    EXPECT_TRUE(s->playing);
    EXPECT_TRUE(s->repeat) << "music without an end callback repeats";
    float level = 0.001f;
    int frames = 0;
    // The loop repeats the track's arithmetic frame by frame. The 1000-frame limit stops the test
    // from hanging if mFadeIn never clears.
    while (t->mFadeIn && frames < 1000) {
        manager.Update(0.1f);
        level = std::min(level + 0.2f * 1.0f * 0.1f, 0.999f);
        ++frames;
        ASSERT_FLOAT_EQ(t->GetFadeLevel(), level);
        ASSERT_FLOAT_EQ(s->volume, std::floor(level * 100.0f) / 100.0f);
    }
    EXPECT_EQ(frames, 50) << "just under five seconds at the default speed";
    EXPECT_FLOAT_EQ(s->volume, 0.99f);

    // The fade-out step is now 0.5 × 2.0 × 0.1 = 0.1 per Update, so starting from 0.999 it reaches
    // the floor within about ten Updates; the loop allows 20.
    t->SetFadingRate(2.0f);
    manager.SetFadeSpeed(0.5f);
    manager.StopMusic("m", true);
    manager.Update(0.1f);
    EXPECT_FLOAT_EQ(t->GetFadeLevel(), 0.999f - 0.5f * 2.0f * 0.1f);
    for (int i = 0; i < 20 && s->playing; ++i) manager.Update(0.1f);
    EXPECT_FALSE(s->playing);
    // When a fade-out finishes, the stream is stopped, rewound to 0 and mFadeOut is cleared.
    EXPECT_EQ(s->position, 0) << "a finished fade-out rewinds";
    EXPECT_FALSE(t->mFadeOut);
}

// Ten Updates at 0.02 bring the level to about 0.201. Stopping then reverses the fade from that
// level: one Update takes it down by 0.02, with no jump back to the top first.
TEST_F(AudioManagerTest, StoppingDuringAFadeInFadesOutFromTheLevelReached) {
    ASSERT_TRUE(manager.LoadMusic("m", "m.ogg", 1.0f));
    manager.PlayMusic("m", true);
    CMusicTrack* t = manager.GetMusicTrack("m");
    for (int i = 0; i < 10; ++i) manager.Update(0.1f);
    float reached = t->GetFadeLevel();
    manager.StopMusic("m", true);
    manager.Update(0.1f);
    EXPECT_FLOAT_EQ(t->GetFadeLevel(), reached - 0.02f);
    EXPECT_TRUE(t->mFadeOut);
    EXPECT_FALSE(t->mFadeIn);
}

TEST_F(AudioManagerTest, PlayMusicSwitchesTheCurrentPiece) {
    ASSERT_TRUE(manager.LoadMusic("a", "a.ogg", 1.0f));
    ASSERT_TRUE(manager.LoadMusic("b", "b.ogg", 1.0f));
    manager.PlayMusic("a", false);
    EXPECT_EQ(manager.GetCurrentMusicName(), "a");

    // Asking for a name that was never loaded changes neither the current piece nor its stream.
    manager.PlayMusic("not loaded", true);
    EXPECT_EQ(manager.GetCurrentMusicName(), "a");
    EXPECT_TRUE(Stream("a.ogg")->playing);

    // With a fade, switching pieces crossfades: a fades out while b fades in, and both streams
    // keep playing meanwhile.
    manager.PlayMusic("b", true);
    EXPECT_EQ(manager.GetCurrentMusicName(), "b");
    EXPECT_TRUE(manager.GetMusicTrack("a")->mFadeOut);
    EXPECT_TRUE(manager.GetMusicTrack("b")->mFadeIn);
    EXPECT_TRUE(Stream("a.ogg")->playing) << "a fades out while b fades in";

    // Replaying the current piece with a fade turns its fade-out back into a fade-in.
    manager.StopMusic("b", true);
    // At this point a is still fading out from the switch. Playing it with a fade twice leaves it
    // fading in and no longer fading out.
    manager.PlayMusic("a", true);
    manager.PlayMusic("a", true);
    EXPECT_TRUE(manager.GetMusicTrack("a")->mFadeIn);
    EXPECT_FALSE(manager.GetMusicTrack("a")->mFadeOut);
    // The reset count is recorded here so the check below sees exactly one new reset.
    const int resets = Stream("a.ogg")->resets;
    // Without a fade it starts over.
    Stream("a.ogg")->position = 1000;
    // Replaying the current piece without a fade resets its stream, rewinding it from 1000 back to
    // 0.
    manager.PlayMusic("a", false);
    EXPECT_EQ(Stream("a.ogg")->resets, resets + 1);
    EXPECT_EQ(Stream("a.ogg")->position, 0);
    EXPECT_TRUE(Stream("a.ogg")->playing);
}

// Stopping a piece clears the current name even when that piece is not the current one; b keeps
// playing with no name. The same holds for StopMusicNow and for ambient sound, with and without a
// fade.
TEST_F(AudioManagerTest, StoppingAnyPieceLeavesNoCurrentMusic) {
    ASSERT_TRUE(manager.LoadMusic("a", "a.ogg", 1.0f));
    ASSERT_TRUE(manager.LoadMusic("b", "b.ogg", 1.0f));
    manager.PlayMusic("a", false);
    manager.PlayMusic("b", false);
    manager.StopMusic("a", false);
    EXPECT_TRUE(Stream("b.ogg")->playing);
    EXPECT_EQ(manager.GetCurrentMusicName(), "");

    manager.PlayMusic("b", false);
    manager.StopMusicNow("b");
    EXPECT_FALSE(Stream("b.ogg")->playing);
    EXPECT_EQ(manager.GetCurrentMusicName(), "");

    ASSERT_TRUE(manager.LoadAmbient("wind", "wind.ogg", 1.0f));
    for (bool fade : {true, false}) {
        manager.PlayAmbientSound("wind", fade);
        EXPECT_EQ(manager.GetCurrentAmbientSoundName(), "wind");
        manager.StopAmbientSound("wind", fade);
        EXPECT_EQ(manager.GetCurrentAmbientSoundName(), "");
    }
    manager.PlayAmbientSound("wind", true);
    manager.StopAmbientSoundNow("wind");
    EXPECT_EQ(manager.GetCurrentAmbientSoundName(), "");
    EXPECT_FALSE(Stream("wind.ogg")->playing);
}

TEST_F(AudioManagerTest, RemovingTheCurrentPieceClearsIt) {
    ASSERT_TRUE(manager.LoadMusic("a", "a.ogg", 1.0f));
    manager.PlayMusic("a", false);
    // The Update that follows must run with the removed track no longer in the list.
    manager.RemoveMusic("a");
    EXPECT_EQ(manager.GetCurrentMusicName(), "");
    manager.Update(0.1f);
}

// For a cyclic sound, each End followed by an Update restarts the stream and raises plays by one.
// StopSound clears mCyclic, so the next Update does not restart it.
TEST_F(AudioManagerTest, ACyclicSoundRestartsUntilStopped) {
    ASSERT_TRUE(manager.LoadSound("loop", "loop.wav", 1.0f));
    FakeStream* s = Stream("loop.wav");
    manager.PlaySound("loop", true);
    EXPECT_EQ(s->plays, 1);
    for (int round = 2; round <= 4; ++round) {
        s->End();
        manager.Update(0.02f);
        EXPECT_TRUE(s->playing);
        EXPECT_EQ(s->plays, round);
    }
    manager.StopSound("loop");
    EXPECT_FALSE(s->playing);
    EXPECT_FALSE(manager.GetSoundTrack("loop")->mCyclic);
    manager.Update(0.02f);
    EXPECT_FALSE(s->playing);

    manager.PlaySound("loop", false);
    s->End();
    manager.Update(0.02f);
    EXPECT_FALSE(s->playing) << "a sound played once stays stopped";
}

TEST_F(AudioManagerTest, FadeOnPlayAndFadeOnStopChooseForSoundsOnly) {
    ASSERT_TRUE(manager.LoadSound("s", "s.wav", 1.0f));
    CSoundTrack* t = manager.GetSoundTrack("s");
    FakeStream* s = Stream("s.wav");
    // With fading on, mFadeOnPlay decides whether Play starts at 0.99 or fades in from silence.
    // mFadeOnStop decides whether Stop ends at once or fades out while the stream keeps playing.
    t->SetFading(true);
    t->mFadeOnPlay = false;
    t->Play(false);
    EXPECT_FLOAT_EQ(s->volume, 0.99f) << "starts at once at full level";
    t->mFadeOnStop = false;
    t->Stop();
    EXPECT_FALSE(s->playing) << "stops at once";

    t->mFadeOnPlay = true;
    t->Play(false);
    EXPECT_FLOAT_EQ(s->volume, 0.0f);
    EXPECT_TRUE(t->mFadeIn);
    t->mFadeOnStop = true;
    t->Stop();
    EXPECT_TRUE(s->playing);
    EXPECT_TRUE(t->mFadeOut);
}

TEST_F(AudioManagerTest, PauseKeepsThePlaceUnlessResetOnPlay) {
    ASSERT_TRUE(manager.LoadSound("s", "s.wav", 1.0f));
    CSoundTrack* t = manager.GetSoundTrack("s");
    FakeStream* s = Stream("s.wav");
    t->Play(false);
    // Pause stops the stream without rewinding it, so Play resumes at 5000. Only mResetOnPlay
    // makes Play rewind to 0.
    s->position = 5000;
    t->Pause();
    EXPECT_FALSE(s->playing);
    EXPECT_TRUE(t->mPaused);
    manager.Update(0.1f);  // a paused sound is left alone
    t->Play(false);
    EXPECT_TRUE(s->playing);
    EXPECT_EQ(s->position, 5000);

    t->Pause();
    t->mResetOnPlay = true;
    t->Play(false);
    EXPECT_EQ(s->position, 0);
}

TEST_F(AudioManagerTest, AFadingCyclicSoundIsHeardAndFadesOutToAStop) {
    ASSERT_TRUE(manager.LoadSound("s", "s.wav", 1.0f));
    CSoundTrack* t = manager.GetSoundTrack("s");
    FakeStream* s = Stream("s.wav");
    t->SetFading(true);
    t->Play(true);
    // Sixty Updates at the 0.02 step pass the 0.999 cap by the fiftieth, so the volume is 0.99.
    // Going round the loop again does not restart the fade-in.
    for (int i = 0; i < 60; ++i) manager.Update(0.1f);
    EXPECT_FLOAT_EQ(s->volume, 0.99f);
    s->End();
    manager.Update(0.1f);
    EXPECT_TRUE(s->playing) << "goes round again";
    EXPECT_FLOAT_EQ(s->volume, 0.99f) << "without fading in again";
    t->Stop();
    // The stop fades the sound out and clears mCyclic, so the Update after the stream stops does
    // not start it again.
    for (int i = 0; i < 60 && s->playing; ++i) manager.Update(0.1f);
    EXPECT_FALSE(s->playing);
    EXPECT_FALSE(t->mCyclic);
    manager.Update(0.1f);
    EXPECT_FALSE(s->playing);
}

TEST_F(AudioManagerTest, AnEndCallbackRunsOnceAfterTheEndWithoutFading) {
    ASSERT_TRUE(manager.LoadMusic("m", "m.ogg", 1.0f));
    int calls = 0;
    // Giving a callback turns off repeat. The callback runs on the first Update after the end, and
    // only once, and the stream is rewound.
    manager.PlayMusicWithCallback("m", false, [&] { ++calls; });
    FakeStream* s = Stream("m.ogg");
    EXPECT_FALSE(s->repeat) << "a piece with an end callback plays once";
    manager.Update(0.1f);
    EXPECT_EQ(calls, 0);
    s->End();
    manager.Update(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s->position, 0) << "rewound for the next time";
    manager.Update(0.1f);
    EXPECT_EQ(calls, 1);
}

TEST_F(AudioManagerTest, AFadingPieceCallsBackWhenLessThanOneFadeStepIsLeft) {
    ASSERT_TRUE(manager.LoadMusic("m", "m.ogg", 1.0f));
    int calls = 0;
    manager.PlayMusicWithCallback("m", true, [&] { ++calls; });
    FakeStream* s = Stream("m.ogg");
    // At 44100 Hz, 11025 frames is 0.25 s left and does not trigger the callback. 8000 frames,
    // about 0.18 s, does trigger it, while the stream plays on. The real end that follows does not
    // call it again.
    s->position = 441000 - 11025;  // a quarter second left: not yet
    manager.Update(0.01f);
    EXPECT_EQ(calls, 0);
    s->position = 441000 - 8000;
    manager.Update(0.01f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(s->playing) << "the piece plays on to its end";
    s->End();
    manager.Update(0.01f);
    EXPECT_EQ(calls, 1);
}

TEST_F(AudioManagerTest, StoppingDropsTheCallbackAndACallbackMayStartOrRemoveMusic) {
    ASSERT_TRUE(manager.LoadMusic("a", "a.ogg", 1.0f));
    ASSERT_TRUE(manager.LoadMusic("b", "b.ogg", 1.0f));
    int calls = 0;
    manager.PlayMusicWithCallback("a", false, [&] { ++calls; });
    // StopMusicNow drops the callback, so the later End and Update call nothing.
    manager.StopMusicNow("a");
    Stream("a.ogg")->End();
    manager.Update(0.1f);
    EXPECT_EQ(calls, 0);

    // The callback removes its own track and starts another piece while Update is running. Update
    // has to cope with the lists changing under it.
    manager.PlayMusicWithCallback("a", false, [&] {
        manager.RemoveMusic("a");
        manager.PlayMusic("b", false);
    });
    Stream("a.ogg")->End();
    manager.Update(0.1f);
    EXPECT_FALSE(manager.HasMusic("a"));
    EXPECT_EQ(manager.GetCurrentMusicName(), "b");
    EXPECT_TRUE(Stream("b.ogg")->playing);
}

TEST_F(AudioManagerTest, FocusPausesTheCurrentPieceAndResumesItWithItsCallback) {
    ASSERT_TRUE(manager.LoadMusic("m", "m.ogg", 1.0f));
    int calls = 0;
    manager.PlayMusicWithCallback("m", true, [&] { ++calls; });
    FakeStream* s = Stream("m.ogg");
    s->position = 1234;
    // A paused piece has not ended, so Update does not fire the callback. Resume keeps position
    // 1234 and the callback, which then fires at the real end.
    manager.PauseCurrentMusic();
    EXPECT_FALSE(s->playing);
    manager.Update(0.1f);
    EXPECT_EQ(calls, 0) << "a paused piece has not ended";
    manager.ResumeCurrentMusic();
    EXPECT_TRUE(s->playing);
    EXPECT_EQ(s->position, 1234);
    s->End();
    manager.Update(0.1f);
    EXPECT_EQ(calls, 1);
}

// With no device, every loader returns true but creates no track. Lookups then find nothing,
// PlayMusic sets no current name, and Update still runs.
TEST(AudioManagerWithoutDevice, RunsSilentAndLoadersStillSucceed) {
    const int before = CTrack::GetLiveCount();
    AudioManager manager;
    EXPECT_TRUE(manager.LoadSound("s", "missing.wav", 1.0f));
    EXPECT_TRUE(manager.LoadMusic("m", "missing.ogg", 1.0f));
    EXPECT_TRUE(manager.LoadAmbient("a", "missing.ogg", 1.0f));
    EXPECT_TRUE(manager.LoadVoice("v", "missing.ogg", 1.0f));
    EXPECT_EQ(CTrack::GetLiveCount(), before);
    EXPECT_FALSE(manager.HasMusic("m"));
    EXPECT_EQ(manager.GetSoundTrack("s"), nullptr);
    manager.PlayMusic("m", true);
    EXPECT_EQ(manager.GetCurrentMusicName(), "");
    manager.Update(0.1f);
}

TEST(AudioManagerFiles, AMissingFileLeavesAWarningRowAndFails) {
    TempDir dir;
    CGameLog::Instance()->SetFile(dir.file("Log.html"));
    AudioManager manager;
    manager.SetDevice(backend::audio::OpenDevice(nullptr, "global=false"));
    ASSERT_TRUE(manager.GetDevice());
    struct Case {
        // A pointer to a member function lets one loop drive all four loaders. Each case uses a
        // fresh file name, so the find matches that case's own row in the growing log. Voices log
        // the same row as sounds.
        bool (AudioManager::*load)(const std::string&, const std::string&, float);
        const char* row;
    } cases[] = {
        {&AudioManager::LoadSound, "Can't load sound. file = "},
        {&AudioManager::LoadMusic, "Can't load music. file = "},
        {&AudioManager::LoadAmbient, "Can't load ambiend sound. file = "},
        {&AudioManager::LoadVoice, "Can't load sound. file = "},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string file = dir.file("no-such-file-" + std::to_string(n++) + ".ogg");
        EXPECT_FALSE((manager.*c.load)("x", file, 1.0f));
        std::string log = testing_support::ReadFile(dir.file("Log.html"));
        EXPECT_NE(log.find(std::string(c.row) + file), std::string::npos) << c.row;
        EXPECT_NE(log.find("Warning:"), std::string::npos);
    }
    EXPECT_FALSE(manager.HasSound("x"));
}

TEST(AudioManagerFiles, RealFilesLoadWithEitherSeparator) {
    // HandMix keeps the one-second piece from ending on its own while the test runs.
    audio_test::HandMix mix;  // the one-second piece cannot end behind the test's back
    TempDir dir;
    // The file holds 22050 mono frames at 22050 Hz, which is one second; the checks on sample rate
    // 22050 and duration 1.0 follow from this.
    ASSERT_TRUE(audio_test::WriteSound(dir.file("one.wav"), audio_test::Constant(22050, 0.1f), 1, 22050));
    AudioManager manager;
    manager.SetDevice(backend::audio::OpenDevice(nullptr, "global=false"));
    // The path mixes backslashes with "..". On POSIX, a path through sub/.. resolves only if sub
    // exists, which is why the directory is created before the load.
    std::string backslashed = dir.path() + "sub\\..\\one.wav";
    std::filesystem::create_directory(dir.file("sub"));
    ASSERT_TRUE(manager.LoadSound("one", backslashed, 1.0f));
    // The same name "one" can sit in both the sound list and the music list without clashing,
    // since each kind keeps its own list.
    ASSERT_TRUE(manager.LoadMusic("one", dir.file("one.wav"), 1.0f));
    EXPECT_EQ(manager.GetSoundTrack("one")->GetSampleRate(), 22050);
    EXPECT_FLOAT_EQ(manager.GetMusicTrack("one")->GetDuration(), 1.0f);
    manager.PlayMusic("one", false);
    EXPECT_TRUE(manager.GetMusicTrack("one")->GetStream()->IsPlaying());
    manager.Update(0.01f);
    // With the default music volume of 0.8, the real stream ends up at floor(1.0 × 0.999 × 0.8 ×
    // 100) / 100 = 0.79, the same value the fake stream gets.
    EXPECT_FLOAT_EQ(manager.GetMusicTrack("one")->GetStream()->GetVolume(), 0.79f);
}

}  // namespace
