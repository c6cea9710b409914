// Rectangles, points and 2x3 transforms of the scene code.
#include <gtest/gtest.h>

#include <cmath>

#include "Tarrock/GUI/Geometry.h"

using Tarrock::SMatrix2D;
using Tarrock::SPoint;
using Tarrock::SRect;

namespace {

// Compares all four fields with float tolerance and tags each failure with what.
void ExpectRect(const SRect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
}

// Contains is inclusive on every edge. (10, 10, 20, 20) holds 10 and 30 on each axis, but not
// 30.01 or 9.99.
TEST(GeometryTest, ContainsIncludesEveryEdge) {
    SRect r(10, 10, 20, 20);
    EXPECT_TRUE(r.Contains(10, 10));
    EXPECT_TRUE(r.Contains(30, 30));
    EXPECT_FALSE(r.Contains(30.01f, 30));
    EXPECT_FALSE(r.Contains(10, 9.99f));
    EXPECT_TRUE(SRect::Zero.Contains(0, 0)) << "the zero rectangle holds its one point";
    EXPECT_FLOAT_EQ(r.GetCenterX(), 20);
    EXPECT_FLOAT_EQ(r.GetBottom(), 30);
}

TEST(GeometryTest, UnionAndIntersectionTreatTheZeroRectangleAsNothing) {
    const SRect a(0, 0, 10, 10), far(20, 20, 5, 5), overlap(5, -5, 10, 10);
    ExpectRect(SRect::Intersection(a, SRect::Zero), 0, 0, 10, 10, "with zero: the other one");
    ExpectRect(SRect::Intersection(SRect::Zero, far), 20, 20, 5, 5, "zero first");
    EXPECT_TRUE(SRect::Intersection(a, far).IsZero());
    EXPECT_FALSE(SRect::Intersects(a, far));
    ExpectRect(SRect::Intersection(a, overlap), 5, 0, 5, 5, "overlap");
    EXPECT_TRUE(SRect::Intersects(a, overlap));
    ExpectRect(SRect::Union(a, far), 0, 0, 25, 25, "union");
    ExpectRect(SRect::Union(SRect::Zero, far), 20, 20, 5, 5, "union with zero");
}

TEST(GeometryTest, TransformsComposeLeftToRight) {
    const float kPi = 3.14159265f;
    SMatrix2D rot;
    rot.Rotate(kPi / 2);
    SPoint p = rot.TransformPoint(SPoint(1, 0));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    // Operations apply to the point in call order. Translating then scaling takes (1, 0) to (6, 0)
    // and then to (12, 0). Scaling then translating takes it to (2, 0) and then to (7, 0).
    SMatrix2D ts;
    ts.Translate(5, 0);
    ts.Scale(2, 2);
    EXPECT_EQ(ts.TransformPoint(SPoint(1, 0)), SPoint(12, 0));
    SMatrix2D st;
    st.Scale(2, 2);
    st.Translate(5, 0);
    EXPECT_EQ(st.TransformPoint(SPoint(1, 0)), SPoint(7, 0));

    // Screen to local: translate, rotate back, scale down.
    SMatrix2D toLocal;
    // (100, 60) becomes (0, 10) after the translation, (10, 0) after rotating by -pi/2, and (5, 0)
    // after halving.
    toLocal.Translate(-100, -50);
    toLocal.Rotate(-kPi / 2);
    toLocal.Scale(0.5f, 0.5f);
    SPoint local = toLocal.TransformPoint(SPoint(100, 60));
    EXPECT_NEAR(local.x, 5.0f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);

    oakQuad quad;
    quad.Reset();
    quad.v[2].x = 1;
    quad.v[2].tx = 0.75f;
    // The transform moves vertex 2 from x 1 to 12 and vertex 0 from x 0 to 10, leaving the tx
    // values as they were.
    ts.TransformQuad(quad);
    EXPECT_FLOAT_EQ(quad.v[2].x, 12);
    EXPECT_FLOAT_EQ(quad.v[0].x, 10);
    EXPECT_FLOAT_EQ(quad.v[2].tx, 0.75f) << "texture coordinates stay";

    SPoint q(2, 1);
    // A half turn about (1, 1) takes (2, 1) to (0, 1).
    q.RotateAround(SPoint(1, 1), kPi);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
}

}  // namespace
