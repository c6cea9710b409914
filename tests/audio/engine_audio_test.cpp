// The engine's audio steps: the device at start-up, the per-frame update, the count at shutdown.
#include <gtest/gtest.h>

#include "framework/Audio/AudioManager.h"
#include "framework/Engine/Engine.h"
#include "sound_files.h"
#include "support/hand_mix.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// Each test starts a whole engine whose save folder is a fresh temporary folder, so Log.html and
// app.log both land there and can be read back after the engine is gone.
class EngineAudio : public ::testing::Test {
protected:
    // SetupOak has to come before the windowed flag, because it creates the mOak object that the
    // next line uses; the 64x48 size and the flag are set before Init reads them.
    void Start(PlinthFramework::CEngine& engine) {
        engine.mSaveFolder = dir.path();
        engine.mScreenWidth = 64;
        engine.mScreenHeight = 48;
        engine.SetupOak();
        engine.mOak->System_SetStateBool(OAK_WINDOWED, true);
        ASSERT_TRUE(engine.Init());
        ASSERT_NE(engine.mAudioManager, nullptr);
    }
    // Read only after the engine's scope has closed, since the "destroyed" lines are written while
    // the engine is torn down.
    std::string HtmlLog() { return ReadFile(dir.file("Log.html")); }
    std::string CoreLog() { return ReadFile(dir.file("app.log")); }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // While a HandMix exists, the device's mixer thread is paused, so sound is mixed only when the
    // test asks for it.
    audio_test::HandMix mix;
    TempDir dir;
};

// The environment override beats headless.cpp's dummy default, so no output driver opens and the
// engine must carry on without a device.
TEST_F(EngineAudio, WithoutASoundCardTheGameStartsSilent) {
    testing_support::ScopedEnv noDriver("SDL_AUDIODRIVER", "no-such-driver");
    {
        PlinthFramework::CEngine engine;
        Start(engine);
        EXPECT_FALSE(engine.mAudioManager->GetDevice());
        // Loading reports success even for a file that is not there, as long as there is no device
        // to play it on.
        EXPECT_TRUE(engine.mAudioManager->LoadMusic("m", "missing.ogg", 1.0f));
        EXPECT_FLOAT_EQ(engine.mAudioManager->GetMusicVolume(), 0.8f);
    }
    // Read after the inner block, once the engine's destructor has written its shutdown lines.
    std::string html = HtmlLog(), core = CoreLog();
    EXPECT_TRUE(Has(html, "AudioManager is created."));
    EXPECT_TRUE(Has(html, "Audio device is NOT created."));
    EXPECT_FALSE(Has(html, "Audio device is created."));
    EXPECT_TRUE(Has(core, "-WARNING: Audio device is NOT created."));
    EXPECT_TRUE(Has(core, "Warning: Sound Card not detected. The game will continue without audio."))
        << "no display to show the box on: it goes to the log";
    EXPECT_TRUE(Has(html, "AudioManager is destroyed: 0"));
    EXPECT_TRUE(Has(core, "----HINT: AudioManager is destroyed (0)."));
}

// 441 frames at 44100 Hz make 10 ms of sound at 0.1, which is short enough to finish within a few
// hand-mixed passes.
TEST_F(EngineAudio, WithASoundCardTheVolumesAreSetAndTracksUpdateEachFrame) {
    ASSERT_TRUE(audio_test::WriteSound(dir.file("end.wav"), audio_test::Constant(441, 0.1f), 1, 44100));
    {
        PlinthFramework::CEngine engine;
        Start(engine);
        AudioManager* audio = engine.mAudioManager;
        ASSERT_TRUE(audio->GetDevice());
        EXPECT_FLOAT_EQ(audio->GetSoundVolume(), 1.0f);
        EXPECT_FLOAT_EQ(audio->GetMusicVolume(), 0.8f);

        ASSERT_TRUE(audio->LoadMusic("end", dir.file("end.wav"), 1.0f));
        ASSERT_TRUE(audio->LoadSound("click", dir.file("end.wav"), 1.0f));
        int ended = 0;
        audio->PlayMusicWithCallback("end", false, [&] { ++ended; });
        auto stream = audio->GetMusicTrack("end")->GetStream();
        // The stream stops inside the mixer, but the end callback has not run yet: it fires only
        // when the tracks are updated.
        ASSERT_TRUE(mix.Until([&] { return !stream->IsPlaying(); }));
        EXPECT_EQ(ended, 0);
        // One engine frame runs the manager's update, which sees the stopped track and calls the
        // callback once.
        engine.FrameFunc();
        EXPECT_EQ(ended, 1) << "the frame callback updates the tracks";
    }
    std::string html = HtmlLog(), core = CoreLog();
    EXPECT_TRUE(Has(html, "Audio device is created."));
    EXPECT_TRUE(Has(core, "----HINT: Audio device is created."));
    EXPECT_FALSE(Has(core, "Sound Card not detected"));
    EXPECT_TRUE(Has(html, "AudioManager is destroyed: 0")) << "the manager deleted both tracks";
    // find returns the offset of each line, so these two checks pin the order: the manager is
    // created before its device, and the entity manager is destroyed before the audio manager.
    EXPECT_LT(html.find("AudioManager is created."), html.find("Audio device is created."));
    EXPECT_LT(html.find("EntityManager is destroyed"), html.find("AudioManager is destroyed"));
}

}  // namespace
