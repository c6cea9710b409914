/*
 * Implements the set operations on rectangles, point rotation, mouse access through the engine's
 * core, and composition of 2D affine transforms. Each Rotate, Scale or Translate is applied after
 * the transform already held.
 */
#include "Tarrock/GUI/Geometry.h"

#include <algorithm>
#include <cmath>

#include "framework/Engine/Engine.h"

namespace Tarrock {

const SRect SRect::Zero;

// (0,0,10,10) with (5,5,10,10) gives (0,0,15,15). A rectangle at the origin with no size counts as
// nothing.
SRect SRect::Union(const SRect& r1, const SRect& r2) {
    if (r1.IsZero()) return r2;
    if (r2.IsZero()) return r1;
    float left = std::min(r1.x, r2.x), top = std::min(r1.y, r2.y);
    float right = std::max(r1.GetRight(), r2.GetRight()), bottom = std::max(r1.GetBottom(), r2.GetBottom());
    return SRect(left, top, right - left, bottom - top);
}

SRect SRect::Intersection(const SRect& r1, const SRect& r2) {
    if (r1.IsZero()) return r2;
    if (r2.IsZero()) return r1;
    SRect r;
    r.x = std::max(r1.x, r2.x);
    r.y = std::max(r1.y, r2.y);
    r.width = std::min(r1.GetRight(), r2.GetRight()) - r.x;
    r.height = std::min(r1.GetBottom(), r2.GetBottom()) - r.y;
    // Disjoint rectangles give a negative size and return Zero; (0,0,10,10) with (5,5,10,10) gives
    // (5,5,5,5). Rectangles that only touch give a size of 0 at a nonzero corner, which Intersects
    // reports as a hit.
    if (r.width < 0.0f || r.height < 0.0f) return Zero;
    return r;
}

void SPoint::RotateAround(const SPoint& centre, float angle) {
    float dx = x - centre.x, dy = y - centre.y;
    // The angle is in radians: (1,0) turned by pi/2 around the origin lands on (0,1).
    float cs = std::cos(angle), sn = std::sin(angle);
    x = cs * dx - sn * dy + centre.x;
    y = sn * dx + cs * dy + centre.y;
}

void SPoint::GetMousePos() {
    x = y = 0.0f;
    if (PlinthFramework::CEngine* engine = GetEngine())
        if (engine->mOak) engine->mOak->Input_GetMousePos(&x, &y);
}

void SPoint::SetMousePos(float x, float y) {
    if (PlinthFramework::CEngine* engine = GetEngine())
        if (engine->mOak) engine->mOak->Input_SetMousePos(x, y);
}

void SMatrix2D::Multiply(const SMatrix2D& m) {
    // Built in a copy, since every output field reads fields of this that earlier writes would
    // change.
    SMatrix2D r;
    r.a = a * m.a + b * m.c;
    r.b = a * m.b + b * m.d;
    r.c = c * m.a + d * m.c;
    r.d = c * m.b + d * m.d;
    r.tx = tx * m.a + ty * m.c + m.tx;
    r.ty = tx * m.b + ty * m.d + m.ty;
    *this = r;
}

void SMatrix2D::Rotate(float angle) {
    float cs = std::cos(angle), sn = std::sin(angle);
    Multiply(SMatrix2D(cs, sn, -sn, cs, 0.0f, 0.0f));
}

void SMatrix2D::Scale(float sx, float sy) { Multiply(SMatrix2D(sx, 0.0f, 0.0f, sy, 0.0f, 0.0f)); }

void SMatrix2D::Translate(float x, float y) { Multiply(SMatrix2D(1.0f, 0.0f, 0.0f, 1.0f, x, y)); }

void SMatrix2D::TransformQuad(oakQuad& quad) const {
    for (oakVertex& v : quad.v) {
        SPoint p = TransformPoint(SPoint(v.x, v.y));
        v.x = p.x;
        v.y = p.y;
    }
}

}  // namespace Tarrock
