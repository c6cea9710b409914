// The letterbox geometry, the projections built from it, and where logical
// positions land on the device.
#include <gtest/gtest.h>

#include "platform/oak/oak_impl.h"
#include "support/end_core.h"

namespace {

struct GeometryCase {
    const char* name;
    bool windowed;
    int wideW, wideH, minVisibleW;
    float scale;
    int mx, my, cx;
    // The whole-screen clip: its viewport, and the logical rectangle it shows.
    int vx, vy, vw, vh;
    int clipX, clipW;
    // Device position of the logical corners (0, 0) and (1024, 768).
    float x0, y0, x1, y1;
};

const GeometryCase kCases[] = {
    {"window", true, 1920, 1080, 1024, 1.0f, 0, 0, 0, 0, 0, 1024, 768, 0, 1024, 0, 0, 1024, 768},
    {"wide 16:9", false, 1920, 1080, 1024, 1.40625f, 240, 0, 0, 240, 0, 1440, 1080, 0, 1024, 240, 0, 1680, 1080},
    {"wide 5:4", false, 1280, 1024, 1024, 1.25f, 0, 32, 0, 0, 32, 1280, 960, 0, 1024, 0, 32, 1280, 992},
    {"wide, narrower visible width", false, 1920, 1080, 960, 1.40625f, 240, 0, 45, 285, 0, 1350, 1080, 32, 960,
     240, 0, 1680, 1080},
};

class ProjectionTest : public ::testing::Test {
protected:
    void SetUp() override { oak = static_cast<OAK_Impl*>(oakCreate(OAK_VERSION)); }
    void TearDown() override {
        testing_support::EndCore();
    }
    // Device position of a logical point through the projection onto a viewport.
    // Pixel centres lie on whole numbers there, so a logical pixel edge lands half a
    // pixel before one; the result is that edge.
    void ToDevice(float x, float y, int vx, int vy, int vw, int vh, float* dx, float* dy) {
        const backend::gfx::Matrix& m = oak->matProj;
        float nx = x * m.m[0][0] + y * m.m[1][0] + 0.5f * m.m[2][0] + m.m[3][0];
        float ny = x * m.m[0][1] + y * m.m[1][1] + 0.5f * m.m[2][1] + m.m[3][1];
        *dx = vx + (nx + 1) / 2 * vw + 0.5f;
        *dy = vy + (1 - ny) / 2 * vh + 0.5f;
    }
    OAK_Impl* oak = nullptr;
};

TEST_F(ProjectionTest, LetterboxGeometryAndClipping) {
    for (const GeometryCase& c : kCases) {
        oak->nScreenWidth = 1024;
        oak->nScreenHeight = 768;
        oak->bWindowed = c.windowed;
        oak->bWidescreen = true;
        oak->nWideWidth = c.wideW;
        oak->nWideHeight = c.wideH;
        oak->nMinVisibleWidth = c.minVisibleW;
        oak->nMinVisibleHeight = 768;
        oakScreenGeometry g = oak->_GfxGeometry();
        EXPECT_FLOAT_EQ(g.scale, c.scale) << c.name;
        EXPECT_EQ(g.marginX, c.mx) << c.name;
        EXPECT_EQ(g.marginY, c.my) << c.name;
        EXPECT_EQ(g.offsetY, -c.my) << c.name;
        EXPECT_EQ(g.cropX, c.cx) << c.name;
        EXPECT_EQ(g.cropY, 0) << c.name;

        oakClipping clip = oak->_GfxClipping(0, 0, 0, 0);
        EXPECT_EQ(clip.vx, c.vx) << c.name;
        EXPECT_EQ(clip.vy, c.vy) << c.name;
        EXPECT_EQ(clip.vw, c.vw) << c.name;
        EXPECT_EQ(clip.vh, c.vh) << c.name;
        EXPECT_EQ(clip.pw, c.vw) << c.name;
        oak->_SetProjectionMatrix(static_cast<float>(clip.px), static_cast<float>(clip.py),
                                  static_cast<float>(clip.pw), static_cast<float>(clip.ph),
                                  static_cast<float>(clip.offsetX), static_cast<float>(clip.offsetY), clip.scale,
                                  -clip.scale);
        float dx, dy;
        ToDevice(0, 0, clip.vx, clip.vy, clip.vw, clip.vh, &dx, &dy);
        EXPECT_NEAR(dx, c.x0, 1e-3) << c.name;
        EXPECT_NEAR(dy, c.y0, 1e-3) << c.name;
        ToDevice(1024, 768, clip.vx, clip.vy, clip.vw, clip.vh, &dx, &dy);
        EXPECT_NEAR(dx, c.x1, 1e-3) << c.name;
        EXPECT_NEAR(dy, c.y1, 1e-3) << c.name;
        // The visible logical area starts where the viewport does.
        ToDevice(static_cast<float>(c.clipX), 0, clip.vx, clip.vy, clip.vw, clip.vh, &dx, &dy);
        EXPECT_NEAR(dx, c.vx, 0.5) << c.name;
        ToDevice(static_cast<float>(c.clipX + c.clipW), 0, clip.vx, clip.vy, clip.vw, clip.vh, &dx, &dy);
        EXPECT_NEAR(dx, c.vx + c.vw, 0.5) << c.name;
    }
}

// In a window the screen projection alone maps logical pixels onto device pixels.
TEST_F(ProjectionTest, ScreenProjectionInAWindow) {
    oak->nScreenWidth = 640;
    oak->nScreenHeight = 480;
    oak->bWindowed = true;
    oak->_GfxScreenProjection();
    float dx, dy;
    ToDevice(0, 0, 0, 0, 640, 480, &dx, &dy);
    EXPECT_NEAR(dx, 0, 1e-3);
    EXPECT_NEAR(dy, 0, 1e-3);
    ToDevice(640, 480, 0, 0, 640, 480, &dx, &dy);
    EXPECT_NEAR(dx, 640, 1e-3);
    EXPECT_NEAR(dy, 480, 1e-3);
}

}  // namespace
