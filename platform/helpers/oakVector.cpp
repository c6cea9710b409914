/*
 * Vector math for oakVector: an approximate inverse square root worked on the float's bits,
 * normalising through it, angles from atan2, and rotation by an angle in radians.
 */
#include "platform/helpers/oakVector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

float InvSqrt(float x) {
    std::int32_t i;
    std::memcpy(&i, &x, sizeof(i));
    i = 0x5f3759df - (i >> 1);
    float y;
    std::memcpy(&y, &i, sizeof(y));
    return y * (1.5f - 0.4999f * x * y * y);
}

float oakAtan2(float a, float b) { return std::atan2(a, b); }

oakVector& oakVector::Normalize() {
    float r = InvSqrt(x * x + y * y);
    x *= r;
    y *= r;
    return *this;
}

float oakVector::Angle(const oakVector* v) const {
    if (!v) return std::atan2(y, x);
    // Cross product over dot product gives the signed angle; for example, this (1,0) and v (0,1)
    // give atan2(1, 0) = +pi/2.
    return std::atan2(x * v->y - y * v->x, y * v->y + x * v->x);
}

oakVector& oakVector::Rotate(float a) {
    float c = std::cos(a), s = std::sin(a);
    // The new x waits in nx because computing the new y still needs the old x.
    float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
    return *this;
}
