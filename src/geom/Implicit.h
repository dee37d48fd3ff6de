#pragma once

// Implicit surfaces f(p) = 0, with the plane as the one concrete surface.

#include "geom/Line.h"
#include "math/Vec.h"

class Implicit {
public:
    virtual ~Implicit() = default;
    virtual float Value(const Vec3& p) const = 0;
    virtual Vec3 Gradient(const Vec3& p) const = 0;

    // A point of the surface, found by walking downhill from p along -f(p) * gradient
    // with fourth-order Runge-Kutta steps of size 1. Throws the text "max iterations
    // exceeded, failed to converge" when 101 steps do not reach |f| <= 0.0001.
    virtual Vec3 Project(const Vec3& p) const;
};

class Plane : public Implicit {
public:
    Vec3 n;
    float d = 0;

    Plane() = default;
    Plane(const Vec3& normal, float offset) : n(normal), d(offset) {}
    // Through `point`: d = -(n . point).
    Plane(const Vec3& normal, const Vec3& point) : n(normal), d(-dot(normal, point)) {}

    float Value(const Vec3& p) const override { return dot(n, p) + d; }
    Vec3 Gradient(const Vec3&) const override { return n; }
    // The foot of the perpendicular, for any length of n.
    Vec3 Project(const Vec3& p) const override;

    // Ray parameter of the hit; +infinity for a ray parallel to the plane.
    float Intersect(const Ray& ray) const;

    // Strictly on the side the normal points to.
    bool inHalfSpace(const Vec3& p) const { return Value(p) > 0; }
};
