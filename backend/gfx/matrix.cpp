/*
 * Builds 4x4 matrices for the row-vector convention, where a point is multiplied as p * M.
 * Translation therefore sits in row 3, and a product of two matrices applies the left one first.
 */
#include "backend/gfx/matrix.h"

#include <cmath>
#include <cstring>

namespace backend::gfx {

Matrix Matrix::Identity() {
    Matrix r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

Matrix Matrix::Scaling(float sx, float sy, float sz) {
    Matrix r = Identity();
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

Matrix Matrix::Translation(float tx, float ty, float tz) {
    Matrix r = Identity();
    // Translation goes in the bottom row because a row vector (x, y, z, 1) picks up row 3 scaled
    // by its w of 1.
    r.m[3][0] = tx;
    r.m[3][1] = ty;
    r.m[3][2] = tz;
    return r;
}

// With row vectors the x axis (1, 0, 0) maps to (c, s, 0), so a positive angle turns x towards y.
Matrix Matrix::RotationZ(float angle) {
    Matrix r = Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

// Maps x = l to -1 and x = r to 1. For example, with l = 0 and r = 640, x = 640 gives 640 * 2/640
// + 640/(0 - 640) = 2 - 1 = 1.
Matrix Matrix::OrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
    Matrix o = Identity();
    o.m[0][0] = 2.0f / (r - l);
    o.m[1][1] = 2.0f / (t - b);
    o.m[2][2] = 1.0f / (zf - zn);
    o.m[3][0] = (l + r) / (l - r);
    o.m[3][1] = (t + b) / (b - t);
    // At z = zn this gives zn/(zf - zn) + zn/(zn - zf) = 0, and at z = zf it gives 1.
    o.m[3][2] = zn / (zn - zf);
    return o;
}

Matrix Matrix::operator*(const Matrix& o) const {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// The comparison is bitwise, so -0.0 and 0.0 count as different, while a NaN equals an identical
// NaN.
bool Matrix::operator==(const Matrix& o) const { return std::memcmp(m, o.m, sizeof(m)) == 0; }

}  // namespace backend::gfx
