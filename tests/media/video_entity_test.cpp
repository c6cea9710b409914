// The video entity over clips encoded on the spot and a headless core: frames copied into
// the animation's texture with the alpha of the right half, the end with and without a
// loop, end actions, refused files and a clip destroyed under a script.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <memory>
#include <string>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Application/Application.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Sound/SoundEntity.h"
#include "Tarrock/Video/VideoEntity.h"
#include "audio/sound_files.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Audio/Track.h"
#include "framework/Entity/MovieRegistry.h"
#include "framework/Movie/MovieEntity.h"
#include "backend/gfx/device.h"
#include "backend/video/video.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/end_core.h"
#include "support/hand_mix.h"
#include "support/script_values.h"
#include "support/temp_dir.h"
#include "support/theora_clips.h"

using Tarrock::CScriptManager;
using Tarrock::CVideoEntity;
using testing_support::ClipSpec;
using testing_support::Rgb;

namespace {

constexpr int kTolerance = 6;

bool NoFrame() { return true; }

class VideoEntityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sCoreDir = new testing_support::TempDir();
        oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        oak->System_SetStateString(OAK_LOGFILE, sCoreDir->file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 64);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 48);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
        sStarted = oak->System_Initiate();
        // The engine shuts the core down with it: one for the suite as well.
        app = new Tarrock::CApplication();
        app->mEntityManager = new EntityManager();
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        testing_support::EndCore();
        delete sCoreDir;
        sCoreDir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sStarted) << oak->System_GetErrorMessage();
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CGameLog::Instance()->Open();
    }
    void TearDown() override {
        Run("video = nil ended = nil listener = nil");
        lua_gc(CScriptManager::Instance()->GetState(), LUA_GCCOLLECT, 0);
        app->mEntityManager->Update(0.0f);
    }
    std::string Clip(const std::string& name, const ClipSpec& spec) {
        std::string path = dir.file(name);
        EXPECT_TRUE(testing_support::WriteTheoraClip(path, spec));
        return path;
    }
    // Three frames (greys 10, 30, 50) whose last granule position no clip can have: the
    // length is unknown.
    std::string UnknownLengthClip() {
        testing_support::CraftedClip crafted;
        crafted.versionSubminor = 0;
        crafted.granuleShift = 0;
        crafted.lastGranule = INT64_MAX;
        std::string path = dir.file("unknown.ogv");
        EXPECT_TRUE(testing_support::WriteCraftedClip(path, crafted));
        return path;
    }
    static ClipSpec Numbered(int frames) {
        ClipSpec spec;
        spec.frames = frames;
        spec.colour = [](int n, int, int) { return Rgb{20 * n + 10, 20 * n + 10, 20 * n + 10}; };
        return spec;
    }
    // Runs a chunk and returns the global "result" as a text.
    std::string Run(const std::string& chunk) { return testing_support::RunForResult(chunk); }
    CVideoEntity* Held(const char* global) { return testing_support::ScriptGlobal<CVideoEntity>(global); }
    std::uint32_t Texel(CVideoEntity* video, int x, int y) {
        HTEXTURE tex = video->GetAnimation()->GetTexture();
        std::uint32_t* bits = oak->Texture_Lock(tex, true, x, y, 1, 1);
        std::uint32_t v = bits ? *bits : 0;
        oak->Texture_Unlock(tex);
        return v;
    }
    size_t LogCount(const std::string& text) {
        std::string log = testing_support::ReadFile(dir.file("Log.html"));
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }
    // Warning rows that hold the text and nothing else (the log's lines end in CR LF).
    size_t WarningRows(const std::string& text) {
        return LogCount("Warning:</FONT>\r\n\t\t</STRONG></FONT>" + text + "\t</FONT></TD>");
    }
    // Frames of the game until the clip has ended (the workers are waited for, not a clock).
    // Before each frame the workers have decoded as far ahead as the clip keeps, as a
    // game's frame finds them when they keep up: were the clock moved on as soon as one
    // frame is ready, each later frame would come more than 0.1 s behind it, and the clip
    // drops such frames unshown (a looping clip would then show no frame of its new start).
    void PlayOut(CVideoEntity* video, int frames = 400) {
        for (int i = 0; i < frames && video->IsPlaying(); ++i) {
            if (video->GetClip() && !video->GetClip()->WaitForDecoding(10000)) {
                ADD_FAILURE() << "the workers never caught up with the clip, frame " << i;
                return;
            }
            app->mEntityManager->Update(0.05f);
        }
    }

    static testing_support::TempDir* sCoreDir;
    static OAK_Impl* oak;
    static bool sStarted;
    testing_support::TempDir dir;
    static Tarrock::CApplication* app;
};

