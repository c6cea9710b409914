// 2D vector.
#pragma once

class oakVector {
public:
    float x, y;

    oakVector(float _x, float _y) : x(_x), y(_y) {}
    oakVector() : x(0), y(0) {}
};
