/*
 * Grows a rectangle around points and tests points and rectangles against it.
 */
#include "platform/helpers/oakRect.h"

#include <cmath>

void oakRect::Encapsulate(float x, float y) {
    if (bClean) {
        x1 = x2 = x;
        y1 = y2 = y;
        bClean = false;
        return;
    }
    if (x < x1) x1 = x;
    if (x > x2) x2 = x;
    if (y < y1) y1 = y;
    if (y > y2) y2 = y;
}

bool oakRect::TestPoint(float x, float y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }

// Compares doubled centre distances with summed sizes on each axis, so it assumes x1 <= x2 and y1
// <= y2.
bool oakRect::Intersect(const oakRect* r) const {
    return std::fabs(x1 + x2 - r->x1 - r->x2) < (x2 - x1) + (r->x2 - r->x1) &&
           std::fabs(y1 + y2 - r->y1 - r->y2) < (y2 - y1) + (r->y2 - r->y1);
}
