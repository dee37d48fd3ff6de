/*
 * Defines 2-, 3- and 4-component float vectors and the arithmetic they share. Each type exposes
 * its components by index through operator[] and a static size, and the templates constrained by
 * FloatVector loop over those to build addition, scaling, dot products, projections and closeness
 * tests once for all three. The static_assert at the end pins each type to its bare floats.
 */
#pragma once

// Small float vectors: plain values, laid out exactly as their members.

#include <cmath>
#include <iosfwd>
#include <type_traits>

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr int size = 2;
    // Index 0 gives x and every other index gives y.
    constexpr float operator[](int i) const { return i == 0 ? x : y; }
    constexpr float& operator[](int i) { return i == 0 ? x : y; }

    float GetLength() const;
    bool IsUnit() const;

    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static const Vec3 i, j, k, zero;

    static constexpr int size = 3;
    constexpr float operator[](int n) const { return n == 0 ? x : n == 1 ? y : z; }
    constexpr float& operator[](int n) { return n == 0 ? x : n == 1 ? y : z; }

    float GetLength() const;
    bool IsUnit() const;
    bool IsCloseTo(const Vec3& other) const;

    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

inline constexpr Vec3 Vec3::i{1, 0, 0};
inline constexpr Vec3 Vec3::j{0, 1, 0};
inline constexpr Vec3 Vec3::k{0, 0, 1};
inline constexpr Vec3 Vec3::zero{0, 0, 0};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(const Vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    static constexpr int size = 4;
    constexpr float operator[](int n) const { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }
    constexpr float& operator[](int n) { return n == 0 ? x : n == 1 ? y : n == 2 ? z : w; }

    float GetLength() const;
    bool IsUnit() const;

    friend constexpr bool operator==(const Vec4&, const Vec4&) = default;
};

// Limits the templates below to exactly these three types, so the generic operators take no part
// in overload resolution for any other type.
template <typename V>
concept FloatVector = std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> || std::is_same_v<V, Vec4>;

// Componentwise arithmetic, shared by the three vector types.
template <FloatVector V>
constexpr V Componentwise(const V& a, const V& b, auto op)
{
    // Starts from the default constructor's zeros and fills every component by index.
    V r;
    for (int n = 0; n < V::size; ++n)
        r[n] = op(a[n], b[n]);
    return r;
}

template <FloatVector V>
constexpr V operator+(const V& a, const V& b) { return Componentwise(a, b, [](float p, float q) { return p + q; }); }
template <FloatVector V>
constexpr V operator-(const V& a, const V& b) { return Componentwise(a, b, [](float p, float q) { return p - q; }); }
// Negation reuses the two-operand helper with a zero vector as the unused left operand.
template <FloatVector V>
constexpr V operator-(const V& a) { return Componentwise(V(), a, [](float, float q) { return -q; }); }
// The second argument is ignored; a is passed twice only to fit the helper's shape.
template <FloatVector V>
constexpr V operator*(const V& a, float s) { return Componentwise(a, a, [s](float p, float) { return p * s; }); }
template <FloatVector V>
constexpr V operator*(float s, const V& a) { return a * s; }
template <FloatVector V>
constexpr V operator/(const V& a, float s) { return Componentwise(a, a, [s](float p, float) { return p / s; }); }
template <FloatVector V>
constexpr V& operator+=(V& a, const V& b) { return a = a + b; }
template <FloatVector V>
constexpr V& operator-=(V& a, const V& b) { return a = a - b; }
template <FloatVector V>
constexpr V& operator*=(V& a, float s) { return a = a * s; }
template <FloatVector V>
constexpr V& operator/=(V& a, float s) { return a = a / s; }

template <FloatVector V>
constexpr float dot(const V& a, const V& b)
{
    float sum = 0;
    for (int n = 0; n < V::size; ++n)
        sum += a[n] * b[n];
    return sum;
}

// Right-handed: cross(i, j) = k.
constexpr Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The part of v along n; a zero n gives the zero vector.
template <FloatVector V>
V proj(const V& v, const V& n)
{
    // An exact test against all zeros: any nonzero n is divided by its length. Example: v = (3,
    // 4), n = (2, 0) gives unit (1, 0), dot 3, result (3, 0).
    if (n == V())
        return V();
    V unit = n / n.GetLength();
    return unit * dot(v, unit);
}

template <FloatVector V>
V orth(const V& v, const V& n) { return v - proj(v, n); }

// Removes the part along n twice, mirroring v across the line or plane perpendicular to n: v = (3,
// 4), n = (0, 1) gives (3, -4).
template <FloatVector V>
V reflect(const V& v, const V& n) { return v - 2.0f * proj(v, n); }

// The squared distance is below 0.001.
template <FloatVector V>
constexpr bool Close(const V& a, const V& b)
{
    // Example: (0, 0, 0) and (0.03, 0, 0) are close (0.0009 < 0.001); at 0.032 apart the square is
    // 0.001024 and they are not.
    V d = a - b;
    return dot(d, d) < 0.001f;
}

// Counter-clockwise by an angle in radians.
Vec2 Rotate2d(const Vec2& v, float angle);

std::ostream& operator<<(std::ostream& out, const Vec2& v);
std::ostream& operator<<(std::ostream& out, const Vec3& v);
std::ostream& operator<<(std::ostream& out, const Vec4& v);

// Confirms there is no padding, so an array of these vectors is a packed run of floats.
static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16);
