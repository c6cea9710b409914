// The script API's texture functions on a core with a device: pre-caching by
// extension, folders pre-cached whole, and animations whose PNG is a DDS file.
#include <filesystem>
#include <luabind/luabind.hpp>

#include "Tarrock/Resources/ResourceManager.h"
#include "game_fixture.h"
#include "gfx/gfx_fixture.h"
#include "support/image_files.h"
#include "support/scoped_game_log.h"
#include "support/scoped_scripts.h"

using testing_support::FileKind;
using testing_support::WriteFile;
using testing_support::WriteImage;

namespace {

// An uncompressed 32-bit DDS file of one colour.
std::string Dds(int w, int h) {
    // A 128-byte header, then w*h*4 bytes all 0x7F; Dds(8, 4) is 128 + 128 = 256 bytes.
    std::string out(128, '\0');
    // Writes v over four bytes from at, lowest byte first, e.g. 124 at 4 gives bytes 124, 0, 0, 0.
    auto put = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out.replace(0, 4, "DDS ");
    put(4, 124);
    put(8, 0x100F);
    // Height goes before width in the header, which the 8 by 4 checks later confirm.
    put(12, static_cast<std::uint32_t>(h));
    put(16, static_cast<std::uint32_t>(w));
    put(20, static_cast<std::uint32_t>(w * 4));
    put(76, 32);
    put(80, 0x41);
    put(88, 32);
    put(92, 0x00FF0000u);
    put(96, 0x0000FF00u);
    put(100, 0x000000FFu);
    put(104, 0xFF000000u);
    put(108, 0x1000);
    out.append(static_cast<size_t>(w) * h * 4, '\x7F');
    return out;
}

// Each test gets a device from the graphics fixture, a log file in dir and a fresh manager; setup
// stops when the base setup failed fatally.
class ScriptTexturesTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        gfxtest::GfxTest::SetUp();
        if (HasFatalFailure()) return;
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        Tarrock::CScriptManager::Instance()->RunString("function RegisterConsoleCommands() end");
        gm.reset(new CGameManager());
    }
    void TearDown() override {
        // anim may hold a deleted animation; it is dropped and collected before the manager goes.
        Run("anim = nil");
        lua_gc(Tarrock::CScriptManager::Instance()->GetState(), LUA_GCCOLLECT, 0);
        gm.reset();
        gfxtest::GfxTest::TearDown();
    }
    static void Run(const std::string& code) { Tarrock::CScriptManager::Instance()->RunString(code); }
    static std::string Eval(const std::string& expression) {
        Run("__r = tostring(" + expression + ")");
        // No fallback here: a non-string __r makes object_cast throw.
        return luabind::object_cast<std::string>(luabind::globals(Tarrock::CScriptManager::Instance()->GetState())["__r"]);
    }
    testing_support::ScopedGameLog logBack;
    testing_support::ConsoleBack consoleBack;
    std::unique_ptr<CGameManager> gm;
};

TEST_F(ScriptTexturesTest, PreCachingGoesByTheExtensionInAnyCase) {
    const auto pixel = [](int, int) { return 0xFF808080u; };
    // An upper-case .JPG is pre-cached, so the extension is matched regardless of case.
    WriteImage(dir.file("ROOM.JPG"), FileKind::Jpeg, 4, 4, pixel);
    WriteImage(dir.file("hall.bmp"), FileKind::Bmp, 4, 4, pixel);
    Run("dir = '" + dir.path() + "'");
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"PreCacheTexture(dir .. 'ROOM.JPG')", "true"},
        {"PreCacheTexture(dir .. 'hall.bmp')", "false"},  // not a kind that is pre-cached
        {"PreCacheTexture(dir .. 'missing.png')", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.call), c.result) << c.call;

    // The only image sits one folder down, so a rise in texture memory shows the call walks into
    // sub folders and keeps what it loads.
    std::filesystem::create_directories(dir.file("pics/deeper"));
    WriteImage(dir.file("pics/deeper/a.png"), FileKind::Png, 16, 16, pixel);
    Tarrock::CResourceManager* cache = Tarrock::CResourceManager::GetInstance();
    const int before = cache->GetTextureMemory();
    Run("PreCacheDirectory(dir .. 'pics')");
    EXPECT_GT(cache->GetTextureMemory(), before) << "kept in the cache after the call";
}

TEST_F(ScriptTexturesTest, CreateAnimationTakesTheDdsOfAMissingPng) {
    WriteFile(dir.file("a.dds"), Dds(8, 4));
    // Only a.dds exists; asking for a.png loads it, and the 8 by 4 size read back comes from the
    // DDS header.
    Run("anim = CreateAnimation('" + dir.file("a.png") + "', 0, 0, 8, 4, 1, 1)");
    const std::string texture = Eval("anim:GetTexture()");
    // "0" is the texture handle when nothing loaded.
    ASSERT_NE(texture, "0");
    const HTEXTURE t = static_cast<HTEXTURE>(std::stoul(texture));
    EXPECT_EQ(oak->Texture_GetWidth(t, true), 8);
    EXPECT_EQ(oak->Texture_GetHeight(t, true), 4);
    Run("DeleteAnimation(anim) DeleteAnimation(nil)");
    // anim is deleted while the global still holds it, so a later method call raises a "destroyed"
    // error.
    Run("ok, e = pcall(function() return anim:GetFrame() end) e = tostring(e)");
    EXPECT_NE(Eval("e").find("destroyed"), std::string::npos);
}

}  // namespace
