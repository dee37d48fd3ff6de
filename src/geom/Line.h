#pragma once

// Lines, rays and segments: origin plus parameter times direction.

#include "math/Vec.h"

#include <iosfwd>

struct Line2 {
    Vec2 origin, direction;

    Vec2 At(float t) const { return origin + direction * t; }

    // Solves origin + t.x * direction = other.origin + t.y * other.direction.
    // False for parallel or degenerate lines, with t left at (0, 0).
    bool Intersect(const Line2& other, Vec2& t) const;
};

struct Line {
    Vec3 origin, direction;

    Vec3 At(float t) const { return origin + direction * t; }

    // Parameters of the closest points: s on this line, t on the other. False for
    // parallel lines, leaving s and t untouched.
    bool Intersect(const Line& other, float& s, float& t) const;

    // Parameter of the point of the line closest to p.
    float Project(const Vec3& p) const;
};

struct Ray {
    Vec3 origin, direction;
};

struct LineSegment {
    Vec3 a, b;

    Vec3 At(float t) const { return a + (b - a) * t; }

    // As Line::Project, clamped to the segment.
    float Project(const Vec3& p) const;

    // Parameters of the closest points of the two segments; false only for parallel segments.
    bool Intersect(const LineSegment& other, float& s, float& t) const;
};

std::ostream& operator<<(std::ostream& out, const Line2& line);
std::ostream& operator<<(std::ostream& out, const Line& line);
std::ostream& operator<<(std::ostream& out, const Ray& ray);
std::ostream& operator<<(std::ostream& out, const LineSegment& segment);
