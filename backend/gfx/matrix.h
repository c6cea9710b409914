// 4x4 transform in the device's convention: row vectors multiplied from the left
// (p' = p * M), so a product A * B applies A first.
#pragma once

namespace backend::gfx {

struct Matrix {
    float m[4][4];

    static Matrix Identity();
    static Matrix Scaling(float sx, float sy, float sz);
    static Matrix Translation(float tx, float ty, float tz);
    // Rotation about the z axis by `angle` radians.
    static Matrix RotationZ(float angle);
    // Left-handed orthographic projection of the box [l, r] x [b, t] x [zn, zf]
    // onto x, y in [-1, 1] and z in [0, 1].
    static Matrix OrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf);

    Matrix operator*(const Matrix& o) const;
    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }
};

}  // namespace backend::gfx
