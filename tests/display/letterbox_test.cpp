// The letterbox of wide full screen, and switching between a window, full screen and
// wide full screen with the device restored in each mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "backend/gfx/device.h"
#include "platform/oak/oak_impl.h"
#include "support/end_core.h"
#include "support/fake_display.h"
#include "support/temp_dir.h"

namespace {

using testing_support::FakeDisplay;

// Colours are 32-bit ARGB, with alpha in the top byte.
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kRed = 0xFFFF0000u;

// The frame function handed to the core; it draws nothing and returns true.
bool NoFrame() { return true; }

// ---- geometry from the states alone ----

struct GeometryCase {
    // One geometry row: the wide device size and the narrowest logical width that must stay
    // visible, then the expected scale, side margin, vertical offset and crops.
    int wideW, wideH, minVisibleW;
    float scale;
    int marginX, offsetY, cropX, cropY;
};

class LetterboxGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(LetterboxGeometry, ScalesAndCentresTheLogicalScreen) {
    const GeometryCase& c = GetParam();
    // Only the state fields are set and no device is made, so _GfxGeometry works from these fields
    // alone.
    OAK_Impl core;
    core.nScreenWidth = 1024;
    core.nScreenHeight = 768;
    core.nWideWidth = c.wideW;
    core.nWideHeight = c.wideH;
    core.nMinVisibleWidth = c.minVisibleW;
    core.nMinVisibleHeight = 768;
    core.bWindowed = false;
    core.bWidescreen = true;
    oakScreenGeometry g = core._GfxGeometry();
    EXPECT_FLOAT_EQ(g.scale, c.scale);
    EXPECT_EQ(g.marginX, c.marginX);
    EXPECT_EQ(g.offsetY, c.offsetY);
    // In every row the vertical margin is the offset negated: for 1280x1024 the offset is -32 and
    // the margin 32.
    EXPECT_EQ(g.marginY, -c.offsetY);
    EXPECT_EQ(g.cropX, c.cropX);
    EXPECT_EQ(g.cropY, c.cropY);
    // The device is the wide size itself in every row.
    EXPECT_EQ(g.deviceWidth, c.wideW);
    EXPECT_EQ(g.deviceHeight, c.wideH);

