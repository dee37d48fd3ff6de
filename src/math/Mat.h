#pragma once

// Small square float matrices, row-major, acting on column vectors.

#include "math/Vec.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <iosfwd>
#include <ostream>
#include <utility>

template <int N>
struct Mat {
    std::array<float, N * N> m{}; // element (r, c) at r * N + c

    constexpr float operator()(int r, int c) const { return m[r * N + c]; }
    constexpr float& operator()(int r, int c) { return m[r * N + c]; }

    static constexpr Mat Identity()
    {
        Mat result;
        for (int i = 0; i < N; ++i)
            result(i, i) = 1;
        return result;
    }

    // Counter-clockwise rotation by an angle in radians.
    static Mat Rotation(float angle) requires(N == 2)
    {
        float c = std::cos(angle), s = std::sin(angle);
        Mat result;
        result.m = {c, -s, s, c};
        return result;
    }

    static constexpr Mat Scale(const Vec3& s) requires(N == 4)
    {
        Mat result;
        result(0, 0) = s.x;
        result(1, 1) = s.y;
        result(2, 2) = s.z;
        result(3, 3) = 1;
        return result;
    }

    static constexpr Mat Translation(const Vec3& t) requires(N == 4)
    {
        Mat result = Identity();
        result(0, 3) = t.x;
        result(1, 3) = t.y;
        result(2, 3) = t.z;
        return result;
    }

    // Gauss-Jordan elimination on [M | I]. A pivot is replaced, by the first row below
    // that qualifies, only when its magnitude is below FLT_EPSILON; no row qualifying
    // means singular: the zero matrix, with the flag set.
    Mat Inverse(bool* singular = nullptr) const
    {
        float a[N][2 * N];
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                a[r][c] = (*this)(r, c);
                a[r][N + c] = r == c ? 1.0f : 0.0f;
            }
        for (int j = 0; j < N; ++j) {
            if (std::fabs(a[j][j]) < FLT_EPSILON) {
                int swap = j + 1;
                while (swap < N && std::fabs(a[swap][j]) < FLT_EPSILON)
                    ++swap;
                if (swap == N) {
                    if (singular)
                        *singular = true;
                    return Mat();
                }
                for (int c = 0; c < 2 * N; ++c)
                    std::swap(a[j][c], a[swap][c]);
            }
            float pivot = a[j][j];
            for (int c = 0; c < 2 * N; ++c)
                a[j][c] /= pivot;
            for (int k = 0; k < N; ++k) {
                if (k == j)
                    continue;
                float factor = a[k][j];
                for (int c = 0; c < 2 * N; ++c)
                    a[k][c] -= a[j][c] * factor;
            }
        }
        if (singular)
            *singular = false;
        Mat result;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                result(r, c) = a[r][N + c];
        return result;
    }

    // The point (x, y, z, 1) transformed, divided by its fourth coordinate.
    Vec3 Transform(const Vec3& p) const requires(N == 4)
    {
        Vec4 h = *this * Vec4(p, 1);
        return Vec3(h.x / h.w, h.y / h.w, h.z / h.w);
    }

    friend constexpr bool operator==(const Mat&, const Mat&) = default;
};

using Mat2 = Mat<2>;
using Mat4 = Mat<4>;

template <int N>
constexpr Mat<N> operator*(const Mat<N>& a, const Mat<N>& b)
{
    Mat<N> result;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            float sum = 0;
            for (int k = 0; k < N; ++k)
                sum += a(r, k) * b(k, c);
            result(r, c) = sum;
        }
    return result;
}

template <int N, FloatVector V>
    requires(V::size == N)
constexpr V operator*(const Mat<N>& a, const V& v)
{
    V result;
    for (int r = 0; r < N; ++r) {
        float sum = 0;
        for (int c = 0; c < N; ++c)
            sum += a(r, c) * v[c];
        result[r] = sum;
    }
    return result;
}

// OpenGL's glOrtho.
Mat4 Ortho(float left, float right, float bottom, float top, float near, float far);

// A frame around `direction` placed at `origin`: columns u, w, n of unit length
// (n along the direction), last column (origin, 0), bottom row zero.
Mat4 frame(const Vec3& origin, const Vec3& direction);

template <int N>
std::ostream& operator<<(std::ostream& out, const Mat<N>& a)
{
    out << "Mat" << N << "(";
    for (int r = 0; r < N; ++r) {
        out << (r ? ", (" : "(");
        for (int c = 0; c < N; ++c)
            out << (c ? ", " : "") << a(r, c);
        out << ")";
    }
    return out << ")";
}
