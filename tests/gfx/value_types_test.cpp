// Vectors, rectangles, colours, the inverse square root and the debug drawings.
#include <cmath>

#include "gfx_fixture.h"
#include "platform/helpers/oakColorRGB.h"
#include "platform/helpers/oakDebugDraw.h"
#include "platform/helpers/oakRect.h"
#include "platform/helpers/oakVector.h"

namespace gfxtest {
namespace {

// Checks the small value types by value: the inverse square root and vector normalising, vector
// arithmetic and angles, rectangle growth, point tests and overlap, colour packing and arithmetic,
// and the quad helpers. Only the debug-draw test uses the GfxTest fixture; it renders frames and
// reads the drawings back as pixels.
TEST(ValueTypes, InvSqrtIsTheFastApproximation) {
    // The expected value is about 0.0008 below the exact 0.5, and the next line demands
    // inequality, so an exact 1/sqrt would fail here.
    EXPECT_NEAR(InvSqrt(4.0f), 0.4992f, 0.0001f);
    EXPECT_NE(InvSqrt(4.0f), 0.5f);
    // (3, 4) has length 5, so normalising gives (0.6, 0.8); the 0.002 tolerance covers the
    // approximate inverse square root.
    oakVector v(3, 4);
    v.Normalize();
    EXPECT_NEAR(v.x, 0.6f, 0.002f);
    EXPECT_NEAR(v.y, 0.8f, 0.002f);
}

TEST(ValueTypes, VectorArithmeticAndAngles) {
    oakVector a(1, 2), b(3, -1);
    oakVector c = a + b;
    EXPECT_FLOAT_EQ(c.x, 4);
    EXPECT_FLOAT_EQ(c.y, 1);
    // c is (4, 1) here and (8, 2) afterwards; c * 0.5f returns a new vector with y 1 and leaves c
    // at y 2.
    c *= 2;
    EXPECT_FLOAT_EQ((c * 0.5f).y, 1);
    EXPECT_FLOAT_EQ(c.y, 2);
    a += b;
    EXPECT_FLOAT_EQ(a.x, 4);
    // (1, 2)·(3, -1) = 3 - 2 = 1.
    EXPECT_FLOAT_EQ(oakVector(1, 2).Dot(b), 1);
    oakVector x(1, 0), up(0, 1), down(0, -1);
    // With an argument, Angle is signed: +pi/2 toward up and -pi/2 toward down, both measured from
    // x.
    EXPECT_FLOAT_EQ(x.Angle(&up), static_cast<float>(M_PI / 2));
    EXPECT_FLOAT_EQ(x.Angle(&down), static_cast<float>(-M_PI / 2));
    // Without an argument, Angle is the vector's own direction from the x axis.
    EXPECT_FLOAT_EQ(up.Angle(), static_cast<float>(M_PI / 2));
    oakVector r = oakVector(1, 0).Rotate(static_cast<float>(M_PI / 2));
    // cos(pi/2) in float is not exactly zero, hence the tolerance.
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    EXPECT_FLOAT_EQ(oakAtan2(1, 1), static_cast<float>(M_PI / 4));
}

TEST(ValueTypes, RectanglePointsAndIntersections) {
    oakRect r;
    EXPECT_TRUE(r.IsClean());
    // The default rectangle is clean, so the first point makes a zero-size rectangle at (5, 7)
    // instead of growing from the origin.
    r.Encapsulate(5, 7);
    EXPECT_FALSE(r.IsClean());
    EXPECT_FLOAT_EQ(r.x1, 5);
    EXPECT_FLOAT_EQ(r.y1, 7);
    EXPECT_FLOAT_EQ(r.x2, 5);
    EXPECT_FLOAT_EQ(r.y2, 7);
    // Only x1 and y2 move; y1 stays 7 and x2 stays 5.
    r.Encapsulate(1, 10);
    EXPECT_FLOAT_EQ(r.x1, 1);
    EXPECT_FLOAT_EQ(r.y2, 10);

    oakRect box(0, 0, 10, 10);
    // Left and top edges count as inside, right and bottom edges do not, as the next two checks
    // show.
    EXPECT_TRUE(box.TestPoint(0, 0));
    EXPECT_FALSE(box.TestPoint(10, 5));
    EXPECT_FALSE(box.TestPoint(5, 10));
    oakRect right(10, 0, 20, 10), overlap(9, 9, 12, 12);
    // right touches box only along x = 10, which is outside box, so the two do not intersect;
    // overlap shares the 9..10 corner.
    EXPECT_FALSE(box.Intersect(&right));
    EXPECT_TRUE(box.Intersect(&overlap));

    // The corners come in reverse order; the edge accessors take the min and max of each pair, so
    // (10, 8, 2, 4) gives 2, 10, 4, 8.
    oakRect flipped(10, 8, 2, 4);
    EXPECT_FLOAT_EQ(flipped.Left(), 2);
    EXPECT_FLOAT_EQ(flipped.Right(), 10);
    EXPECT_FLOAT_EQ(flipped.Top(), 4);
    EXPECT_FLOAT_EQ(flipped.Bottom(), 8);
    EXPECT_FLOAT_EQ(flipped.BottomRight().x, 10);
    EXPECT_FLOAT_EQ(flipped.TopLeft().y, 4);
}

TEST(ValueTypes, ColourPacking) {
    // The bytes are A, R, G, B: 1 becomes 0xFF, 0.5 becomes 0x7F after truncating 127.5, and 0
    // stays 0.
    EXPECT_EQ(oakColorRGB(1, 0.5f, 0, 1).GetHWColor(), 0xFFFF7F00u);
    // No clamping: 1.5 spills into the neighbouring byte.
    EXPECT_EQ(oakColorRGB(0, 0, 1.5f, 0).GetHWColor(), 382u);
    // After the += below, c is (0.2, 0.3, 0.4, 0.5); doubling it gives r 0.4 and a 1.0.
    oakColorRGB c(0.1f, 0.2f, 0.3f, 0.4f);
    c += oakColorRGB(0.1f, 0.1f, 0.1f, 0.1f);
    oakColorRGB d = c * 2;
    EXPECT_FLOAT_EQ(d.r, 0.4f);
    EXPECT_FLOAT_EQ(d.a, 1.0f);
    EXPECT_FLOAT_EQ(oakColorRGB().g, 0);
}

using DebugDrawTest = GfxTest;

TEST_F(DebugDrawTest, RectangleOutlineAndCross) {
    Frame([] { RenderDebugRect(oakDebugRectangle{4, 4, 8, 8}); }, kWhite);
    // 0x0F blue added to the colour, alpha 0xAA over white.
    std::uint32_t a = 0xAA;
    // rg is what is left of white's red and green after blending at alpha 0xAA: 255 × (1 −
    // 170/255).
    std::uint32_t rg = Unorm(1.0 - a / 255.0);
    std::uint32_t b = Unorm(15.0 / 255 * a / 255 + (1.0 - a / 255.0));
    EXPECT_EQ(Pixel(5, 5), Argb(0xFF, rg, rg, b));
    // (3, 3) is one pixel outside the rectangle, which starts at 4.
    EXPECT_EQ(Pixel(3, 3), kWhite);

    // The half-pixel origin puts the one-pixel lines on columns 2 and 12 and rows 2 and 8; the
    // inside stays black.
    Frame([] { RenderDebugOutline(oakDebugRectangle{2.5f, 2.5f, 10, 6}, kGreen); });
    EXPECT_EQ(Pixel(6, 2), kGreen);
    EXPECT_EQ(Pixel(6, 8), kGreen);
    EXPECT_EQ(Pixel(2, 5), kGreen);
    EXPECT_EQ(Pixel(12, 5), kGreen);
    EXPECT_EQ(Pixel(6, 5), kBlack);

    Frame([] { RenderDebugCross(20.5f, 20.5f, kRed); });
    // Both checked pixels lie 5 pixels off the centre along its diagonals, while (20, 15) straight
    // above the centre stays black.
    EXPECT_EQ(Pixel(15, 15), kRed);
    EXPECT_EQ(Pixel(25, 15), kRed);
    EXPECT_EQ(Pixel(20, 15), kBlack);

    // A frame through a transform that moves by (30, 10).
    Frame([] { RenderDebugFrame(oakAffine2D{1, 0, 0, 1, 30, 10}, oakRect(0.5f, 0.5f, 8.5f, 4.5f), kBlue); });
    // The translation maps the rectangle to 30.5..38.5 by 10.5..14.5: (34, 10) is on the top edge,
    // (30, 12) is on the left edge, and (34, 12) is inside.
    EXPECT_EQ(Pixel(34, 10), kBlue);
    EXPECT_EQ(Pixel(30, 12), kBlue);
    EXPECT_EQ(Pixel(34, 12), kBlack);
}

TEST(ValueTypes, QuadHelpers) {
    oakQuad q;
    q.Reset();
    // With {1, 2, 3, 4} as x, y, width, height, v[1].x is 1 + 3 and v[2].y is 2 + 4, and v[3] is
    // back at x 1.
    QuadFromRect(oakDebugRectangle{1, 2, 3, 4}, &q);
    SetQuadColor(0x12345678u, &q);
    EXPECT_FLOAT_EQ(q.v[1].x, 4);
    EXPECT_FLOAT_EQ(q.v[2].y, 6);
    EXPECT_FLOAT_EQ(q.v[3].x, 1);
    EXPECT_EQ(q.v[3].col, 0x12345678u);
}

}  // namespace
}  // namespace gfxtest
