#include "math/Matrix.h"
#include "math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace {

Matrix FromRows(std::initializer_list<std::initializer_list<double>> rows)
{
    Matrix m(rows.size(), rows.begin()->size());
    size_t k = 0;
    for (const auto& row : rows)
        for (double value : row)
            m(k++) = value;
    return m;
}

// What a call threw, as the text of the plain string the math library throws.
template <typename Call>
std::string Thrown(Call call)
{
    try {
        call();
    } catch (const char* text) {
        return text;
    }
    return "";
}

TEST(Matrix, IdentityIsItsOwnTransposeInverseAndSquare)
{
    Matrix identity(10, 10);
    identity.SetIdentity();
    EXPECT_EQ(identity.Transpose(), identity);
    EXPECT_EQ(identity.Inverse(), identity);
    EXPECT_EQ(identity * identity, identity);
}

TEST(Matrix, InverseTimesMatrixIsCloseToTheIdentity)
{
    Matrix identity(3, 3);
    identity.SetIdentity();
    const Matrix a = FromRows({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}});
    EXPECT_TRUE((a * a.Inverse()).IsClose(identity));
    const Matrix swap = FromRows({{0, 1}, {1, 0}});
    EXPECT_EQ(swap.Inverse(), swap);
}

TEST(Matrix, FailuresAreThrownAsTheirTexts)
{
    const Matrix zeroRow = FromRows({{1, 2}, {0, 0}});
    EXPECT_EQ(Thrown([&] { zeroRow.Inverse(); }), "singular matrix");
    EXPECT_EQ(Thrown([&] {
                  Matrix m = zeroRow;
                  std::vector<size_t> perm;
                  m.LUDecompose(perm);
              }),
              "singular matrix");
    EXPECT_EQ(Thrown([] { Matrix(2, 3) * Matrix(2, 3); }), "matrix dimension mismatch");
    EXPECT_EQ(Thrown([] { Matrix(2, 3).Inverse(); }), "not a square matrix");
    EXPECT_EQ(Thrown([] {
                  Matrix m(2, 3);
                  std::vector<size_t> perm;
                  m.LUDecompose(perm);
              }),
              "not a square matrix");
}

TEST(Matrix, ShapesTakePartInEqualityAndSelfAssignmentKeepsTheElements)
{
    Matrix row(1, 4), column(4, 1);
    row.SetZero();
    column.SetZero();
    EXPECT_FALSE(row == column);
    EXPECT_FALSE(row.IsClose(column));
    Matrix a = FromRows({{1, 2}, {3, 4}});
    const Matrix copy = a;
    Matrix& alias = a;
    a = alias;
    EXPECT_EQ(a, copy);
}

// P A = L U and A x = b, where P is the transposed permutation matrix of perm.
void ExpectSolved(const Matrix& a, const Matrix& b)
{
    const size_t n = a.rows();
    Matrix lu = a;
    std::vector<size_t> perm;
    lu.LUDecompose(perm);
    Matrix L(n, n), U(n, n), P(n, n);
    L.SetZero();
    U.SetZero();
    lu.LUSplit(L, U);
    P.SetPermutation(perm);
    EXPECT_TRUE((P.Transpose() * a).IsClose(L * U)) << a;
    Matrix x = b;
    lu.LUSub(perm, x);
    Matrix residual = a * x;
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(residual(i), b(i), 1e-9 * (1 + std::fabs(b(i)))) << a;
}

TEST(Matrix, LUDecompositionSolvesWithPivoting)
{
    ExpectSolved(FromRows({{1, 2}, {0, 1}}), FromRows({{1}, {2}}));
    ExpectSolved(FromRows({{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}), FromRows({{1}, {1}, {2}}));
    ExpectSolved(FromRows({{0, -1, 0}, {-1, 2, -1}, {0, -1, 2}}), FromRows({{1}, {1}, {2}})); // zero leading pivot

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> element(0, 99);
    for (int trial = 0; trial < 100; ++trial) {
        Matrix a(10, 10), b(10, 1);
        for (size_t k = 0; k < 100; ++k)
            a(k) = element(random);
        for (size_t k = 0; k < 10; ++k)
            b(k) = element(random);
        ExpectSolved(a, b);
    }
}

bool Near(const Vec3& a, const Vec3& b) { return Close(a, b); }

TEST(Quaternion, QuarterTurnAboutIRotatesLikeItsMatrix)
{
    const Quaternion q = Quaternion::FromAxisAngle(Vec3::i, float(std::numbers::pi / 2));
    const Vec3 images[3][2] = {{Vec3::i, Vec3::i}, {Vec3::j, Vec3::k}, {Vec3::k, -Vec3::j}};
    const Mat4 matrix = q.GetMatrix();
    for (const auto& [from, to] : images) {
        EXPECT_TRUE(Near(q.Transform(from), to)) << from;
        EXPECT_TRUE(Near(q.inv().Transform(to), from)) << to;
        EXPECT_TRUE(Near(matrix.Transform(from), to)) << from;
    }
}

TEST(Quaternion, ZeroAngleIsTheIdentityWithTheDefaultAxis)
{
    const Quaternion q = Quaternion::FromAxisAngle(Vec3::k, 0);
    EXPECT_EQ(q.w, 1);
    EXPECT_EQ(q.v, Vec3::zero);
    EXPECT_EQ(q.GetAxis(), Vec3::i);
    EXPECT_EQ(q.GetAngle(), 0);
    EXPECT_EQ(Quaternion(1.0000001f, Vec3::zero).GetAngle(), 0); // w past 1 by rounding
}

TEST(Quaternion, FromToRotatesTheFirstDirectionOntoTheSecond)
{
    const struct {
        Vec3 a, b;
    } cases[] = {
        {{1, 0, 0}, {0, 2, 0}},   // perpendicular, b not unit
        {{1, 1, 0}, {0, 1, 1}},   // sixty degrees
        {{0, 0, 3}, {0, 0, 1}},   // same direction
        {{1, 2, 3}, {-1, -2, -3}}, // opposite
        {{1, 0, 0}, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        const Quaternion q = Quaternion::FromTo(c.a, c.b);
        EXPECT_NEAR(q.w * q.w + dot(q.v, q.v), 1, 1e-5) << c.a << " " << c.b;
        EXPECT_TRUE(Near(q.Transform(c.a / c.a.GetLength()), c.b / c.b.GetLength())) << c.a << " " << c.b;
    }
    const Quaternion fromZero = Quaternion::FromTo(Vec3::zero, Vec3::i);
    EXPECT_EQ(fromZero.w, 1);
    EXPECT_EQ(fromZero.v, Vec3::zero);
}

} // namespace
