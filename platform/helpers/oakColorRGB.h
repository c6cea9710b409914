// Floating-point colour, components nominally 0..1.
#pragma once

#include <cstdint>

class oakColorRGB {
public:
    float r, g, b, a;

    oakColorRGB(float _r, float _g, float _b, float _a) : r(_r), g(_g), b(_b), a(_a) {}
    oakColorRGB() : r(0), g(0), b(0), a(0) {}

    oakColorRGB& operator+=(const oakColorRGB& c) {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    oakColorRGB operator*(float s) const { return oakColorRGB(r * s, g * s, b * s, a * s); }

    // Packs the colour into an ARGB word. Components are not clamped: one above 1
    // spills into the neighbouring byte.
    std::uint32_t GetHWColor() const;
};
