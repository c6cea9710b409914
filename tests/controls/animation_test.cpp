// The engine's animation over cached textures, colour texts and the script classes
// "spr", "Animation" and "CAnimation".
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <memory>
#include <string>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "gfx/gfx_fixture.h"
#include "platform/log/GameLog.h"
#include "support/end_core.h"
#include "support/image_files.h"
#include "support/script_values.h"

using namespace Tarrock;

namespace {

// The texture cache lives as long as the process and keeps the core it was made with,
// so every test of this suite shares one core.
class AnimationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sCoreDir = new testing_support::TempDir();
        oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        oak->System_SetStateString(OAK_LOGFILE, sCoreDir->file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 64);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 48);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &gfxtest::NoFrame);
        sStarted = oak->System_Initiate();
    }
    static void TearDownTestSuite() {
        testing_support::EndCore();
        delete sCoreDir;
        sCoreDir = nullptr;
    }
    // Each test gets its own log file, so Warnings counts only messages written during that test.
    // The cache is the process-wide texture cache, which is bound to the shared core.
    void SetUp() override {
        ASSERT_TRUE(sStarted) << oak->System_GetErrorMessage();
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CGameLog::Instance()->Open();
        cache = CResourceManager::GetInstance();
    }
    // Writes a w x h PNG of one uniform colour into this test's directory and returns its path,
    // ready to load as a texture file.
    std::string Picture(const std::string& name, int w, int h) {
        testing_support::WriteImage(dir.file(name), testing_support::FileKind::Png, w, h,
                                    [](int, int) { return 0xFF336699u; });
        return dir.file(name);
    }
    // A handle counts as loaded only when it is non-zero and the core reports a positive width for
    // it. After the last reference to a texture goes, the tests below expect this to turn false.
    bool Loaded(HTEXTURE texture) { return texture && oak->Texture_GetWidth(texture, true) > 0; }
    // Searches again from one past each hit, so every occurrence of the phrase counts once. The
    // tests use the count for size warnings.
    int Warnings() {
        std::string log = testing_support::ReadFile(dir.file("Log.html"));
        int n = 0;
        for (size_t at = log.find("permissible size"); at != std::string::npos; at = log.find("permissible size", at + 1))
            ++n;
        return n;
    }
    // Runs a chunk and returns the global "result" as a text.
    std::string Run(const std::string& chunk) { return testing_support::RunForResult(chunk); }

    // Looks up the CAnimation that a script global holds, so the test can inspect it directly and
    // free it.
    CAnimation* Held(const char* global) { return testing_support::ScriptGlobal<CAnimation>(global); }

    static OAK_Impl* oak;
    static testing_support::TempDir* sCoreDir;
    static bool sStarted;
    testing_support::TempDir dir;
    CResourceManager* cache = nullptr;
};

OAK_Impl* AnimationTest::oak = nullptr;
testing_support::TempDir* AnimationTest::sCoreDir = nullptr;
bool AnimationTest::sStarted = false;

// ColorFromString accepts hex texts with "0x", decimal texts and leading spaces, and gives 0 for
// texts that are not numbers. IntToHexString always writes "0x" and eight upper-case digits,
// padding with zeros, so 0xABCDEF becomes "0x00ABCDEF".
TEST(ColorTextTest, HexAndDecimalTextsReadAndWriteBack) {
    struct Case {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"0x80FF0000", 0x80FF0000u}, {"0xff336699", 0xFF336699u}, {"0xFFFFFF", 0x0FFFFFFFu},
        {"255", 0x000000FFu},        {"  4278190080", 0xFF000000u}, {"0", 0u},
        {"0x", 0x0000000Fu},         {"junk", 0u},                  {"", 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorFromString(c.text), c.value) << c.text;
    EXPECT_EQ(IntToHexString(0x80FF0000u), "0x80FF0000");
    EXPECT_EQ(IntToHexString(0), "0x00000000");
    EXPECT_EQ(IntToHexString(0xABCDEFu), "0x00ABCDEF");
}

