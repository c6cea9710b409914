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
#include "Tarrock/Video/VideoEntity.h"
#include "backend/video/video.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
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
        while (OAK_Impl::Instance()) OAK_Impl::Instance()->Release();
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
    static ClipSpec Numbered(int frames) {
        ClipSpec spec;
        spec.frames = frames;
        spec.colour = [](int n, int, int) { return Rgb{20 * n + 10, 20 * n + 10, 20 * n + 10}; };
        return spec;
    }
    std::string Run(const std::string& chunk) {
        CScriptManager* scripts = CScriptManager::Instance();
        scripts->RunString("result = nil\n" + chunk);
        lua_State* L = scripts->GetState();
        lua_getglobal(L, "result");
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : std::string("<") + luaL_typename(L, -1) + ">";
        lua_pop(L, 1);
        return v;
    }
    CVideoEntity* Held(const char* global) {
        lua_State* L = CScriptManager::Instance()->GetState();
        lua_getglobal(L, global);
        CVideoEntity* held = luabind::object_cast<CVideoEntity*>(luabind::object(luabind::from_stack(L, -1)));
        lua_pop(L, 1);
        return held;
    }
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
    // Frames of the game until the clip has ended (the workers are waited for, not a clock).
    void PlayOut(CVideoEntity* video, int frames = 400) {
        for (int i = 0; i < frames && video->IsPlaying(); ++i) {
            if (video->GetClip() && !video->GetClip()->IsDone() && video->GetClip()->ReadyFrames() == 0)
                video->GetClip()->WaitForFrame(1000);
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

}  // namespace
