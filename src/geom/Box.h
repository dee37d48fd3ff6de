#pragma once

// Axis-aligned boxes over Vec2 (editor bounds) or Vec3. A default-made box is
// empty: every minimum the largest finite float, every maximum its negative, so
// uniting it with any box gives that box and no point lies inside it.

#include "math/Mat.h"
#include "math/Vec.h"

#include <algorithm>
#include <cfloat>
#include <ostream>

template <FloatVector V>
struct BasicBox {
    V min = Filled(FLT_MAX);
    V max = Filled(-FLT_MAX);

    constexpr BasicBox() = default;
    constexpr BasicBox(const V& min_, const V& max_) : min(min_), max(max_) {}

    constexpr bool IsEmpty() const
    {
        for (int n = 0; n < V::size; ++n)
            if (min[n] > max[n])
                return true;
        return false;
    }

    constexpr void Add(const V& p)
    {
        for (int n = 0; n < V::size; ++n) {
            min[n] = std::min(min[n], p[n]);
            max[n] = std::max(max[n], p[n]);
        }
    }

    constexpr BasicBox Union(const BasicBox& other) const
    {
        BasicBox result = *this;
        if (other.IsEmpty())
            return result;
        result.Add(other.min);
        result.Add(other.max);
        return result;
    }

    // Axis by axis; an axis without overlap alone becomes empty.
    constexpr BasicBox IntersectWith(const BasicBox& other) const
    {
        BasicBox result;
        for (int n = 0; n < V::size; ++n) {
            if (other.min[n] <= max[n] && other.max[n] >= min[n]) {
                result.min[n] = std::max(min[n], other.min[n]);
                result.max[n] = std::min(max[n], other.max[n]);
            }
        }
        return result;
    }

    // Inclusive on every side.
    constexpr bool Contains(const V& p) const
    {
        for (int n = 0; n < V::size; ++n)
            if (p[n] < min[n] || p[n] > max[n])
                return false;
        return true;
    }

    // A point on the border is outside: the hit test of widgets and nodes.
    constexpr bool ContainsStrictly(const V& p) const
    {
        for (int n = 0; n < V::size; ++n)
            if (!(p[n] > min[n] && p[n] < max[n]))
                return false;
        return true;
    }

    constexpr V GetSize() const { return max - min; }

    // Corner n takes an axis from max when its bit is set: x bit 2, y bit 1, z bit 0
    // in 3-D (x bit 1, y bit 0 in 2-D); corner 0 is min, the last corner max.
    constexpr V Corner(int n) const
    {
        V pick;
        for (int axis = 0; axis < V::size; ++axis)
            pick[axis] = float((n >> (V::size - 1 - axis)) & 1);
        V size = max - min;
        V result;
        for (int axis = 0; axis < V::size; ++axis)
            result[axis] = min[axis] + size[axis] * pick[axis];
        return result;
    }

    // The smallest box holding the eight transformed corners.
    BasicBox BoundTransform(const Mat4& transform) const requires(V::size == 3)
    {
        BasicBox result;
        for (int n = 0; n < 8; ++n)
            result.Add(transform.Transform(Corner(n)));
        return result;
    }

    friend constexpr BasicBox operator+(const BasicBox& box, const V& offset)
    {
        return {box.min + offset, box.max + offset};
    }
    friend constexpr BasicBox operator-(const BasicBox& box, const V& offset)
    {
        return {box.min - offset, box.max - offset};
    }

    friend constexpr bool operator==(const BasicBox&, const BasicBox&) = default;

    friend std::ostream& operator<<(std::ostream& out, const BasicBox& box)
    {
        return out << "Box(" << box.min << ", " << box.max << ")";
    }

private:
    static constexpr V Filled(float value)
    {
        V v;
        for (int n = 0; n < V::size; ++n)
            v[n] = value;
        return v;
    }
};

using Box = BasicBox<Vec2>;
using Box3 = BasicBox<Vec3>;
