/*
 * Builds two 4x4 matrices: an orthographic projection from the bounds of a box, and a frame whose
 * third column is the unit direction.
 */
#include "Mat.h"

Mat4 Ortho(float left, float right, float bottom, float top, float near, float far)
{
    Mat4 result;
    result(0, 0) = 2 / (right - left);
    result(1, 1) = 2 / (top - bottom);
    result(2, 2) = -2 / (far - near);
    result(0, 3) = -(right + left) / (right - left);
    result(1, 3) = -(top + bottom) / (top - bottom);
    result(2, 3) = -(far + near) / (far - near);
    result(3, 3) = 1;
    return result;
}

Mat4 frame(const Vec3& origin, const Vec3& direction)
{
    Vec3 n = direction / direction.GetLength();
    Vec3 u = cross(n, Vec3::j);
    // When the direction is nearly along j, cross(n, j) is almost zero. In that case i is used
    // instead, so that u stays well defined.
    if (dot(u, u) < 0.001f)
        u = cross(n, Vec3::i);
    u = u / u.GetLength();
    Vec3 w = cross(n, u);
    w = w / w.GetLength();

    // The matrix starts at zero, so its bottom row stays zero and the frame cannot be inverted.
    Mat4 result;
    for (int r = 0; r < 3; ++r) {
        result(r, 0) = u[r];
        result(r, 1) = w[r];
        result(r, 2) = n[r];
        result(r, 3) = origin[r];
    }
    return result;
}
