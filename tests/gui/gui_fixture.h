// Controls in a real window, driven through a core whose input the test sets frame by
// frame. Drawing goes to the real core's device and is read back as pixels; mouse,
// buttons, keys and typed characters come from the input core the engine reads.
//
// The texture and font cache lives as long as the process and keeps the core it was
// made with, so one core serves every test of the program.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/gfx/device.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/image_files.h"
#include "support/input_core.h"
#include "support/scoped_game_log.h"
#include "support/scoped_scripts.h"
#include "support/temp_dir.h"

namespace guitest {

inline bool NoFrame() { return true; }

constexpr int kScreenW = 320;
constexpr int kScreenH = 160;
constexpr int kLeft = 1;
constexpr int kRight = 2;

using testing_support::InputCore;

// A BMFont text font with every printable ASCII character (and a few more): a solid
// 8x12 block one pixel right of and two below the pen, advancing 10 pixels; lines are
// 16 high. A run of lit pixels is one glyph.
inline std::string WriteFixedFont(const std::string& folder) {
    testing_support::WriteImage(folder + "glyphs.png", testing_support::FileKind::Png, 16, 16,
                                [](int x, int y) { return x < 8 && y < 12 ? 0xFFFFFFFFu : 0u; });
    std::string text =
        "info face=\"Fixed\" size=12 outline=0\n"
        "common lineHeight=16 base=12 scaleW=16 scaleH=16 pages=1 packed=0\n"
        "page id=0 file=\"glyphs.png\"\n";
    auto glyph = [](unsigned id, int w, int h) {
        return "char id=" + std::to_string(id) + " x=0 y=0 width=" + std::to_string(w) + " height=" +
               std::to_string(h) + " xoffset=1 yoffset=2 xadvance=10 page=0 chnl=15\n";
    };
    text += glyph(' ', 0, 0);
    for (unsigned c = 33; c < 127; ++c) text += glyph(c, 8, 12);
    for (unsigned c : {0xE4u, 0x436u, 0x44Fu}) text += glyph(c, 8, 12);
    testing_support::WriteFile(folder + "fixed.fnt", text);
    return folder + "fixed.fnt";
}

class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (sCore) return;
        sFolder.reset(new testing_support::TempDir());
        OAK_Impl* oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        oak->System_SetStateString(OAK_LOGFILE, sFolder->file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, kScreenW);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, kScreenH);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
        sStarted = oak->System_Initiate();
        if (sStarted) oak->System_SetStateBool(OAK_TEXTUREFILTER, false);
        sCore = oak;
        sFont = WriteFixedFont(sFolder->path());
    }

    void SetUp() override {
        ASSERT_TRUE(sStarted) << sCore->System_GetErrorMessage();
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        CGameLog::Instance()->Open();
        engine.reset(new PlinthFramework::CEngine());
        // The engine took a reference of the shared core; the test's frames read the input core.
        realCore = engine->mOak;
        engine->mOak = &input;
        engine->mEntityManager = new EntityManager();
        cache = Tarrock::CResourceManager::GetInstance();
    }

    void TearDown() override {
        CScriptManager()->RunString("held = nil");
        // The shared core stays up for the next test: the engine neither shuts it down nor releases it.
        delete engine->mEntityManager;
        engine->mEntityManager = nullptr;
        engine->mOak = nullptr;
        engine.reset();
        if (realCore) realCore->Release();
    }

    static Tarrock::CScriptManager* CScriptManager() { return Tarrock::CScriptManager::Instance(); }

    // One frame of input: the engine caches the mouse and updates every entity.
    void Frame() {
        engine->FrameFunc();
        input.EndFrame();
    }
    void MouseAt(float x, float y) {
        input.mouseX = x;
        input.mouseY = y;
    }
    // A click: down in one frame, up in the next.
    void Click(float x, float y) {
        MouseAt(x, y);
        input.Press(kLeft);
        Frame();
        input.Release(kLeft);
        Frame();
    }
    void Type(int c) {
        input.typed = c;
        Frame();
    }

    // Draws one frame with `draw` on a black screen.
    void Draw(const std::function<void()>& draw) {
        ASSERT_TRUE(sCore->Gfx_BeginScene());
        sCore->Gfx_Clear(0xFF000000u);
        draw();
        sCore->Gfx_EndScene();
    }
    // Draws the entity manager's render list as the engine does.
    void DrawScene() {
        Draw([&] { engine->mEntityManager->Render(); });
    }
    std::vector<std::uint32_t> Read(int x, int y, int w, int h) {
        std::vector<std::uint32_t> px(static_cast<size_t>(w) * h);
        EXPECT_TRUE(sCore->pD3DDevice->ReadPixels(x, y, w, h, px.data()));
        return px;
    }
    std::uint32_t Pixel(int x, int y) { return Read(x, y, 1, 1)[0]; }
    // How many pixels of the screen have exactly this colour.
    int Count(std::uint32_t color) {
        int n = 0;
        for (std::uint32_t p : Read(0, 0, kScreenW, kScreenH)) n += p == color;
        return n;
    }

    // A solid picture file in the test's folder; returns its path.
    std::string Picture(const std::string& name, int w, int h, std::uint32_t color) {
        testing_support::WriteImage(dir.file(name), testing_support::FileKind::Png, w, h,
                                    [color](int, int) { return color; });
        return dir.file(name);
    }

    std::string Global(const char* name) {
        lua_State* L = CScriptManager()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }

    static OAK_Impl* sCore;
    // Removed at exit, when the core that logs there is no longer used.
    static std::unique_ptr<testing_support::TempDir> sFolder;
    static bool sStarted;
    static std::string sFont;

    testing_support::TempDir dir;
    testing_support::ScopedGameLog logBack;
    testing_support::ConsoleBack consoleBack;
    InputCore input;
    OAK* realCore = nullptr;
    std::unique_ptr<PlinthFramework::CEngine> engine;
    Tarrock::CResourceManager* cache = nullptr;
};

inline OAK_Impl* GuiTest::sCore = nullptr;
inline std::unique_ptr<testing_support::TempDir> GuiTest::sFolder;
inline bool GuiTest::sStarted = false;
inline std::string GuiTest::sFont;

}  // namespace guitest
