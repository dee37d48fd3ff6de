#pragma once

// A rotation in 3-D: scalar part w and vector part v.

#include "math/Mat.h"
#include "math/Vec.h"

#include <iosfwd>

struct Quaternion {
    float w = 1;
    Vec3 v;

    constexpr Quaternion() = default;
    constexpr Quaternion(float w_, const Vec3& v_) : w(w_), v(v_) {}
    // The axis is used as given, not scaled to unit length.
    static Quaternion FromAxisAngle(const Vec3& axis, float angle);
    // The shortest rotation from a's direction to b's; opposite directions give a half
    // turn about an axis perpendicular to a, and a zero vector gives the identity.
    static Quaternion FromTo(const Vec3& a, const Vec3& b);

    // The conjugate over the squared norm.
    Quaternion inv() const;
    // The vector part of q (0, p) q*: the rotation of p for a unit quaternion.
    Vec3 Transform(const Vec3& p) const;
    Mat4 GetMatrix() const;

    // (1, 0, 0) when the vector part is shorter than 0.0001.
    Vec3 GetAxis() const;
    float GetAngle() const;
};

// Hamilton product.
Quaternion operator*(const Quaternion& p, const Quaternion& q);

std::ostream& operator<<(std::ostream& out, const Quaternion& q);