Tarrock::CApplication* VideoEntityTest::app = nullptr;

testing_support::TempDir* VideoEntityTest::sCoreDir = nullptr;
OAK_Impl* VideoEntityTest::oak = nullptr;
bool VideoEntityTest::sStarted = false;

TEST_F(VideoEntityTest, FramesReachTheTextureWithTheAlphaOfTheRightHalf) {
    ClipSpec spec;
    spec.width = 140;
    spec.frames = 2;
    spec.colour = [](int, int x, int) {
        if (x >= 70) return x < 105 ? Rgb{235, 235, 235} : Rgb{16, 16, 16};
        return Rgb{220, 30, 40};
    };
    std::string path = Clip("alpha.ogv", spec);
    for (bool memory : {true, false}) {
        CVideoEntity* video = memory ? Tarrock::CreateVideoEntity(path, "", true)
                                     : Tarrock::CreateStreamVideoEntity(path, "", true);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetPictureWidth(), 70);
        EXPECT_EQ(video->GetPictureHeight(), 50);
        EXPECT_FALSE(video->IsPlaying());
        EXPECT_TRUE(video->IsVideoPaused());
        EXPECT_FALSE(video->IsFrameShown()) << "nothing is drawn before a frame is shown";
        video->PlayVideo();
        EXPECT_TRUE(video->IsFrameShown());
        std::uint32_t left = Texel(video, 10, 5), right = Texel(video, 50, 45);
        EXPECT_NEAR((left >> 16) & 0xFF, 220, kTolerance);
        EXPECT_NEAR((left >> 8) & 0xFF, 30, kTolerance);
        EXPECT_NEAR(left & 0xFF, 40, kTolerance);
        EXPECT_NEAR(left >> 24, 235, kTolerance) << "alpha from the red of pixel (80, 5)";
        EXPECT_NEAR(right >> 24, 16, kTolerance) << "alpha from the red of pixel (120, 45)";
        video->Destroy();
        app->mEntityManager->Update(0.0f);
    }
}

TEST_F(VideoEntityTest, AtTheEndTheClipLoopsOrStopsAndRunsItsEndAction) {
    std::string path = Clip("end.ogv", Numbered(6));
    struct Case {
        const char* what;
        const char* setUp;
        bool loop;
        const char* ended;
    } cases[] = {
        {"global function", "function Finished() ended = (ended or 0) + 1 end video:SetEndAction('Finished')", false, "1"},
        {"method", "listener = {n = 10} function listener:Done() ended = self.n + (ended or 0) end "
                   "video:SetEndAction('Done', listener)", false, "10"},
        {"loop", "function Finished() ended = 'ran' end video:SetEndAction('Finished') video:SetLoop(true)", true, "<nil>"},
        // A cut-scene's coroutine that has ended and been collected since.
        {"method of an object from a coroutine",
         "local co = coroutine.create(function() local l = {n = 20} function l:Done() ended = self.n end "
         "video:SetEndAction('Done', l) end) coroutine.resume(co) co = nil "
         "collectgarbage('collect') collectgarbage('collect')",
         false, "20"},
    };
    for (const Case& c : cases) {
        Run("ended = nil video = CreateVideoEntity('" + path + "', '', false)");
        Run(c.setUp);
        CVideoEntity* video = Held("video");
        ASSERT_NE(video, nullptr) << c.what;
        app->mEntityManager->Update(0.0f);
        video->PlayVideo();
        PlayOut(video, c.loop ? 60 : 400);
        EXPECT_EQ(Run("result = ended"), c.ended) << c.what;
        EXPECT_EQ(video->IsPlaying(), c.loop) << c.what;
        EXPECT_EQ(video->IsHidden(), !c.loop) << c.what << ": hidden on stop by default";
        Run("video:Destroy() video = nil");
        app->mEntityManager->Update(0.0f);
    }
}

