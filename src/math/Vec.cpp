/*
 * Out-of-line members of the small vector types: lengths and unit tests built on the header's dot,
 * a counter-clockwise 2-D rotation, and stream printing in the form "Vec3(x, y, z)".
 */
#include "Vec.h"

#include <ostream>

float Vec2::GetLength() const { return std::sqrt(dot(*this, *this)); }
float Vec3::GetLength() const { return std::sqrt(dot(*this, *this)); }
float Vec4::GetLength() const { return std::sqrt(dot(*this, *this)); }

// Tests the squared length, so no square root is taken; since x² - 1 is about 2(x - 1) near 1, a
// length within about 0.0005 of 1 passes.
bool Vec2::IsUnit() const { return std::fabs(dot(*this, *this) - 1.0f) < 0.001f; }
bool Vec3::IsUnit() const { return std::fabs(dot(*this, *this) - 1.0f) < 0.001f; }
bool Vec4::IsUnit() const { return std::fabs(dot(*this, *this) - 1.0f) < 0.001f; }

bool Vec3::IsCloseTo(const Vec3& other) const { return Close(*this, other); }

Vec2 Rotate2d(const Vec2& v, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}

std::ostream& operator<<(std::ostream& out, const Vec2& v) { return out << "Vec2(" << v.x << ", " << v.y << ")"; }

std::ostream& operator<<(std::ostream& out, const Vec3& v)
{
    return out << "Vec3(" << v.x << ", " << v.y << ", " << v.z << ")";
}

std::ostream& operator<<(std::ostream& out, const Vec4& v)
{
    return out << "Vec4(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
