/*
 * Handles rotation quaternions held as a scalar w and a vector v. They can be built from an axis
 * and angle or from two directions, combined by the Hamilton product, and turned into rotated
 * points, a row-major 4x4 matrix, or back into axis and angle.
 */
#include "math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <ostream>

Quaternion Quaternion::FromAxisAngle(const Vec3& axis, float angle)
{
    // The result has unit length only when the axis does, since cos^2 + |axis|^2 sin^2 equals 1
    // exactly then.
    return {std::cos(angle / 2), axis * std::sin(angle / 2)};
}

Quaternion Quaternion::FromTo(const Vec3& a, const Vec3& b)
{
    const float lengthA = a.GetLength(), lengthB = b.GetLength();
    // A zero-length input has no direction, so a default-constructed quaternion is returned.
    if (lengthA == 0 || lengthB == 0)
        return {};
    const Vec3 ua = a / lengthA, ub = b / lengthB;
    // Clamping keeps rounding just beyond plus or minus 1 from turning acos into NaN.
    const float theta = std::acos(std::clamp(dot(ua, ub), -1.0f, 1.0f));
    Vec3 axis = cross(ua, ub);
    float axisLength = axis.GetLength();
    // A near-zero cross product means the directions are parallel. If they point the same way, no
    // rotation is needed.
    if (axisLength < 1e-6f) {
        if (dot(ua, ub) > 0)
            return {};
        // Opposite: any axis perpendicular to a serves; take the one from the smallest
        // component so the cross product stays well away from zero.
        const Vec3 other = std::fabs(ua.x) <= std::fabs(ua.y) && std::fabs(ua.x) <= std::fabs(ua.z) ? Vec3::i
                           : std::fabs(ua.y) <= std::fabs(ua.z)                                      ? Vec3::j
                                                                                                      : Vec3::k;
        axis = cross(ua, other);
        axisLength = axis.GetLength();
    }
    return {std::cos(theta / 2), axis / axisLength * std::sin(theta / 2)};
}

Quaternion operator*(const Quaternion& p, const Quaternion& q)
{
    // The Hamilton product: w = pw qw - pv . qv, and v = pw qv + qw pv + pv x qv.
    return {p.w * q.w - dot(p.v, q.v), q.v * p.w + p.v * q.w + cross(p.v, q.v)};
}

Quaternion Quaternion::inv() const
{
    // The conjugate divided by the squared norm, so the method also inverts quaternions that are
    // not of unit length.
    const float norm = w * w + dot(v, v);
    return {w / norm, -v / norm};
}

Vec3 Quaternion::Transform(const Vec3& p) const
{
    // Uses the conjugate (w, -v) rather than inv, so points are rotated without scaling only when
    // the quaternion has unit length.
    return ((*this) * Quaternion(0, p) * Quaternion(w, -v)).v;
}

Mat4 Quaternion::GetMatrix() const
{
    const float x = v.x, y = v.y, z = v.z;
    Mat4 m;
    // The rotation matrix of a unit quaternion. It is row-major and acts on column vectors, with
    // no translation and 1 at (3, 3).
    m.m = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (w * y + x * z),     0,
           2 * (w * z + x * y),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),     0,
           2 * (x * z - w * y),     2 * (w * x + y * z),     1 - 2 * (x * x + y * y), 0,
           0,                       0,                       0,                       1};
    return m;
}

Vec3 Quaternion::GetAxis() const
{
    const float length = v.GetLength();
    // An axis cannot be recovered from a near-zero vector part, so i is returned, as the angle-0
    // check expects.
    return length < 0.0001f ? Vec3::i : v / length;
}

float Quaternion::GetAngle() const
{
    // Gives an angle in [0, 2 pi]; the clamp guards acos against rounding.
    return 2 * std::acos(std::clamp(w, -1.0f, 1.0f));
}

std::ostream& operator<<(std::ostream& out, const Quaternion& q)
{
    // Prints w first, then the vector part.
    return out << "Quaternion(" << q.w << ", " << q.v << ")";
}