    // Outside wide full screen nothing of it applies.
    for (auto mode : {std::make_pair(true, true), std::make_pair(false, false)}) {
        core.bWindowed = mode.first;
        core.bWidescreen = mode.second;
        oakScreenGeometry plain = core._GfxGeometry();
        EXPECT_FLOAT_EQ(plain.scale, 1.0f);
        EXPECT_EQ(plain.marginX + plain.offsetY + plain.cropX + plain.cropY, 0);
        EXPECT_EQ(plain.deviceWidth, 1024);
    }
}

// The rows fit a scale that is the smaller of wide width / 1024 and wide height / 768. For
// 1920x1080 that is 1.40625 rather than 1.875, so the logical width becomes 1440 and each margin
// is (1920 - 1440) / 2 = 240. For 1280x1024 the width ratio 1.25 wins, the height becomes 960 and
// the offset is -32. For 1280x800 the margin of 106.67 is cut to 106. With 960 visible, 32 logical
// columns per side give a crop of 32 * 1.40625 = 45.
INSTANTIATE_TEST_SUITE_P(
    CommonWideModes, LetterboxGeometry,
    ::testing::Values(GeometryCase{1920, 1080, 1024, 1.40625f, 240, 0, 0, 0},
                      GeometryCase{1280, 1024, 1024, 1.25f, 0, -32, 0, 0},
                      GeometryCase{1280, 720, 1024, 0.9375f, 160, 0, 0, 0},
                      GeometryCase{1366, 768, 1024, 1.0f, 171, 0, 0, 0},
                      GeometryCase{1280, 800, 1024, 800.0f / 768.0f, 106, 0, 0, 0},
                      GeometryCase{1440, 900, 1024, 900.0f / 768.0f, 120, 0, 0, 0},
                      GeometryCase{2560, 1440, 1024, 1.875f, 320, 0, 0, 0},
                      GeometryCase{1920, 1080, 960, 1.40625f, 240, 0, 45, 0}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) {
        // Names such as 1920x1080_min1024 give each row its own readable test name.
        return std::to_string(info.param.wideW) + "x" + std::to_string(info.param.wideH) + "_min" +
               std::to_string(info.param.minVisibleW);
    });

TEST(LetterboxClip, TheWholeScreenClipHidesTheCropAndAnEdgeClipStaysFinite) {
    OAK_Impl core;
    core.nScreenWidth = 1024;
    core.nScreenHeight = 768;
    core.nWideWidth = 1920;
    core.nWideHeight = 1080;
    // With 960 of the 1024 logical columns required, 32 may be cropped on each side.
    core.nMinVisibleWidth = 960;
    core.nMinVisibleHeight = 768;
    core.bWindowed = false;
    core.bWidescreen = true;
    // A clip of all zeros is taken as the whole screen.
    oakClipping whole = core._GfxClipping(0, 0, 0, 0);
    // Logical x from 32 for a width of 960: device 240 + 45 for 1350 pixels.
    EXPECT_EQ(whole.vx, 285);
    EXPECT_EQ(whole.vw, 1350);
    EXPECT_EQ(whole.vy, 0);
    // Vertically nothing is cropped, so the clip spans the full 1080 rows.
    EXPECT_EQ(whole.vh, 1080);

    // A clip at the visible edge leaves nothing to see; its projection window keeps a
    // size to divide by instead of becoming 0.
    for (auto r : {std::vector<int>{1024, 0, 10, 10}, {0, 768, 10, 10}, {992, 0, 32, 768}}) {
        // (1024, 0) and (0, 768) start just past the right and bottom edges, and (992, 0, 32, 768)
        // lies wholly in the right crop, since only logical columns 32 to 991 are shown.
        oakClipping c = core._GfxClipping(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(c.vw * c.vh, 0) << r[0] << "," << r[1];
        EXPECT_GE(c.pw, 1);
        EXPECT_GE(c.ph, 1);
        // The clip's values feed the projection, with the y scale negated.
        core._SetProjectionMatrix(static_cast<float>(c.px), static_cast<float>(c.py), static_cast<float>(c.pw),
                                  static_cast<float>(c.ph), static_cast<float>(c.offsetX),
                                  static_cast<float>(c.offsetY), c.scale, -c.scale);
        // Every entry of the resulting matrix must be finite.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(core.matProj.m[i][j]));
    }
}

// ---- a real device in each mode ----

class DisplayModeTest : public ::testing::Test {
protected:
    // Makes a fake display with a 1920x1080 desktop and the given modes, creates the core, and
    // sets every state it needs before System_Initiate. Sound is off, and the log goes into the
    // temp folder so cases can search it.
    void Start(bool windowed, bool widescreen, std::vector<std::pair<int, int>> modes, int wideW = 1920,
               int wideH = 1080) {
        display.reset(new FakeDisplay(FakeDisplay::Make(modes, 1920, 1080)));
        // The cast gives the cases access to internal fields such as pD3DDevice and
        // fReturnToFullscreen.
        oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION));
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, windowed);
        oak->System_SetStateBool(OAK_WIDESCREEN, widescreen);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 1024);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 768);
        oak->System_SetStateInt(OAK_WIDEWIDTH, wideW);
        oak->System_SetStateInt(OAK_WIDEHEIGHT, wideH);
        oak->System_SetStateFunc(OAK_FRAMEFUNC, &NoFrame);
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
    }
    // The core is ended first, while the fake display it started on still exists; only then is the
    // display dropped.
    void TearDown() override {
        testing_support::EndCore();
        display.reset();
    }

    // The logical screen filled red, drawn with whatever projection the scene began with.
    void FillLogicalScreen(bool clearFirst) {
        ASSERT_TRUE(oak->Gfx_BeginScene());
        if (clearFirst) oak->Gfx_Clear(kBlack);
        oakQuad q;
        q.Reset();
        q.blend = BLEND_DEFAULT;
        // The quad's corners are the logical screen's corners at depth 0.5, all red, so the red
        // rectangle on the device shows where the logical screen lands.
        const float xs[4] = {0, 1024, 1024, 0}, ys[4] = {0, 0, 768, 768};
        for (int i = 0; i < 4; ++i) q.v[i] = oakVertex{xs[i], ys[i], 0.5f, kRed, 0, 0, 0, 0};
        oak->Gfx_RenderQuad(&q);
        oak->Gfx_EndScene();
    }
    // Reads one device pixel; a failed read fails the case and gives 0.
    std::uint32_t Pixel(int x, int y) {
        std::uint32_t px = 0;
        EXPECT_TRUE(oak->pD3DDevice->ReadPixels(x, y, 1, 1, &px));
        return px;
    }
    // A black clear in a scene of its own, so the next fill starts a fresh scene with the starting
    // projection.
    void ClearDevice() {
        ASSERT_TRUE(oak->Gfx_BeginScene());
        oak->Gfx_Clear(kBlack);
        oak->Gfx_EndScene();
    }
    std::string Log() { return testing_support::ReadFile(dir.file("app.log")); }

    testing_support::TempDir dir;
    std::unique_ptr<FakeDisplay> display;
    OAK_Impl* oak = nullptr;
};

