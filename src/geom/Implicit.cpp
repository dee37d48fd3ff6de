#include "Implicit.h"

#include <cfloat>
#include <cmath>
#include <limits>

Vec3 Implicit::Project(const Vec3& start) const
{
    // The step direction is -f(p) times the gradient, so points with f > 0 move against the
    // gradient and points with f < 0 move along it, and the step shrinks as f nears zero.
    auto slope = [this](const Vec3& p) { return Gradient(p) * -Value(p); };
    Vec3 p = start;
    for (int step = 0; step < 101; ++step) {
        if (std::fabs(Value(p)) <= 0.0001f)
            return p;
        Vec3 k1 = slope(p);
        Vec3 k2 = slope(p + k1 / 2);
        Vec3 k3 = slope(p + k2 / 2);
        Vec3 k4 = slope(p + k3);
        p += (k1 + 2 * k2 + 2 * k3 + k4) / 6;
    }
    throw "max iterations exceeded, failed to converge";
}

// With ray direction n, Intersect gives -(n . p + d) / (n . n), so p moves by -f(p) / |n|^2 along
// n, which reaches the plane for any nonzero length of n.
Vec3 Plane::Project(const Vec3& p) const { return p + n * Intersect(Ray{p, n}); }

float Plane::Intersect(const Ray& ray) const
{
    float den = dot(n, -ray.direction);
    if (std::fabs(den) < FLT_EPSILON)
        return std::numeric_limits<float>::infinity();
    return (dot(n, ray.origin) + d) / den;
}