// One frame covers the whole image and the hot spot is at its centre. A 300 x 200 picture gives
// the rectangle (0, 0, 300, 200) and the hot spot (150, 100).
TEST_F(AnimationTest, FactoriesBuildOneFrameOverTheWholeImage) {
    std::unique_ptr<CAnimation> byName(CreateAnimationByTextureName(Picture("hall.png", 300, 200)));
    float x, y, w, h, hx, hy;
    byName->GetTextureRect(&x, &y, &w, &h);
    byName->GetHotSpot(&hx, &hy);
    EXPECT_EQ((std::vector<float>{x, y, w, h, hx, hy}), (std::vector<float>{0, 0, 300, 200, 150, 100}));
    EXPECT_EQ(byName->GetFrames(), 1);

    // 2048 in both directions logs nothing. 2049 in either the width or the height logs one more
    // warning each time, yet an animation is still returned.
    std::unique_ptr<CAnimation> empty(CreateEmptyAnimation(2048, 2048));
    EXPECT_EQ(Warnings(), 0);
    empty.reset(CreateEmptyAnimation(2049, 16));
    EXPECT_EQ(Warnings(), 1);
    empty.reset(CreateEmptyAnimation(16, 2049));
    EXPECT_EQ(Warnings(), 2);
    ASSERT_TRUE(empty);
    // An empty 40 x 20 animation has its hot spot at half its size, (20, 10), and a texture the
    // core can read back.
    empty.reset(CreateEmptyAnimation(40, 20));
    empty->GetHotSpot(&hx, &hy);
    EXPECT_EQ(hx, 20.0f);
    EXPECT_EQ(hy, 10.0f);
    EXPECT_TRUE(Loaded(empty->GetTexture()));

    // A file that does not load still yields an animation object rather than null, only with no
    // size.
    std::unique_ptr<CAnimation> missing(CreateAnimationByTextureName(dir.file("missing.png")));
    EXPECT_EQ(missing->GetWidth(), 0.0f) << "a texture that does not load makes a 0 x 0 animation";
}

TEST_F(AnimationTest, ACloneSharesTheTextureAndNothingElse) {
    const std::string strip = Picture("strip.png", 64, 8), mask = Picture("mask.png", 16, 16);
    CAnimation* source = new CAnimation(cache->GetTexture(strip), 8, 10.0f, 0, 0, 8, 8);
    source->SetMask(mask);
    source->SetColor(0x80FF0000u);
    const HTEXTURE texture = source->GetTexture(), maskTexture = source->GetMaskTexture();
    ASSERT_TRUE(Loaded(maskTexture));
    // The copy constructor takes the mask along with the texture, so the copy holds a reference to
    // each of them.
    std::unique_ptr<CAnimation> copy(new CAnimation(*source));
    EXPECT_EQ(copy->GetMaskTexture(), maskTexture) << "a copy keeps the mask";

    // CloneAnimation shares only the texture. The clone has one frame over the whole 64-wide
    // strip, no mask, and white vertices (0xFFFFFFFF) in place of the source's colour.
    std::unique_ptr<CAnimation> clone(CloneAnimation(source));
    EXPECT_EQ(clone->GetTexture(), texture);
    EXPECT_EQ(clone->GetFrames(), 1);
    EXPECT_EQ(clone->GetWidth(), 64.0f);
    EXPECT_EQ(clone->GetMaskTexture(), 0u);
    EXPECT_EQ(clone->GetColor(0), 0xFFFFFFFFu);
    // The source, the copy and the clone each hold one reference to the strip's texture: 3 in all.
    EXPECT_EQ(source->GetTextureHandle().GetRefCount(), 3);

    // Deleting the source gives up one reference to each texture. After this the mask is held by
    // the copy alone.
    delete source;
    EXPECT_TRUE(Loaded(texture)) << "the clone and the copy keep it";
    copy.reset();
    EXPECT_FALSE(Loaded(maskTexture)) << "the last reference to the mask went";
    EXPECT_TRUE(Loaded(texture));
    // The clone was the last holder of the strip, so freeing it unloads the texture.
    clone.reset();
    EXPECT_FALSE(Loaded(texture));
}