TEST_F(DisplayModeTest, WideFullScreenDrawsTheLogicalScreenBetweenBlackBars) {
    Start(false, true, {{1920, 1080}});
    // The back buffer takes the wide mode's width, not the logical 1024.
    ASSERT_EQ(oak->pD3DDevice->Params().backBufferWidth, 1920);
    EXPECT_FALSE(oak->pD3DDevice->Params().windowed);
    // With the projection the scene begins with, before any clip: logical (0, 0) lands
    // on device (240, 0) and logical (1024, 768) on (1680, 1080).
    ClearDevice();
    // Nothing is cleared in this scene, so the bars keep the black from ClearDevice.
    FillLogicalScreen(false);
    // With 1440 scaled columns and 240 on each side, column 239 ends the left bar and 1680 starts
    // the right one.
    EXPECT_EQ(Pixel(239, 0), kBlack);
    EXPECT_EQ(Pixel(240, 0), kRed);
    EXPECT_EQ(Pixel(1679, 1079), kRed);
    EXPECT_EQ(Pixel(1680, 1079), kBlack);
    // And the same after the frame's clear, which clears the bars too.
    FillLogicalScreen(true);
    // Columns 0 and 1919 lie in the bars; 240 and 1679 are the logical screen's first and last
    // columns.
    EXPECT_EQ(Pixel(0, 500), kBlack);
    EXPECT_EQ(Pixel(240, 500), kRed);
    EXPECT_EQ(Pixel(1679, 500), kRed);
    EXPECT_EQ(Pixel(1919, 500), kBlack);
}

TEST_F(DisplayModeTest, BarsAboveAndBelowOnAFiveByFourMode) {
    // 1280 / 1024 = 1.25 scales the logical height to 960, leaving (1024 - 960) / 2 = 32 rows
    // above and below, so rows 0 to 31 and 992 to 1023 stay black.
    Start(false, true, {{1280, 1024}}, 1280, 1024);
    FillLogicalScreen(true);
    EXPECT_EQ(Pixel(640, 31), kBlack);
    EXPECT_EQ(Pixel(640, 32), kRed);
    EXPECT_EQ(Pixel(0, 991), kRed);
    EXPECT_EQ(Pixel(640, 992), kBlack);
}

TEST_F(DisplayModeTest, WithoutAnyFullScreenModeTheDeviceStartsInAWindow) {
    // The only mode is 800x600, so neither the 1024x768 nor the 1920x1080 full screen can be set.
    Start(false, false, {{800, 600}});
    EXPECT_TRUE(oak->System_GetStateBool(OAK_WINDOWED));
    EXPECT_TRUE(oak->pD3DDevice->Params().windowed);
    // The log lines are matched exactly as written.
    EXPECT_NE(Log().find("Can't find appropriate full screen video mode"), std::string::npos);
    EXPECT_NE(Log().find("----WARNING: failure SetPresentParametrs( ppValue "), std::string::npos);
    EXPECT_NE(Log().find(", width 1024, height 768, Windowed 0 )"), std::string::npos);
    // Only the windowed mode counts as available.
    EXPECT_FALSE(oak->System_IsModeAvailable(false, false));
    EXPECT_FALSE(oak->System_IsModeAvailable(false, true));
    EXPECT_TRUE(oak->System_IsModeAvailable(true, false));
}

TEST_F(DisplayModeTest, AMissingRequestedVariantGivesTheOtherFullScreen) {
    // Only the wide mode exists, so asking for plain full screen yields wide full screen.
    Start(false, false, {{1920, 1080}});
    EXPECT_FALSE(oak->System_GetStateBool(OAK_WINDOWED));
    EXPECT_TRUE(oak->System_GetStateBool(OAK_WIDESCREEN)) << "no 1024x768 mode: wide instead";
    EXPECT_EQ(oak->pD3DDevice->Params().backBufferWidth, 1920);
}

// Plain static functions and counters, since the core is handed function pointers with no object;
// the case sets them before use.
struct Switches {
    static int modeSwitched;
    static bool allow;
    static bool CanSwitch() { return allow; }
    static bool Switched() {
        ++modeSwitched;
        // Returns false; the case only checks how often it is called.
        return false;
    }
};
int Switches::modeSwitched = 0;
bool Switches::allow = true;