TEST_F(VideoEntityTest, TheLastFrameIsReachedAndAStopGoesBackToTheFirst) {
    CVideoEntity* video = Tarrock::CreateVideoEntity(Clip("last.ogv", Numbered(8)), "", false);
    ASSERT_NE(video, nullptr);
    video->PlayVideo();
    video->SetOnLastFrame();
    EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, 150, kTolerance) << "frame 7";
    video->StopVideo();
    EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, 10, kTolerance) << "frame 0";
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_TRUE(video->IsVideoPaused());
    EXPECT_TRUE(video->IsHidden());
    EXPECT_NEAR(video->GetDuration(), 8 * 1001.0 / 30000.0, 1e-4);
    video->Destroy();
}

// A clip streamed from its file reads the headers again when it starts over: a file
// rewritten with a picture of another size ends the clip there, its texture keeps the
// frame it showed; one of the same size plays its new frames.
TEST_F(VideoEntityTest, AStreamedClipWhoseFileChangesSizeEndsWhenItStartsOver) {
    auto flat = [](int w, int h) {
        ClipSpec spec;
        spec.width = w;
        spec.height = h;
        spec.frames = 3;
        spec.colour = [](int, int, int) { return Rgb{200, 200, 200}; };
        return spec;
    };
    struct Case {
        const char* what;
        ClipSpec rewritten;
        bool plays;
        int grey;  // the texture once the clip has started over
    } cases[] = {
        {"same size", flat(70, 50), true, 200},
        {"taller", flat(70, 100), false, 10},
        {"wider", flat(140, 50), false, 10},
        {"smaller", flat(36, 20), false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Clip("changing.ogv", Numbered(4));
        CVideoEntity* video = Tarrock::CreateStreamVideoEntity(path, "", false);
        ASSERT_NE(video, nullptr);
        video->PlayVideo();
        EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, 10, kTolerance) << "frame 0";
        ASSERT_TRUE(testing_support::WriteTheoraClip(path, c.rewritten));
        video->RestartVideo();
        // The first frame of the new start, once the workers have decoded what they keep.
        ASSERT_TRUE(video->GetClip()->WaitForDecoding(10000));
        for (int frame = 0; frame < 2; ++frame) video->Update(0.0f);  // below 24 a second, every other
        EXPECT_EQ(video->IsPlaying(), c.plays);
        EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, c.grey, kTolerance);
        EXPECT_NEAR((Texel(video, 69, 49) >> 16) & 0xFF, c.grey, kTolerance);
        video->Destroy();
        app->mEntityManager->Update(0.0f);
    }
}

// A looping clip streamed from its file starts over at its end. A file rewritten meanwhile
// with a picture of another size is refused there, and the clip ends once: done, not
// playing, hidden, its end action run once and the decoder's reason in the log; later
// frames change none of it. One rewritten with the same size loops on.
TEST_F(VideoEntityTest, ALoopingStreamedClipWhoseRestartIsRefusedEndsOnce) {
    auto flat = [](int w, int h) {
        ClipSpec spec;
        spec.width = w;
        spec.height = h;
        spec.frames = 3;
        spec.colour = [](int, int, int) { return Rgb{200, 200, 200}; };
        return spec;
    };
    struct Case {
        const char* what;
        ClipSpec rewritten;
        const char* reason;  // null: it plays on
    } cases[] = {
        {"same size", flat(70, 50), nullptr},
        {"taller", flat(70, 100), "the Theora picture changed from 70x50 to 70x100"},
        {"smaller", flat(36, 20), "the Theora picture changed from 70x50 to 36x20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Clip("looping.ogv", Numbered(4));
        Run("ended = nil video = CreateStreamVideoEntity('" + path + "', '', false) "
            "function Finished() ended = (ended or 0) + 1 end video:SetEndAction('Finished') video:SetLoop(true)");
        CVideoEntity* video = Held("video");
        ASSERT_NE(video, nullptr);
        app->mEntityManager->Update(0.0f);
        video->PlayVideo();
        // The workers have read the whole of the old file before it changes.
        ASSERT_TRUE(video->GetClip()->WaitForDecoding(10000));
        ASSERT_TRUE(testing_support::WriteTheoraClip(path, c.rewritten));
        PlayOut(video, 80);
        const bool ends = c.reason != nullptr;
        EXPECT_EQ(video->IsPlaying(), !ends);
        EXPECT_EQ(video->IsHidden(), ends);
        EXPECT_EQ(Run("result = ended"), ends ? "1" : "<nil>");
        if (ends) {
            EXPECT_EQ(video->GetClip()->GetRefusal(), c.reason);
            EXPECT_EQ(LogCount("Can't play video file again: " + path + " (" + c.reason + ")"), 1u);
            for (int frame = 0; frame < 10; ++frame) {
                ASSERT_TRUE(video->GetClip()->WaitForDecoding(10000));
                app->mEntityManager->Update(0.05f);
                EXPECT_TRUE(video->IsDone()) << "frame " << frame;
                EXPECT_FALSE(video->IsPlaying()) << "frame " << frame;
            }
            EXPECT_EQ(Run("result = ended"), "1") << "the end action runs once";
        } else {
            EXPECT_EQ(video->GetClip()->GetRefusal(), "");
            EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, 200, kTolerance) << "the new frames";
        }
        Run("video:Destroy() video = nil");
        app->mEntityManager->Update(0.0f);
    }
    EXPECT_EQ(LogCount("Can't play video file again: "), 2u);
}

