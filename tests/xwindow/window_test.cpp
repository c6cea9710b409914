// A desktop's window is double-buffered: a swap may leave anything in the buffer drawn
// next. The device draws straight into it only where the window system promises that
// swaps keep its pixels; either way a frame is still there after it is presented.
#include "backend/gfx/window_promise.h"
#include "gfx/gfx_fixture.h"

namespace gfxtest {
namespace {

class XWindowTest : public GfxTest {
protected:
    XWindowTest() { zbuffer = false; }
};

// A window of this desktop's kind goes through GLX, whose configs here swap in no
// promised way: the device keeps a back buffer of its own, and frames outlast their
// present.
TEST_F(XWindowTest, AWindowWhoseSwapsPromiseNothingLeavesTheBackBufferToTheDevice) {
    EXPECT_FALSE(backend::gfx::SwapsKeepColour());
    EXPECT_FALSE(Dev().BackBufferIsWindow());
    FramesOutlastTheirPresent();
}

// A swap promises nothing of depth and stencil: a screen with them keeps the device's
// own back buffer, where they stay from frame to frame.
class XWindowWithDepthTest : public XWindowTest {
protected:
    XWindowWithDepthTest() { zbuffer = true; }
};

TEST_F(XWindowWithDepthTest, DepthAndStencilStayFromFrameToFrame) {
    FramesOutlastTheirPresent();
    // A stencil written in one frame still masks the next one's drawing.
    oak->System_SetStateBool(OAK_STENCIL, true);
    Frame([&] {
        oakQuad writer = Quad(0, 0, 8, 8, 0x01000000, 0, BLEND_ALPHABLEND);
        writer.stencilMode = 2;  // write 0
        Draw(writer);
    });
    ASSERT_TRUE(oak->Gfx_BeginScene());
    oakQuad painter = Quad(0, 0, 16, 8, kWhite);
    painter.stencilMode = 0;  // only where the stencil is 1
    Draw(painter);
    oak->Gfx_EndScene();
    EXPECT_EQ(Pixel(2, 2), kBlack);
    EXPECT_EQ(Pixel(12, 2), kWhite);
}

}  // namespace
}  // namespace gfxtest