TEST_F(AnimationTest, MasksComeAndGoWithTheirReferences) {
    const std::string mask = Picture("mask.png", 10, 6);
    std::unique_ptr<CAnimation> anim(CreateEmptyAnimation(16, 16));
    anim->SetMask(mask, 1, 2, 3, 4);
    const HTEXTURE first = anim->GetMaskTexture();
    EXPECT_TRUE(Loaded(first));
    // CreateMask replaces the file mask with a blank 32 x 32 one and releases the old mask.
    // DeleteMask then releases the blank one and leaves the handle at 0.
    anim->CreateMask(0, 0, 32, 32);
    EXPECT_FALSE(Loaded(first)) << "replacing the mask gives up the old one";
    const HTEXTURE blank = anim->GetMaskTexture();
    EXPECT_TRUE(Loaded(blank));
    anim->DeleteMask();
    EXPECT_EQ(anim->GetMaskTexture(), 0u);
    EXPECT_FALSE(Loaded(blank));
}

TEST_F(AnimationTest, ScriptsColourAndMoveAnimations) {
    const std::string picture = Picture("wide.png", 100, 10);
    CScriptManager::Instance()->SetGlobal("picturePath", picture);
    // SetColor parses its text as in ColorTextTest, and GetColorStr writes the result back as
    // eight hex digits. So '255' reads back as "0x000000FF".
    EXPECT_EQ(Run("a = CreateAnimationByTextureName(picturePath)\n"
                  "a:SetColor('0x80FF0000') result = a:GetColorStr()"),
              "0x80FF0000");
    EXPECT_EQ(Run("a:SetColor('255') result = a:GetColorStr()"), "0x000000FF");
    EXPECT_EQ(Run("a:SetColor('0') result = GetSpriteColorStr(a)"), "0x00000000");
    // GetColor returns one vertex's colour as a Lua number, which prints in decimal; hence the
    // comparison with std::to_string.
    EXPECT_EQ(Run("SetSpriteColor(a, '0xFF112233') result = a:GetColor(3)"), std::to_string(0xFF112233u));
    // Index 2 changes only that vertex, so vertex 1 keeps 0xFF112233. %X drops the leading zero of
    // the new value, giving "1020304".
    EXPECT_EQ(Run("a:SetVertexColor('0x01020304', 2)\n"
                  "result = string.format('%X %X', a:GetColor(1), a:GetColor(2))"),
              "FF112233 1020304");
    // Index -1 sets all four vertices, so the first and last agree and the whole-sprite text reads
    // the new value.
    EXPECT_EQ(Run("a:SetVertexColor('0x0A0B0C0D', -1)\n"
                  "result = a:GetColor(0) == a:GetColor(3) and a:GetColorStr()"),
              "0x0A0B0C0D");
    EXPECT_EQ(Run("a:SetSpeed(20) result = a:GetSpeed()"), "20");
    // The rectangle starts at x 5 and is shifted by -10. The clone made afterwards still spans the
    // full 100-wide image.
    EXPECT_EQ(Run("a:SetTextureRect(5, 0, 10, 10) a:ChangeTextureRect(-10, 0)\n"
                  "b = CloneAnimation(a) result = tostring(b:GetWidth())"),
              "100");
    float x, y, w, h;
    CAnimation* a = Held("a");
    a->GetTextureRect(&x, &y, &w, &h);
    EXPECT_EQ(x, 95.0f) << "5 - 10 wraps to 95 of a 100-wide image";
    // The hot spot of a 100 x 10 image is its centre (50, 5), and there is one frame.
    EXPECT_EQ(Run("result = a:GetHotX() .. ',' .. a:GetHotY() .. ',' .. a:GetFrames()"), "50,5,1");
    // With no mask set, the second value GetMaskOffset returns is 0.
    EXPECT_EQ(Run("result = select(2, a:GetMaskOffset())"), "0");
    // Over a texture that did not load there is no image to wrap into: the rectangle stays.
    Run("m = CreateAnimationByTextureName('missing.png') m:SetTextureRect(1, 2, 3, 4) m:ChangeTextureRect(5, 5)");
    CAnimation* m = Held("m");
    m->GetTextureRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{1, 2, 3, 4}));
    delete m;
    // Animations made for scripts belong to whoever frees them, here the test.
    delete Held("b");
    delete a;
    // Clears the globals so later scripts cannot reach the animations freed above.
    Run("a = nil b = nil m = nil");
}