TEST_F(VideoEntityTest, FilesThatHoldNoClipGiveScriptsNilAndAWarning) {
    std::string text = dir.file("notes.txt");
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("no video here", f);
    std::fclose(f);
    for (const std::string& path : {text, dir.file("missing.ogv")}) {
        EXPECT_EQ(Run("result = tostring(CreateVideoEntity('" + path + "', '', false))"), "nil") << path;
        EXPECT_EQ(Run("result = tostring(CreateStreamVideoEntity('" + path + "', '', false))"), "nil") << path;
    }
    EXPECT_EQ(LogCount("Can't open video file"), 4u);
    // A file's name is text in the log, never its markup.
    EXPECT_EQ(Run("result = tostring(CreateVideoEntity('" + dir.file("<i>gone</i>.ogv") + "', '', false))"), "nil");
    EXPECT_EQ(LogCount("Can't open video file: " + dir.file("&lt;i&gt;gone&lt;/i&gt;.ogv")), 1u);
    EXPECT_EQ(LogCount("<i>gone"), 0u);
}

// A last granule position no clip can have leaves the length unknown: the clip still
// plays, shows its last frame and ends where its data ends.
TEST_F(VideoEntityTest, AClipOfUnknownLengthPlaysToItsEnd) {
    const std::string path = UnknownLengthClip();
    Run("ended = nil video = CreateVideoEntity('" + path + "', '', false) "
        "function Finished() ended = (ended or 0) + 1 end video:SetEndAction('Finished')");
    CVideoEntity* video = Held("video");
    ASSERT_NE(video, nullptr);
    app->mEntityManager->Update(0.0f);
    EXPECT_EQ(video->GetDuration(), 0.0f) << "unknown";
    video->PlayVideo();
    EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, 10, kTolerance) << "frame 0";
    video->SetOnLastFrame();
    EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, 50, kTolerance) << "frame 2, the last the data holds";
    video->RestartVideo();
    PlayOut(video);
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_EQ(Run("result = ended"), "1");
}

// Beyond the side of the device's textures a clip cannot be shown: the factory gives nil
// and a warning. With the alpha in the right half only the left half is shown.
TEST_F(VideoEntityTest, ClipsTheDeviceCannotHoldAreRefused) {
    struct Case {
        const char* what;
        int width;
        bool alpha;
        int deviceSide;
        bool made;
    } cases[] = {
        {"70 wide on 64", 70, false, 64, false},
        {"70 shown of 140 on 64", 140, true, 64, false},
        {"60 shown of 120 on 64", 120, true, 64, true},
        {"70 wide on 128", 70, false, 128, true},
    };
    size_t refused = 0;
    for (const Case& c : cases) {
        ClipSpec spec = Numbered(2);
        spec.width = c.width;
        std::string path = Clip("wide.ogv", spec);
        oak->pD3DDevice->SimulateMaxTextureSize(c.deviceSide);
        CVideoEntity* video = Tarrock::CreateVideoEntity(path, "", c.alpha);
        oak->pD3DDevice->SimulateMaxTextureSize(0);
        EXPECT_EQ(video != nullptr, c.made) << c.what;
        if (!c.made) {
            EXPECT_EQ(LogCount("Can't open video file: " + path), ++refused) << c.what;
            continue;
        }
        ASSERT_NE(video, nullptr);
        video->PlayVideo();
        EXPECT_NEAR((Texel(video, 3, 3) >> 16) & 0xFF, 10, kTolerance) << c.what;
        video->Destroy();
        app->mEntityManager->Update(0.0f);
    }
}

