// 2D vector, and the fast inverse square root it normalises with.
#pragma once

// Approximates 1 / sqrt(x) with one Newton step (a little below the true value).
float InvSqrt(float x);

// atan2(a, b) as a float.
float oakAtan2(float a, float b);

class oakVector {
public:
    float x, y;

    oakVector(float _x, float _y) : x(_x), y(_y) {}
    oakVector() : x(0), y(0) {}

    oakVector operator+(const oakVector& v) const { return oakVector(x + v.x, y + v.y); }
    oakVector& operator+=(const oakVector& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    oakVector operator*(float s) const { return oakVector(x * s, y * s); }
    oakVector& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }

    float Dot(const oakVector& v) const { return x * v.x + y * v.y; }
    oakVector& Normalize();
    // Without v the vector's own angle; with v the signed angle from this vector to v.
    float Angle(const oakVector* v = nullptr) const;
    oakVector& Rotate(float a);
};
