// Sound, voice, music and ambient-sound entities over the audio manager with streams that
// only record what they are asked: screens halting their sounds, volumes, cycling, end
// callbacks of every kind, and tracks that the manager removes under a holding entity.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Tarrock/Application/Application.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Sound/MusicEntity.h"
#include "Tarrock/Sound/SoundEntity.h"
#include "backend/audio/audio.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/fake_audio.h"
#include "support/temp_dir.h"

using testing_support::FakeStream;
using testing_support::RecordingAudio;
using Tarrock::CScriptManager;

namespace {

// Each test gets a fresh application whose entity manager and RecordingAudio manager are set here,
// with the four named tracks loaded; the log goes to this test's temporary directory, so LogCount
// sees only what this test wrote.
class SoundEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        app.reset(new Tarrock::CApplication());
        app->mEntityManager = new EntityManager();
        audio = new RecordingAudio(22050, 44100);  // 2 s at 22050
        audio->SetDevice(backend::audio::OpenDevice(nullptr, "global=false"));
        app->mAudioManager = audio;
        ASSERT_TRUE(audio->LoadSound("click", "click.wav", 1.0f));
        ASSERT_TRUE(audio->LoadVoice("hello", "hello.wav", 1.0f));
        ASSERT_TRUE(audio->LoadMusic("theme", "theme.ogg", 1.0f));
        ASSERT_TRUE(audio->LoadAmbient("wind", "wind.ogg", 1.0f));
    }
    void TearDown() override {
        // Script globals that hold entities or callbacks are cleared and a full Lua collection is
        // run before the application is reset, so nothing held by a script outlives the managers
        // it refers to.
        Run("entity = nil music = nil listener = nil ended = nil");
        lua_gc(CScriptManager::Instance()->GetState(), LUA_GCCOLLECT, 0);
        app.reset();
    }
    // Entities are updated before the audio manager, so a change an entity makes in a frame, such
    // as a restart or a new volume, reaches the streams in that same frame.
    void Frame(float dt = 0.0f) {
        app->mEntityManager->Update(dt);
        audio->Update(dt);
    }
    FakeStream* Stream(const std::string& file) { return audio->Stream(file); }
    void Run(const std::string& chunk) { CScriptManager::Instance()->RunString(chunk); }
    // Any global that lua_isstring rejects comes back as "nil"; a number counts as a string in Lua
    // and comes back as its text. The pop keeps the Lua stack balanced between calls.
    std::string Global(const char* name) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return v;
    }
    // Counts occurrences that do not overlap: each search resumes after the end of the last match,
    // so "aa" in "aaaa" counts 2. The whole log file is read again on each call.
    size_t LogCount(const std::string& text) {
        std::string log = testing_support::ReadFile(dir.file("Log.html"));
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }

    testing_support::TempDir dir;
    std::unique_ptr<Tarrock::CApplication> app;
    RecordingAudio* audio = nullptr;
};

TEST_F(SoundEntityTest, ASoundHaltsWithItsScreenAndGoesOnWhereItWas) {
    Tarrock::CScreenEx* screen = new Tarrock::CScreenEx("room");
    Frame();
    Tarrock::CSoundEntity* sound = Tarrock::CreateSoundEntity("click");
    screen->AttachElement(sound);
    audio->GetSoundTrack("click")->SetFading(false);
    sound->PlaySound(false);
    Frame(0.1f);
    FakeStream* s = Stream("click.wav");
    ASSERT_TRUE(s->playing);
    // An arbitrary position set by hand, so the checks below can tell whether hiding and showing
    // kept the place or rewound it.
    s->position = 1234;

    screen->ScreenHide();
    EXPECT_FALSE(s->playing) << "halted at once, without a fade";
    EXPECT_EQ(s->position, 1234);
    EXPECT_TRUE(sound->IsSuspended());
    EXPECT_FALSE(audio->GetSoundTrack("click")->mPaused) << "the track's own pause is not used";
    // Twenty frames of 0.1 s cover the stream's whole 2 s; a halted sound must not resume or move
    // on during them.
    for (int i = 0; i < 20; ++i) Frame(0.1f);
    EXPECT_FALSE(s->playing);

    screen->ScreenShow();
    EXPECT_TRUE(s->playing);
    EXPECT_EQ(s->position, 1234);
    EXPECT_FALSE(sound->IsSuspended());

    // A sound the script paused stays paused when its screen goes on.
    sound->PauseSound();
    // Hiding the screen of a sound that is not playing leaves it unmarked, so ScreenShow has
    // nothing to resume.
    screen->ScreenHide();
    EXPECT_FALSE(sound->IsSuspended()) << "a sound that is not playing is not marked";
    screen->ScreenShow();
    EXPECT_FALSE(s->playing);
}