TEST_F(VideoEntityTest, ADestroyedClipIsNeverReached) {
    Run("video = CreateVideoEntity('" + Clip("gone.ogv", Numbered(4)) + "', '', false) video:PlayVideo()");
    Run("video:DestroyVideo() video:DestroyVideo()");
    EXPECT_EQ(Run("video:Update(0.5) video:PlayVideo() video:PauseVideo() video:StopVideo() video:RestartVideo() "
                  "video:Seek(1) video:SetOnLastFrame() video:SetOnFirstFrame() video:SetSoftEdges(true) "
                  "result = tostring(video:IsDone()) .. ' ' .. video:GetDuration() .. ' ' .. tostring(video:GetAnimation())"),
              "true 0 nil");
    app->mEntityManager->Update(0.1f);
    app->mEntityManager->Render();
}

TEST_F(VideoEntityTest, SoftEdgesFadeTheMaskBorder) {
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 1;
    CVideoEntity* video = Tarrock::CreateVideoEntity(Clip("soft.ogv", spec), "", false);
    ASSERT_NE(video, nullptr);
    video->SetSoftSizeXY(20, 20);
    HTEXTURE mask = video->GetAnimation()->GetMaskHandle().GetValue();
    ASSERT_NE(mask, 0u);
    auto alpha = [&](int x, int y) {
        std::uint32_t* bits = oak->Texture_Lock(mask, true, x, y, 1, 1);
        std::uint32_t v = bits ? *bits >> 24 : 999;
        oak->Texture_Unlock(mask);
        return v;
    };
    EXPECT_EQ(alpha(10, 10), 63u);
    EXPECT_EQ(alpha(10, 120), 127u);
    EXPECT_EQ(alpha(0, 120), 0u);
    EXPECT_EQ(alpha(21, 21), 255u);
    EXPECT_EQ(alpha(299, 219), 255u);
    video->SetSoftEdges(false);
    EXPECT_EQ(video->GetAnimation()->GetMaskHandle().GetValue(), 0u);
    video->Destroy();
}

TEST_F(VideoEntityTest, BelowTwentyFourFramesASecondTheClipMovesEveryOtherFrame) {
    CVideoEntity* video = Tarrock::CreateVideoEntity(Clip("rate.ogv", Numbered(30)), "", false);
    ASSERT_NE(video, nullptr);
    video->PlayVideo();
    const float before = oak->fFPS;
    struct Case {
        float fps;
        float afterOne, afterTwo;
    } cases[] = {{20.0f, 0.0f, 0.1f}, {24.0f, 0.05f, 0.1f}, {60.0f, 0.05f, 0.1f}};
    for (const Case& c : cases) {
        video->GetClip()->Seek(0.0);
        oak->fFPS = c.fps;
        video->Update(0.05f);
        EXPECT_NEAR(video->GetTimePosition(), c.afterOne, 1e-6) << c.fps;
        video->Update(0.05f);
        EXPECT_NEAR(video->GetTimePosition(), c.afterTwo, 1e-6) << c.fps << ": the two frame times added";
    }
    oak->fFPS = before;
    video->Destroy();
}

TEST_F(VideoEntityTest, TheSoundtrackFollowsSeeksAndTheScenesPauses) {
    // Nothing mixes behind the test's back, so the position read is the one sought.
    audio_test::HandMix mix;
    std::string sound = dir.file("track.wav");
    ASSERT_TRUE(audio_test::WriteSound(sound, audio_test::Constant(44100 * 2, 0.1f), 1, 44100));
    AudioManager* audio = new AudioManager();
    audio->SetDevice(backend::audio::OpenDevice(nullptr, "global=false"));
    app->mAudioManager = audio;
    CVideoEntity* video = Tarrock::CreateVideoEntity(Clip("sound.ogv", Numbered(30)), sound, false);
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(audio->HasSound(sound)) << "the soundtrack is loaded under its file name";
    ASSERT_NE(video->GetSoundtrackEntity(), nullptr);
    EXPECT_EQ(video->GetSoundtrackEntity()->GetParent(), video);
    video->PlayVideo();
    PlinthFramework::CSoundTrack* track = audio->GetSoundTrack(sound);
    EXPECT_TRUE(track->GetStream()->IsPlaying());
    video->Seek(0.5f);
    EXPECT_EQ(track->GetStream()->GetPosition(), 22050);
    video->Stop();
    EXPECT_TRUE(track->mPaused);
    EXPECT_TRUE(video->GetSoundtrackEntity()->IsStopped());
    video->Go();
    EXPECT_FALSE(track->mPaused);
    EXPECT_TRUE(track->GetStream()->IsPlaying());
    video->Destroy();
    app->mEntityManager->Update(0.0f);
    app->mAudioManager = nullptr;
    delete audio;
}