TEST_F(DisplayModeTest, ToggleSwitchesBetweenWindowAndFullScreenUnlessRefused) {
    Start(true, false, {{1024, 768}, {1920, 1080}});
    Switches::modeSwitched = 0;
    Switches::allow = false;
    oak->System_SetStateFunc(OAK_CANSWITCHMODEFUNC, &Switches::CanSwitch);
    oak->System_SetStateFunc(OAK_MODESWITCHEDFUNC, &Switches::Switched);
    // A pending return to full screen, which the refused toggle must reset to -1.
    oak->fReturnToFullscreen = 5.0f;
    // Refused by CanSwitch: no switch, no callback, and the window stays.
    EXPECT_FALSE(oak->System_ToggleFullscreen());
    EXPECT_EQ(Switches::modeSwitched, 0);
    EXPECT_TRUE(oak->System_GetStateBool(OAK_WINDOWED));
    EXPECT_EQ(oak->fReturnToFullscreen, -1.0f);

    Switches::allow = true;
    EXPECT_TRUE(oak->System_ToggleFullscreen());
    EXPECT_EQ(Switches::modeSwitched, 1);
    EXPECT_FALSE(oak->System_GetStateBool(OAK_WINDOWED));
    EXPECT_FALSE(oak->pD3DDevice->Params().windowed);
    // The plain full screen uses the 1024x768 mode, so the logical screen fills the device from
    // pixel 0.
    EXPECT_EQ(oak->pD3DDevice->Params().backBufferWidth, 1024);
    FillLogicalScreen(true);
    EXPECT_EQ(Pixel(0, 0), kRed);

    // Wide on: the device is restored at the wide size with the letterbox.
    oak->System_SetStateBool(OAK_WIDESCREEN, true);
    // Setting the wide flag while in full screen restores the device at the wide size at once.
    EXPECT_EQ(oak->pD3DDevice->Params().backBufferWidth, 1920);
    FillLogicalScreen(true);
    EXPECT_EQ(Pixel(239, 0), kBlack);
    EXPECT_EQ(Pixel(240, 0), kRed);

    // Toggling from wide full screen gives the 1024 window, not the wide size.
    EXPECT_TRUE(oak->System_ToggleFullscreen());
    EXPECT_TRUE(oak->pD3DDevice->Params().windowed);
    EXPECT_EQ(oak->pD3DDevice->Params().backBufferWidth, 1024);
    EXPECT_EQ(Switches::modeSwitched, 2);
}

TEST_F(DisplayModeTest, WidescreenInAWindowWaitsForFullScreen) {
    Start(true, false, {{1024, 768}, {1920, 1080}});
    // In a window the wide flag is stored, but the device keeps the window's size.
    oak->System_SetStateBool(OAK_WIDESCREEN, true);
    EXPECT_TRUE(oak->System_GetStateBool(OAK_WIDESCREEN));
    EXPECT_EQ(oak->pD3DDevice->Params().backBufferWidth, 1024) << "nothing changes on screen";
    FillLogicalScreen(true);
    EXPECT_EQ(Pixel(0, 0), kRed);
    // Leaving the window now brings the wide size.
    oak->System_SetStateBool(OAK_WINDOWED, false);
    EXPECT_EQ(oak->pD3DDevice->Params().backBufferWidth, 1920);
}

TEST_F(DisplayModeTest, AFailedResetKeepsThePreviousModeAndMarksTheNewOneUnavailable) {
    Start(true, false, {{1024, 768}});
    // Only the Reset made by this one switch fails.
    oak->pD3DDevice->SimulateResetFailure(true);
    oak->System_SetStateBool(OAK_WINDOWED, false);
    oak->pD3DDevice->SimulateResetFailure(false);
    EXPECT_TRUE(oak->System_GetStateBool(OAK_WINDOWED)) << "the setter went back";
    EXPECT_FALSE(oak->System_IsModeAvailable(false, false));
    EXPECT_NE(Log().find("----WARNING: failure _GfxRestore - pD3DDevice->Reset - Width 1024, Height 768, Windowed 0"),
              std::string::npos);
    // Back in the window, drawing works; asking for the failed mode again changes nothing.
    ASSERT_TRUE(oak->Gfx_BeginScene());
    oak->Gfx_EndScene();
    // The mode marked unavailable is not tried again.
    oak->System_SetStateBool(OAK_WINDOWED, false);
    EXPECT_TRUE(oak->System_GetStateBool(OAK_WINDOWED));
}

TEST_F(DisplayModeTest, NoSwitchWhileASceneIsOpen) {
    Start(true, false, {{1024, 768}});
    ASSERT_TRUE(oak->Gfx_BeginScene());
    // With the scene open, the request to go full screen has no effect.
    oak->System_SetStateBool(OAK_WINDOWED, false);
    EXPECT_TRUE(oak->System_GetStateBool(OAK_WINDOWED));
    oak->Gfx_EndScene();
}

}  // namespace