TEST_F(AnimationTest, ScriptNumbersAreCheckedBeforeTheyReachTheSprite) {
    const std::string picture = Picture("p.png", 8, 8);
    CScriptManager::Instance()->SetGlobal("picturePath", picture);
    Run("a = CreateAnimationByTextureName(picturePath) a:SetColor('0xFF00FF00')");
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"a:GetColor(4)", "vertex index must be 0..3"},
        {"a:GetColor(-1)", "vertex index must be 0..3"},
        {"a:SetVertexColor('0xFFFFFFFF', 4)", "vertex index must be -1 or 0..3"},
        {"a:SetVertexColor('0xFFFFFFFF', -2)", "vertex index must be -1 or 0..3"},
        {"a:SetTexture(123456)", "no such texture"},
    };
    // Each bad call runs inside pcall. The outcome must begin with "false " and carry the expected
    // message.
    for (const Case& c : cases) {
        std::string outcome =
            Run(std::string("local ok, err = pcall(function() ") + c.call + " end) result = tostring(ok) .. ' ' .. tostring(err)");
        EXPECT_EQ(outcome.compare(0, 6, "false "), 0) << c.call << ": " << outcome;
        EXPECT_NE(outcome.find(c.message), std::string::npos) << c.call << ": " << outcome;
    }
    EXPECT_EQ(Run("result = a:GetColorStr()"), "0xFF00FF00") << "nothing changed";

    // A texture the core knows, and none at all, are taken.
    const HTEXTURE other = oak->Texture_Create(16, 16);
    CScriptManager::Instance()->SetGlobal("otherTexture", static_cast<unsigned>(other));
    EXPECT_EQ(Run("a:SetTexture(otherTexture) result = tostring(a:GetTexture() == otherTexture)"), "true");
    EXPECT_EQ(Run("a:SetTexture(0) result = a:GetTexture()"), "0");
    delete Held("a");
    Run("a = nil");
}

TEST_F(AnimationTest, AScriptKeepingAFreedAnimationGetsAnError) {
    std::unique_ptr<CAnimation> anim(CreateEmptyAnimation(8, 8));
    CScriptManager::Instance()->SetGlobal("anim", anim.get());
    EXPECT_EQ(Run("anim:SetColor('0x11223344') result = anim:GetColorStr()"), "0x11223344");
    // Frees the animation while the script global still refers to it. Every later use through the
    // script must then fail with the destroyed-object message.
    anim.reset();
    struct Case {
        const char* call;
    } cases[] = {{"anim:GetColorStr()"}, {"anim:GetWidth()"}, {"anim:DeleteMask()"}, {"GetSpriteColorStr(anim)"},
                 {"CloneAnimation(anim)"}};
    for (const Case& c : cases) {
        std::string outcome = Run(std::string("local ok, err = pcall(function() return ") + c.call +
                                  " end) result = tostring(ok) .. ' ' .. tostring(err)");
        EXPECT_EQ(outcome.compare(0, 6, "false "), 0) << c.call << ": " << outcome;
        EXPECT_NE(outcome.find("attempt to use a destroyed spr (CAnimation)"), std::string::npos)
            << c.call << ": " << outcome;
    }
    Run("anim = nil");
}

}  // namespace