// The movie entity decodes on the main thread; its suite shares the core set-up above.
class MovieEntityTest : public VideoEntityTest {
protected:
    int Grey(PlinthFramework::CMovieEntity* movie, int x = 3, int y = 3) {
        HTEXTURE tex = movie->GetTexture();
        std::uint32_t* bits = oak->Texture_Lock(tex, true, x, y, 1, 1);
        int v = bits ? static_cast<int>((*bits >> 16) & 0xFF) : -1;
        oak->Texture_Unlock(tex);
        return v;
    }
};

TEST_F(MovieEntityTest, TheFirstFrameIsShownAtOnceAndLaterFramesFollowTheClock) {
    PlinthFramework::CMovieEntity* movie = PlinthFramework::CreateMovieEntity();
    EXPECT_TRUE(PlinthFramework::IsMovieEntity(movie)) << "the application pauses it on focus loss";
    ASSERT_EQ(movie->PlayMovie(Clip("movie.ogv", Numbered(6)), ""), 1);
    EXPECT_EQ(movie->PlayMovie(Clip("other.ogv", Numbered(2)), ""), -1) << "already playing";
    EXPECT_EQ(oak->Texture_GetWidth(movie->GetTexture(), true), 70) << "the picture region, not the coded frame";
    EXPECT_EQ(oak->Texture_GetHeight(movie->GetTexture(), true), 50);
    EXPECT_NEAR(Grey(movie), 10, kTolerance);
    EXPECT_NEAR(Grey(movie, 69, 49), 10, kTolerance) << "no border from the coded frame";
    const float frame = 1001.0f / 30000.0f;
    movie->Update(frame * 0.5f);
    EXPECT_NEAR(Grey(movie), 10, kTolerance) << "frame 0 lasts one frame time";
    movie->Update(frame);
    EXPECT_NEAR(Grey(movie), 30, kTolerance);
    movie->Update(frame * 2.0f);
    EXPECT_NEAR(Grey(movie), 70, kTolerance) << "frames skipped by a slow update are decoded, the last one shown";
    EXPECT_NEAR(movie->GetDuration(), 6 * frame, 1e-4);
    movie->Update(frame);
    EXPECT_NEAR(Grey(movie), 90, kTolerance) << "measuring the duration leaves the movie its packets";
    movie->Destroy();
}

TEST_F(MovieEntityTest, AtTheEndAMovieClosesStopsOnItsLastFrameOrRewinds) {
    std::string path = Clip("end.ogv", Numbered(4));
    struct Case {
        const char* what;
        bool repeat, destroyOnEnd;
        bool playing, picture;
        int grey;
    } cases[] = {
        {"closed", false, true, false, false, -1},
        {"last frame kept", false, false, false, true, 70},
        {"rewound", true, true, true, true, 10},
    };
    for (const Case& c : cases) {
        PlinthFramework::CMovieEntity* movie = PlinthFramework::CreateMovieEntity();
        movie->SetRepeat(c.repeat);
        movie->SetDestroyOnEnd(c.destroyOnEnd);
        ASSERT_EQ(movie->PlayMovie(path, ""), 1);
        for (int i = 0; i < 5; ++i) movie->Update(1001.0f / 30000.0f);
        if (c.repeat) movie->Update(0.0f);
        EXPECT_EQ(movie->IsPlaying(), c.playing) << c.what;
        EXPECT_EQ(movie->GetSprite() != nullptr, c.picture) << c.what;
        if (c.picture) {
            EXPECT_NEAR(Grey(movie), c.grey, kTolerance) << c.what;
        }
        movie->StopMovie();
        EXPECT_EQ(movie->GetSprite(), nullptr) << c.what << ": a stop frees the picture";
        movie->Destroy();
    }
}

