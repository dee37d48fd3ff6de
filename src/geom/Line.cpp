/*
 * Solves intersection and closest-point problems for the line types by reducing each one to a 2x2
 * linear system inverted with Mat2::Inverse, whose singular flag marks the parallel case. Segment
 * code builds Line values from a and b - a so that parameter 0 is a and 1 is b. When the line
 * answer lands outside either segment, it compares the endpoints' projections instead. The stream
 * operators print each type's fields.
 */
#include "Line.h"

#include "math/Mat.h"

#include <algorithm>
#include <ostream>

bool Line2::Intersect(const Line2& other, Vec2& t) const
{
    Mat2 m;
    // Rows (d.x, -o.x) and (d.y, -o.y), so m * (t.x, t.y) = t.x * direction - t.y *
    // other.direction, which is set equal to other.origin - origin.
    m.m = {direction.x, -other.direction.x, direction.y, -other.direction.y};
    bool singular = false;
    // For parallel lines Inverse returns the zero matrix, which is why t comes out as (0, 0).
    t = m.Inverse(&singular) * (other.origin - origin);
    return !singular;
}

bool Line::Intersect(const Line& other, float& s, float& t) const
{
    const Vec3& d1 = direction;
    const Vec3& d2 = other.direction;
    Vec3 pq = origin - other.origin;
    Mat2 m;
    // These are the normal equations, from setting to zero the derivatives of |origin + s d1 -
    // other.origin - t d2|^2 in s and t. Parallel directions make the determinant zero.
    m.m = {-dot(d1, d1), dot(d1, d2), -dot(d1, d2), dot(d2, d2)};
    bool singular = false;
    Mat2 inverse = m.Inverse(&singular);
    if (singular)
        return false;
    Vec2 st = inverse * Vec2(dot(d1, pq), dot(d2, pq));
    s = st.x;
    t = st.y;
    return true;
}

float Line::Project(const Vec3& p) const
{
    return (dot(direction, p) - dot(direction, origin)) / dot(direction, direction);
}

float LineSegment::Project(const Vec3& p) const { return std::clamp(Line{a, b - a}.Project(p), 0.0f, 1.0f); }

bool LineSegment::Intersect(const LineSegment& other, float& s, float& t) const
{
    if (!Line{a, b - a}.Intersect(Line{other.a, other.b - other.a}, s, t))
        return false;
    // When both parameters lie within [0, 1], the closest points of the infinite lines are also
    // those of the segments.
    if (s >= 0 && s <= 1 && t >= 0 && t <= 1)
        return true;

    // Each endpoint is set against its clamped projection on the other segment. For
    // (0,0,0)-(1,0,0) and (2,1,0)-(2,2,0), the lines give s = 2 and t = -1, so the distances
    // become sqrt 2, sqrt 5, sqrt 5 and sqrt 2, and the tie leaves s = 1, t = 0.
    float v = Project(other.a);
    float w = Project(other.b);
    float p = other.Project(a);
    float q = other.Project(b);
    float distances[4] = {
        (other.a - At(v)).GetLength(),
        (other.b - At(w)).GetLength(),
        (a - other.At(p)).GetLength(),
        (b - other.At(q)).GetLength(),
    };
    float smallest = *std::min_element(distances, distances + 4);
    // On a tie the later candidate wins.
    if (distances[0] == smallest)
        s = v, t = 0;
    if (distances[1] == smallest)
        s = w, t = 1;
    if (distances[2] == smallest)
        s = 0, t = p;
    if (distances[3] == smallest)
        s = 1, t = q;
    return true;
}

std::ostream& operator<<(std::ostream& out, const Line2& line)
{
    return out << "Line2(" << line.origin << ", " << line.direction << ")";
}

std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << "Line(" << line.origin << ", " << line.direction << ")";
}

std::ostream& operator<<(std::ostream& out, const Ray& ray)
{
    return out << "Ray(" << ray.origin << ", " << ray.direction << ")";
}

std::ostream& operator<<(std::ostream& out, const LineSegment& segment)
{
    return out << "LineSegment(" << segment.a << ", " << segment.b << ")";
}
