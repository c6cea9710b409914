// Axis-aligned rectangle that can grow around points.
#pragma once

#include "platform/helpers/oakVector.h"

class oakRect {
public:
    float x1, y1, x2, y2;

    oakRect(float _x1, float _y1, float _x2, float _y2) : x1(_x1), y1(_y1), x2(_x2), y2(_y2), bClean(false) {}
    // A clean rectangle: it holds no point yet.
    oakRect() : x1(0), y1(0), x2(0), y2(0), bClean(true) {}

    void Clear() { bClean = true; }
    bool IsClean() const { return bClean; }
    void Set(float _x1, float _y1, float _x2, float _y2) {
        x1 = _x1;
        y1 = _y1;
        x2 = _x2;
        y2 = _y2;
        bClean = false;
    }

    void Encapsulate(float x, float y);
    // Left and top edges are inside, right and bottom edges outside.
    bool TestPoint(float x, float y) const;
    // Rectangles that only touch do not intersect.
    bool Intersect(const oakRect* r) const;

    float Left() const { return x1 < x2 ? x1 : x2; }
    float Right() const { return x1 < x2 ? x2 : x1; }
    float Top() const { return y1 < y2 ? y1 : y2; }
    float Bottom() const { return y1 < y2 ? y2 : y1; }
    oakVector TopLeft() const { return oakVector(Left(), Top()); }
    oakVector TopRight() const { return oakVector(Right(), Top()); }
    oakVector BottomLeft() const { return oakVector(Left(), Bottom()); }
    oakVector BottomRight() const { return oakVector(Right(), Bottom()); }

private:
    bool bClean;
};