// A repeating movie reads its file's headers again at each rewind: a file rewritten with a
// picture of another size (or with no movie) is refused as a damaged movie, never written
// past its texture; one of the same size plays its new frames.
TEST_F(MovieEntityTest, ARepeatingMovieWhoseFileChangesSizeIsRefusedAtItsRewind) {
    auto flat = [](int w, int h) {
        ClipSpec spec;
        spec.width = w;
        spec.height = h;
        spec.frames = 4;
        spec.colour = [](int, int, int) { return Rgb{200, 200, 200}; };
        return spec;
    };
    struct Case {
        const char* what;
        ClipSpec rewritten;
        bool clip;
        bool plays;
        const char* reason;  // the decoder's, in the row after the file's
    } cases[] = {
        {"same size", flat(70, 50), true, true, nullptr},
        {"taller", flat(70, 300), true, false, "the Theora picture changed from 70x50 to 70x300"},
        {"wider", flat(300, 50), true, false, "the Theora picture changed from 70x50 to 300x50"},
        {"smaller", flat(20, 10), true, false, "the Theora picture changed from 70x50 to 20x10"},
        {"no movie", ClipSpec(), false, false, "no Theora stream in the data"},
    };
    size_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Clip("changing.ogv", Numbered(4));
        PlinthFramework::CMovieEntity* movie = PlinthFramework::CreateMovieEntity();
        movie->SetRepeat(true);
        ASSERT_EQ(movie->PlayMovie(path, ""), 1);
        if (c.clip) {
            ASSERT_TRUE(testing_support::WriteTheoraClip(path, c.rewritten));
        } else {
            testing_support::WriteFile(path, "no movie here");
        }
        for (int i = 0; i < 5; ++i) movie->Update(1001.0f / 30000.0f);
        movie->Update(0.0f);
        if (c.plays) {
            EXPECT_TRUE(movie->IsPlaying());
            ASSERT_NE(movie->GetSprite(), nullptr);
            EXPECT_NEAR(Grey(movie), 200, kTolerance) << "the new frames";
            EXPECT_NEAR(Grey(movie, 69, 49), 200, kTolerance);
        } else {
            ++refused;
            EXPECT_FALSE(movie->IsPlaying());
            EXPECT_EQ(movie->GetSprite(), nullptr) << "the movie is closed";
        }
        EXPECT_EQ(LogCount("Can't find theora stream in file: " + path), refused);
        if (c.reason) {
            EXPECT_EQ(WarningRows(c.reason), 1u);
        }
        movie->Destroy();
    }
}

TEST_F(MovieEntityTest, FilesThatHoldNoMovieFailWithAWarning) {
    std::string text = dir.file("notes.txt");
    std::FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("no movie here", f);
    std::fclose(f);
    PlinthFramework::CMovieEntity* movie = PlinthFramework::CreateMovieEntity();
    EXPECT_EQ(movie->PlayMovie(dir.file("missing.ogv"), ""), 0);
    EXPECT_EQ(LogCount("Can't open movie file: "), 1u);
    // A file's name is text in the log, never its markup.
    EXPECT_EQ(movie->PlayMovie(dir.file("<b>missing</b>.ogv"), ""), 0);
    EXPECT_EQ(LogCount("Can't open movie file: " + dir.file("&lt;b&gt;missing&lt;/b&gt;.ogv")), 1u);
    EXPECT_EQ(LogCount("<b>missing"), 0u);
    EXPECT_EQ(movie->PlayMovie(text, ""), 0);
    EXPECT_EQ(LogCount("Can't find theora stream in file: "), 1u);
    EXPECT_EQ(WarningRows("no Theora stream in the data"), 1u) << "the decoder's reason in a row of its own";
    EXPECT_FALSE(movie->IsPlaying());
    movie->Destroy();
}