TEST_F(SoundEntityTest, VolumeIsClampedAndTheKindVolumeActsTwice) {
    Tarrock::CSoundEntity* sound = Tarrock::CreateSoundEntity("click");
    PlinthFramework::CSoundTrack* track = audio->GetSoundTrack("click");
    struct Case {
        float asked, stored;
    } cases[] = {{0.0f, 0.001f}, {1.0f, 0.999f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        sound->SetVolume(c.asked);
        EXPECT_FLOAT_EQ(sound->GetVolume(), c.stored) << c.asked;
    }
    track->SetFading(false);
    sound->PlaySound(false);
    Frame(0.01f);
    EXPECT_FLOAT_EQ(track->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(Stream("click.wav")->volume, 0.49f);
    // Halving the user's sound volume takes the track from 0.5 to 0.25, the entity's 0.5 times the
    // kind volume 0.5; the stream's figure applies the kind volume again.
    audio->SetSoundVolume(0.5f);
    Frame(0.01f);
    EXPECT_FLOAT_EQ(track->GetVolume(), 0.25f) << "the entity follows the user's volume within a frame";
    EXPECT_FLOAT_EQ(Stream("click.wav")->volume, 0.12f);

    // The voice takes its own volume at once and does not follow per frame.
    Tarrock::CVoiceEntity* voice = Tarrock::CreateVoiceEntity("hello");
    EXPECT_FLOAT_EQ(audio->GetVoiceTrack("hello")->GetVolume(), 1.0f);
    // The voice's new volume reaches the track without a Frame.
    voice->SetVolume(0.4f);
    EXPECT_FLOAT_EQ(audio->GetVoiceTrack("hello")->GetVolume(), 0.4f);
}

TEST_F(SoundEntityTest, ACyclicSoundStartsAgainAfterItsStreamEnds) {
    Tarrock::CSoundEntity* sound = Tarrock::CreateSoundEntity("click");
    audio->GetSoundTrack("click")->SetFading(false);
    sound->PlaySound(true);
    Frame(0.01f);
    EXPECT_FALSE(audio->GetSoundTrack("click")->mCyclic) << "the track itself never cycles";
    FakeStream* s = Stream("click.wav");
    // Each round ends the stream by hand, and a single frame must be enough for the entity to
    // start it again.
    for (int round = 0; round < 3; ++round) {
        s->End();
        Frame(0.01f);
        EXPECT_TRUE(s->playing) << round;
    }
    // Once cycling is off, the next end leaves the stream stopped.
    sound->SetCyclic(false);
    s->End();
    Frame(0.01f);
    EXPECT_FALSE(s->playing);
}

TEST_F(SoundEntityTest, SecondsAreFramesAt44100AndAnEntityWithoutTrackDoesNothing) {
    Tarrock::CSoundEntity* sound = Tarrock::CreateSoundEntity("click");
    EXPECT_FLOAT_EQ(sound->GetDuration(), 1.0f) << "2 s at 22050 Hz count as 1 s";
    // Seconds count as frames at 44100 Hz: 0.5 s is 0.5 × 44100 = 22050 frames.
    sound->SetPosition(0.5f);
    EXPECT_EQ(Stream("click.wav")->position, 22050);

    // An empty name and an unknown name both give an entity with no track. Its getters return
    // fixed defaults, and playing and updating it do nothing.
    for (const char* name : {"", "nothing"}) {
        Tarrock::CSoundEntity* none = Tarrock::CreateSoundEntity(name);
        none->PlaySound(true);
        EXPECT_FALSE(none->IsPlaying());
        EXPECT_FLOAT_EQ(none->GetFadingRate(), 1.0f);
        EXPECT_TRUE(none->IsFadeOnPlay());
        EXPECT_FLOAT_EQ(none->GetDuration(), 0.0f);
        EXPECT_TRUE(none->IsStopped());
        Frame(0.01f);
    }
}

// The entity looks its track up by name: one the manager has deleted is never reached.
TEST_F(SoundEntityTest, ATrackRemovedByTheManagerIsNeverReached) {
    Tarrock::CSoundEntity* sound = Tarrock::CreateSoundEntity("click");
    Tarrock::CVoiceEntity* voice = Tarrock::CreateVoiceEntity("hello");
    Tarrock::CMusicEntity* music = Tarrock::CreateMusicEntity("theme");
    sound->PlaySound(true);
    voice->PlaySound(false);
    music->PlayMusic(false);
    Frame(0.01f);
    // The tracks are removed while all three entities are playing, and the next frame updates the
    // entities without them.
    audio->RemoveSound("click");
    audio->RemoveVoice("hello");
    audio->RemoveMusic("theme");
    Frame(0.01f);
    EXPECT_FALSE(sound->IsPlaying());
    // Each of these calls would reach a deleted track if the entity kept a pointer to it instead
    // of looking it up by name.
    sound->SetVolume(0.3f);
    sound->Stop();
    sound->Go();
    voice->StopSound();
    music->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(music->GetDuration(), 0.0f);
    Frame(0.01f);
    // The frame after Destroy lets the entity manager dispose of the entities whose tracks are
    // gone.
    sound->Destroy();
    voice->Destroy();
    music->Destroy();
    Frame(0.01f);

    // A track of the same name loaded again is the one the entity drives.
    ASSERT_TRUE(audio->LoadSound("click", "click2.wav", 1.0f));
    Tarrock::CSoundEntity* again = Tarrock::CreateSoundEntity("click");
    again->PlaySound(false);
    EXPECT_TRUE(Stream("click2.wav")->playing);
    // After ReleaseTrack, a stop on the entity no longer touches the track.
    again->ReleaseTrack();
    again->StopSound();
    EXPECT_TRUE(Stream("click2.wav")->playing) << "a released track is left alone";
}

TEST_F(SoundEntityTest, ScriptsReachARemovedTrackWithoutHarm) {
    Run("entity = CreateSoundEntity('click') entity:PlaySound(false)");
    audio->RemoveSound("click");
    // StopSound and SetVolume run on a removed track without a script error, and IsPlaying reports
    // false, which the chunk turns into the string "false".
    Run("entity:SetVolume(0.2) entity:StopSound() ended = tostring(entity:IsPlaying())");
    EXPECT_EQ(Global("ended"), "false");
}

TEST_F(SoundEntityTest, MusicEndsCallAFunctionByNameAFunctionValueOrAMethod) {
    struct Case {
        const char* what;
        const char* play;
    } cases[] = {
        {"global function by name", "function OnEnd() ended = 'by name' end music:PlayMusic(false, 'OnEnd')"},
        {"function value", "music:PlayMusic(false, function() ended = 'by value' end)"},
        {"method of an object",
         "listener = { tag = 'by method' } function listener:Done() ended = self.tag end "
         "music:PlayMusic(false, 'Done', listener)"},
    };
    const char* expected[] = {"by name", "by value", "by method"};
    int i = 0;
    for (const Case& c : cases) {
        // Every case starts from a new music entity and a cleared flag, so one case's callback
        // cannot satisfy another.
        Run("ended = nil music = CreateMusicEntity('theme')");
        Run(c.play);
        Frame(0.01f);
        FakeStream* s = Stream("theme.ogg");
        EXPECT_TRUE(s->playing) << c.what;
        EXPECT_EQ(Global("ended"), "nil") << c.what;
        s->End();
        Frame(0.01f);
        EXPECT_EQ(Global("ended"), expected[i]) << c.what;
        // After the flag is cleared, one more frame must not set it again; an end action that
        // fired on every frame after the end would fail here.
        Run("ended = nil");
        Frame(0.01f);
        EXPECT_EQ(Global("ended"), "nil") << c.what << ": fires once";
        // The entity is destroyed and collected by a frame before the next case creates another on
        // the same track.
        Run("music:Destroy() music = nil");
        Frame(0.01f);
        ++i;
    }
    // 42 is neither a function name nor a function value; the test only asks that a log line
    // mentions "end action".
    Run("music = CreateMusicEntity('theme') music:PlayMusic(false, 42)");
    EXPECT_GE(LogCount("end action"), 1u) << "a wrong end action is a script error";
}

TEST_F(SoundEntityTest, DestroyingPlayingMusicStopsItAtOnceWithoutItsCallback) {
    // The music cycles, so it would never end by itself; only Destroy can halt it here.
    Run("ended = nil music = CreateMusicEntity('theme') music:PlayMusic(true, function() ended = 'yes' end)");
    Frame(0.01f);
    FakeStream* s = Stream("theme.ogg");
    ASSERT_TRUE(s->playing);
    Run("music:Destroy()");
    Frame(0.01f);
    EXPECT_FALSE(s->playing);
    // Destroy halts the stream at once and rewinds it to 0 rather than fading it out.
    EXPECT_EQ(s->position, 0);
    // 2.5 s of frames after the destroy, and the end callback must still not have run.
    for (int i = 0; i < 5; ++i) Frame(0.5f);
    EXPECT_EQ(Global("ended"), "nil");
}

TEST_F(SoundEntityTest, AFailingEndActionIsReportedOnce) {
    // The message is put together at run time so that the chunk's own text, which names
    // the chunk in the traceback, never holds it.
    struct Case {
        const char* what;
        const char* play;
        const char* message;
    } cases[] = {
        {"global function by name",
         "function OnEnd() error('by name' .. ' failed') end music:PlayMusic(false, 'OnEnd')", "by name failed"},
        {"function value", "music:PlayMusic(false, function() error('by value' .. ' failed') end)",
         "by value failed"},
        {"method of an object",
         "listener = {} function listener:Done() error('by method' .. ' failed') end "
         "music:PlayMusic(false, 'Done', listener)",
         "by method failed"},
    };
    for (const Case& c : cases) {
        Run("music = CreateMusicEntity('theme')");
        Run(c.play);
        Frame(0.01f);
        Stream("theme.ogg")->End();
        Frame(0.01f);
        // Exactly one match per case: the failure is logged once, and the concatenation keeps the
        // whole message out of the chunk's own text.
        EXPECT_EQ(LogCount(c.message), 1u) << c.what;
        Run("music:Destroy() music = nil");
        Frame(0.01f);
    }
}

TEST_F(SoundEntityTest, MusicAndAmbientVolumesAreClamped) {
    Tarrock::CMusicEntity* music = Tarrock::CreateMusicEntity("theme");
    Tarrock::CAmbientSoundEntity* wind = Tarrock::CreateAmbientSoundEntity("wind");
    // Music volume is clamped to 0 to 1: 1.5 becomes 1.0 and -1.0 becomes 0.0.
    music->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(audio->GetMusicTrack("theme")->GetVolume(), 1.0f);
    music->SetVolume(-1.0f);
    EXPECT_FLOAT_EQ(audio->GetMusicTrack("theme")->GetVolume(), 0.0f);
    wind->SetVolume(0.3f);
    EXPECT_FLOAT_EQ(wind->GetVolume(), 0.3f) << "the track's own volume, not the stream's";
    // Playing the ambient entity starts only its own stream. The music stream stays silent, and
    // the manager's current ambient name stays empty.
    wind->PlayAmbientSound(false);
    EXPECT_TRUE(Stream("wind.ogg")->playing);
    EXPECT_FALSE(Stream("theme.ogg")->playing);
    EXPECT_EQ(audio->GetCurrentAmbientSoundName(), "") << "the entity does not make it the current ambience";
}

}  // namespace
