// The engine's own cursor: the sprite named by the engine, drawn last at the mouse
// position of the frame, only where it stands in for a hidden system cursor.
#include <gtest/gtest.h>

#include "backend/gfx/device.h"
#include "framework/Engine/Engine.h"
#include "platform/oak/oak_impl.h"
#include "support/engine_setup.h"
#include "support/image_files.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// hideMouse sets the core's hide-mouse state, mouseOver its mouse-over flag, and drawCursor the
// engine's own switch. spriteName is the name the script gives the sprite, and drawn says whether
// one draw call and the image's colour are expected.
struct Case {
    const char* what;
    bool hideMouse, mouseOver, drawCursor;
    const char* spriteName;
    bool drawn;
};

class EngineCursor : public ::testing::TestWithParam<Case> {};

// Every case but the first breaks exactly one of four conditions: the system cursor hidden, the
// mouse over the window, mDrawCursor set, and a sprite named "Cursor".
TEST_P(EngineCursor, IsDrawnOnlyWhenItReplacesTheSystemCursor) {
    const Case& c = GetParam();
    TempDir dir;
    testing_support::WriteImage(dir.file("cursor.png"), testing_support::FileKind::Png, 4, 4,
                                [](int, int) { return 0xFFFF0000u; });
    PlinthFramework::CEngine engine;
    ASSERT_TRUE(testing_support::StartEngineWithScript(
        engine, dir.path(),
        "Texture curtex { filename = \"" + dir.file("cursor.png") + "\" resgroup = 1 }\n" + "Sprite " +
            c.spriteName + " { texture = curtex rect = 0,0,4,4 }\n"));
    auto* oak = static_cast<OAK_Impl*>(engine.mOak);
    oak->System_SetStateBool(OAK_HIDEMOUSE, c.hideMouse);
    oak->bMouseOver = c.mouseOver;
    engine.mDrawCursor = c.drawCursor;
    engine.mMouseX = 20;
    engine.mMouseY = 10;

    // Resetting the counters makes drawCalls count only this RenderFunc.
    oak->pD3DDevice->ResetStats();
    engine.RenderFunc();
    EXPECT_EQ(oak->pD3DDevice->Stats().drawCalls, c.drawn ? 1u : 0u) << c.what;
    // A headless surface keeps what was drawn after the present.
    std::uint32_t at = 0, beside = 0;
    // The 4 by 4 sprite is drawn from the mouse position (20, 10), so (21, 11) lies on it and (30,
    // 11) beyond it. Undrawn pixels read as the cleared background.
    oak->pD3DDevice->ReadPixels(21, 11, 1, 1, &at);
    oak->pD3DDevice->ReadPixels(30, 11, 1, 1, &beside);
    EXPECT_EQ(at, c.drawn ? 0xFFFF0000u : 0xFF000000u) << c.what;
    EXPECT_EQ(beside, 0xFF000000u) << c.what;
}

// Test names use the index because the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Conditions, EngineCursor,
    ::testing::Values(Case{"all conditions met", true, true, true, "Cursor", true},
                      Case{"system cursor shown", false, true, true, "Cursor", false},
                      Case{"mouse outside the window", true, false, true, "Cursor", false},
                      Case{"the game draws its own", true, true, false, "Cursor", false},
                      Case{"no sprite of that name", true, true, true, "Pointer", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

}  // namespace