// A movie of unknown length plays frame by frame; a rate outside 1 to 240 frames a second,
// a picture beyond a game clip's or beyond the device's textures, is refused.
TEST_F(MovieEntityTest, HostileHeadersLeaveTheLengthUnknownOrRefuseTheMovie) {
    std::string path = UnknownLengthClip();
    PlinthFramework::CMovieEntity* movie = PlinthFramework::CreateMovieEntity();
    ASSERT_EQ(movie->PlayMovie(path, ""), 1);
    EXPECT_EQ(movie->GetDuration(), 0.0f) << "unknown";
    EXPECT_NEAR(Grey(movie), 10, kTolerance);
    movie->Update(1.0f / 30.0f);
    EXPECT_NEAR(Grey(movie), 30, kTolerance) << "one frame for one frame's time";
    EXPECT_TRUE(movie->IsPlaying());
    movie->StopMovie();

    testing_support::CraftedClip fast;
    fast.fpsNum = 0x80000000u;  // about 30 a second, but no int holds it
    fast.fpsDen = 0x04444444u;
    testing_support::CraftedClip huge;
    huge.width = huge.height = 16384;
    huge.emptyFrames = true;
    struct Case {
        const char* what;
        testing_support::CraftedClip clip;
        int deviceSide;  // 0: the device's own
    } cases[] = {
        {"rate above INT_MAX", fast, 0},
        {"16384 x 16384", huge, 0},
        {"32 x 32 on a device of 16", testing_support::CraftedClip(), 16},
    };
    size_t refused = 0;
    for (const Case& c : cases) {
        path = dir.file("refused.ogv");
        ASSERT_TRUE(testing_support::WriteCraftedClip(path, c.clip)) << c.what;
        oak->pD3DDevice->SimulateMaxTextureSize(c.deviceSide);
        const int started = movie->PlayMovie(path, "");
        oak->pD3DDevice->SimulateMaxTextureSize(0);
        // Before anything held, the first case stopped the test, with little memory spent.
        ASSERT_EQ(started, 0) << c.what;
        EXPECT_FALSE(movie->IsPlaying()) << c.what;
        EXPECT_EQ(LogCount("Can't find theora stream in file: " + path), ++refused) << c.what;
    }
    movie->Destroy();
}

TEST_F(MovieEntityTest, TheColourKeyTakesOutOneChannel) {
    PlinthFramework::CMovieEntity* movie = PlinthFramework::CreateMovieEntity();
    // The Y'CbCr word whose plain conversion is closest to a colour.
    auto wordFor = [&](int r, int g, int b) {
        std::uint32_t best = 0;
        int bestError = 1 << 30;
        for (std::uint32_t w = 0; w < (1u << 24); w += 1) {
            std::uint32_t c = movie->ConvertPixel(w);
            int e = std::abs(static_cast<int>((c >> 16) & 0xFF) - r) + std::abs(static_cast<int>((c >> 8) & 0xFF) - g) +
                    std::abs(static_cast<int>(c & 0xFF) - b);
            if (e < bestError) {
                bestError = e;
                best = w;
                if (e == 0) break;
            }
        }
        return best;
    };
    // Not every colour has an exact Y'CbCr word: the expectations follow the plain colour
    // of the word found.
    struct Case {
        int r, g, b;
    } cases[] = {{20, 200, 40}, {20, 250, 0}, {100, 120, 110}};
    for (const Case& c : cases) {
        std::uint32_t word = wordFor(c.r, c.g, c.b);
        movie->SetAlpha(false, 1);
        std::uint32_t plain = movie->ConvertPixel(word);
        int r = (plain >> 16) & 0xFF, g = (plain >> 8) & 0xFF, b = plain & 0xFF;
        int m = (r + b) >> 1, e = g - m;
        movie->SetAlpha(true, 1);
        std::uint32_t keyed = movie->ConvertPixel(word);
        bool keyedOut = g > r && g > b;
        std::uint32_t alpha = !keyedOut ? 255u : e > 200 ? 0u : (e > 50 ? static_cast<std::uint32_t>(255 - (e + 10)) : 255u);
        EXPECT_EQ(keyed >> 24, alpha) << c.g << " e " << e;
        EXPECT_EQ(static_cast<int>((keyed >> 8) & 0xFF), keyedOut ? m : g) << "spill removed";
        EXPECT_EQ(keyed & 0x00FF00FFu, plain & 0x00FF00FFu);
    }
    std::uint32_t word = wordFor(20, 200, 40);
    movie->SetAlpha(true, 7);
    EXPECT_EQ(movie->ConvertPixel(word) >> 24, 255u) << "channel 7 keys on blue";
    movie->Destroy();
}

}  // namespace
