// Clip rectangles, read back from the pixels they let through.
#include <gtest/gtest.h>

#include "Tarrock/Render/RenderClipper.h"
#include "gfx/gfx_fixture.h"
#include "platform/helpers/oakSprite.h"

using Tarrock::CRenderClipper;
using namespace gfxtest;

namespace {

class ClipperTest : public GfxTest {
protected:
    // Fills the whole screen in one colour through the clipper, as an owner draws.
    void Fill(CRenderClipper& clipper, std::uint32_t color) {
        oakSprite sprite(0, 0, 0, kW, kH);
        sprite.SetColor(color);
        clipper.Apply();
        sprite.Render(0, 0);
        clipper.Restore();
    }
    // The bounding box of the pixels of one colour, as x, y, w, h; all zero for none.
    std::vector<int> Box(std::uint32_t color) {
        std::vector<std::uint32_t> px = Read(0, 0, kW, kH);
        int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (px[y * kW + x] == color) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        if (x1 < 0) return {0, 0, 0, 0};
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
};

TEST_F(ClipperTest, TheRectangleLimitsWhatTheOwnerDraws) {
    CRenderClipper clipper;
    EXPECT_TRUE(clipper.GetClippingRect().IsClean());
    EXPECT_FALSE(clipper.IsClippingEnabled());
    // Width and height come from x2 - x1 and y2 - y1 in floats: (10, 20, 20, 10), not 21 x 11.
    clipper.SetClippingRect(10.7f, 20.2f, 20.5f, 10.5f);
    EXPECT_TRUE(clipper.IsClippingEnabled());
    Frame([&] { Fill(clipper, kWhite); });
    EXPECT_EQ(Box(kWhite), (std::vector<int>{10, 20, 20, 10}));
}

TEST_F(ClipperTest, TwoClippedEntitiesEachSeeOnlyTheirOwnRectangle) {
    CRenderClipper red, green, none;
    red.SetClippingRect(0, 0, 8, 8);
    green.SetClippingRect(30, 30, 4, 6);
    Frame([&] {
        Fill(red, kRed);
        Fill(green, kGreen);
    });
    EXPECT_EQ(Box(kRed), (std::vector<int>{0, 0, 8, 8}));
    EXPECT_EQ(Box(kGreen), (std::vector<int>{30, 30, 4, 6}));
    // After the owners' restores the whole screen is drawable again.
    Frame([&] { Fill(none, kBlue); });
    EXPECT_EQ(Box(kBlue), (std::vector<int>{0, 0, kW, kH}));
}

TEST_F(ClipperTest, ResetAndAssignSwitchWithoutLosingTheRectangle) {
    CRenderClipper clipper, copy;
    clipper.SetClippingRect(4, 4, 10, 10);
    clipper.SetVisibleRect(50, 60);
    clipper.ResetClippingRect();
    // Off: Apply and Restore leave the core's clipping as it was.
    Frame([&] {
        oak->Gfx_SetClipping(0, 0, 5, 5);
        Fill(clipper, kWhite);
        oak->Gfx_SetClipping();
    });
    EXPECT_EQ(Box(kWhite), (std::vector<int>{0, 0, 5, 5}));

    copy.AssignClippingRect(&clipper);
    EXPECT_FALSE(copy.IsClippingEnabled()) << "the kept rectangle comes with enabled false";
    EXPECT_FLOAT_EQ(copy.GetClippingRect().x2, 14.0f);
    EXPECT_FLOAT_EQ(copy.GetVisibleWidth(), -1.0f) << "the visible size is not copied";
    clipper.SetClippingRect(1, 2, 3, 4);
    copy.AssignClippingRect(&clipper);
    copy.AssignClippingRect(nullptr);
    EXPECT_TRUE(copy.IsClippingEnabled());
    Frame([&] { Fill(copy, kWhite); });
    EXPECT_EQ(Box(kWhite), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
