// Small value types the scene code shares: a rectangle by corner and size, a point,
// and a 2x3 affine transform on row vectors.
#pragma once

#include "platform/oak/oak.h"

namespace Tarrock {

struct SRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    SRect() = default;
    SRect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    // The empty value of the set operations; never written.
    static const SRect Zero;

    float GetLeft() const { return x; }
    float GetTop() const { return y; }
    float GetRight() const { return x + width; }
    float GetBottom() const { return y + height; }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    float GetCenterX() const { return x + width * 0.5f; }
    float GetCenterY() const { return y + height * 0.5f; }

    // Edges included.
    bool Contains(float px, float py) const { return x <= px && px <= x + width && y <= py && py <= y + height; }

    void SetZero() { x = y = width = height = 0.0f; }
    bool IsZero() const { return x == 0.0f && y == 0.0f && width == 0.0f && height == 0.0f; }
    bool IsNotZero() const { return !IsZero(); }

    // A zero rectangle stands for "nothing": the other one is the answer.
    static SRect Union(const SRect& r1, const SRect& r2);
    static SRect Intersection(const SRect& r1, const SRect& r2);
    static bool Intersects(const SRect& r1, const SRect& r2) { return Intersection(r1, r2).IsNotZero(); }
};

struct SPoint {
    float x = 0.0f, y = 0.0f;

    SPoint() = default;
    SPoint(float x_, float y_) : x(x_), y(y_) {}

    bool operator==(const SPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const SPoint& o) const { return !(*this == o); }
    bool IsZero() const { return x == 0.0f && y == 0.0f; }

    void RotateAround(const SPoint& centre, float angle);

    // The core's mouse position, in logical pixels.
    void GetMousePos();
    static void SetMousePos(float x, float y);
};

// Row vectors: (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
struct SMatrix2D {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    SMatrix2D() = default;
    SMatrix2D(float a_, float b_, float c_, float d_, float tx_, float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    void Identity() { *this = SMatrix2D(); }
    // This transform followed by m.
    void Multiply(const SMatrix2D& m);
    void Rotate(float angle);
    void Scale(float sx, float sy);
    void Translate(float x, float y);

    SPoint TransformPoint(const SPoint& p) const { return SPoint(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty); }
    void TransformQuad(oakQuad& quad) const;
};

}  // namespace Tarrock
