// Built-in checks of the vectors, small matrices, dense matrices and quaternions.

#include "math/Mat.h"
#include "math/Matrix.h"
#include "math/Quaternion.h"
#include "util/Assert.h"

#include <numbers>
#include <random>

namespace {

// P A = L U, with P the transposed permutation matrix, and A x = b for the solution x.
void CheckLUSolves(const Matrix& a, const Matrix& b)
{
    // Factors a copy, so a itself stays intact for the checks that follow.
    const size_t n = a.rows();
    Matrix lu = a;
    std::vector<size_t> perm;
    lu.LUDecompose(perm);
    Matrix L(n, n), U(n, n), P(n, n);
    L.SetZero();
    U.SetZero();
    lu.LUSplit(L, U);
    P.SetPermutation(perm);
    // Row i of P transposed times a is row perm[i] of a, which matches the row order of the packed
    // LU form.
    Assert((P.Transpose() * a).IsClose(L * U));
    Matrix x = b;
    lu.LUSub(perm, x);
    Matrix ax = a * x;
    for (size_t i = 0; i < n; ++i)
        Assert(std::fabs(ax(i) - b(i)) <= 1e-9 * (1 + std::fabs(b(i))));
}

} // namespace

void testMat()
{
    // The product picks the last column, (origin, 0). Because the bottom row is zero, Inverse
    // finds no pivot in column 3 and reports the matrix singular.
    const Mat4 f = frame(Vec3::i, Vec3::i);
    AssertClose(f * Vec4(0, 0, 0, 1), Vec4(1, 0, 0, 0));
    bool singular = false;
    f.Inverse(&singular);
    Assert(singular);

    const float quarter = std::numbers::pi_v<float> / 2;
    AssertClose(Mat2::Rotation(quarter) * Vec2(1, 0), Vec2(0, 1));
    AssertClose(Mat2::Rotation(quarter) * Vec2(0, 1), Vec2(-1, 0));
    AssertClose(Rotate2d(Vec2(1, 0), quarter), Vec2(0, 1));
    AssertClose(Rotate2d(Vec2(0, 1), quarter), Vec2(-1, 0));

    AssertEqual(Mat4::Translation(Vec3(1, 2, 3)).Transform(Vec3(0, 0, 0)), Vec3(1, 2, 3));
    AssertEqual(Mat4::Scale(Vec3(0.5f, 0.5f, 0.5f)).Transform(Vec3(2, 4, 6)), Vec3(1, 2, 3));

    const Mat4 ortho = Ortho(-256, 256, -192, 192, -1, 1);
    // 2 / (256 - (-256)) times 512 gives 2, and 2 / 384 times 384 gives 2. Depth 0 maps to -(1 +
    // (-1)) / 2 = 0.
    AssertClose(ortho.Transform(Vec3(512, 384, 0)), Vec3(2, 2, 0));
    AssertClose(ortho.Transform(Vec3(-512, -384, 0)), Vec3(-2, -2, 0));
    AssertClose(ortho.Transform(Vec3(0, 0, 0)), Vec3(0, 0, 0));

    Mat2 swap;
    swap.m = {0, 1, 1, 0};
    // A zero at element (0, 0) sends Inverse down its row-swap path.
    AssertEqual(swap.Inverse(), swap);
}

void testMatrix()
{
    Matrix identity(10, 10);
    identity.SetIdentity();
    Assert(identity.Transpose() == identity);
    // Exact equality holds because every pivot is 1 and every factor is 0, so no rounding occurs.
    Assert(identity.Inverse() == identity);
    Assert(identity * identity == identity);

    const Matrix a = Matrix::FromRows({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
    Matrix identity3(3, 3);
    identity3.SetIdentity();
    Assert((a * a.Inverse()).IsClose(identity3));

    CheckLUSolves(Matrix::FromRows({{1, 2}, {0, 1}}), Matrix::FromRows({{1}, {2}}));
    CheckLUSolves(a, Matrix::FromRows({{1}, {1}, {2}}));
    // The leading zero forces LUDecompose to pivot: row 1 holds the largest magnitude in column 0,
    // so perm becomes {1, 0, 2}.
    CheckLUSolves(Matrix::FromRows({{0, -1, 0}, {-1, 2, -1}, {0, -1, 2}}), Matrix::FromRows({{1}, {1}, {2}}));
    // The fixed seed makes the 100 trials repeat the same matrices on every run.
    std::mt19937 random(20161214);
    std::uniform_int_distribution<int> element(0, 99);
    for (int trial = 0; trial < 100; ++trial) {
        Matrix m(10, 10), b(10, 1);
        // The single index walks the 10 x 10 matrix in row-major order.
        for (size_t k = 0; k < 100; ++k)
            m(k) = element(random);
        for (size_t k = 0; k < 10; ++k)
            b(k) = element(random);
        CheckLUSolves(m, b);
    }
}

void testQuaternion()
{
    // A quarter turn about x maps j to k and k to -j, and leaves i fixed.
    const Quaternion q = Quaternion::FromAxisAngle(Vec3::i, std::numbers::pi_v<float> / 2);
    Print("%", q);
    Print("%", q.GetAxis());
    Print("%", q.GetAngle());
    const Vec3 images[3][2] = {{Vec3::i, Vec3::i}, {Vec3::j, Vec3::k}, {Vec3::k, -Vec3::j}};
    const Mat4 matrix = q.GetMatrix();
    for (const auto& [from, to] : images) {
        AssertClose(q.Transform(from), to);
        AssertClose(q.inv().Transform(to), from);
        AssertClose(matrix.Transform(from), to);
    }

    const Quaternion none = Quaternion::FromAxisAngle(Vec3::k, 0);
    Print("%", none);
    Print("%", none.GetAxis());
    Print("%", none.GetAngle());
    // At angle 0, w is cos 0 and v is k times sin 0, so GetAxis falls back to i and GetAngle
    // returns 2 acos 1 = 0.
    AssertEqual(none.w, 1.0f);
    AssertEqual(none.v, Vec3::zero);
    AssertEqual(none.GetAxis(), Vec3::i);
    AssertEqual(none.GetAngle(), 0.0f);
}

void testVec()
{
    const Vec3 axes[] = {Vec3::i, Vec3::j, Vec3::k};
    for (int a = 0; a < 3; ++a) {
        const Vec3& v = axes[a];
        const Vec3& next = axes[(a + 1) % 3];
        AssertEqual(v.GetLength(), 1.0f);
        Assert(v.IsUnit());
        // Checks that the cross product of each axis with the next gives the third, cyclically.
        AssertEqual(cross(v, next), axes[(a + 2) % 3]);
        AssertEqual(proj(v, v), v);
        AssertEqual(orth(v, v), Vec3::zero);
        AssertEqual(orth(v, next), v);
    }
    // These asserts require reflect to flip only the component along its second argument: (-1, -1,
    // 0) becomes (1, -1, 0).
    AssertEqual(reflect(-Vec3::i, Vec3::i), Vec3::i);
    AssertEqual(reflect(-Vec3::i - Vec3::j, Vec3::i), Vec3::i - Vec3::j);
}
