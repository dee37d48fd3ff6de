/*
 * Checks that Matrix reports failures by throwing plain C strings, that shape counts in equality
 * and closeness, and that self-assignment keeps the elements. It also checks that Quaternion gives
 * a zero angle for a rounded scalar part and a unit rotation from FromTo, including opposite and
 * zero directions.
 */
#include "math/Matrix.h"
#include "math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// What a call threw, as the text of the plain string the math library throws.
template <typename Call>
std::string Thrown(Call call)
{
    try {
        call();
    } catch (const char* text) {
        return text;
    }
    // Nothing thrown yields the empty text, so a missing throw fails as a text mismatch.
    return "";
}

TEST(Matrix, FailuresAreThrownAsTheirTexts)
{
    const Matrix zeroRow = Matrix::FromRows({{1, 2}, {0, 0}});
    EXPECT_EQ(Thrown([&] { zeroRow.Inverse(); }), "singular matrix");
    EXPECT_EQ(Thrown([&] {
                  Matrix m = zeroRow;
                  std::vector<size_t> perm;
                  m.LUDecompose(perm);
              }),
              "singular matrix");
    // Inner sizes 3 and 2 differ.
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
    // Both hold four zeros; only the shape tells them apart.
    Matrix row(1, 4), column(4, 1);
    row.SetZero();
    column.SetZero();
    EXPECT_FALSE(row == column);
    EXPECT_FALSE(row.IsClose(column));
    Matrix a = Matrix::FromRows({{1, 2}, {3, 4}});
    const Matrix copy = a;
    Matrix& alias = a;
    a = alias;
    EXPECT_EQ(a, copy);
}

bool Near(const Vec3& a, const Vec3& b) { return Close(a, b); }

TEST(Quaternion, AngleOfAScalarPartPastOneByRoundingIsZero)
{
    EXPECT_EQ(Quaternion(1.0000001f, Vec3::zero).GetAngle(), 0);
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
        // w² + |v|² stays within 1e-5 of 1, so every result is a unit quaternion.
        EXPECT_NEAR(q.w * q.w + dot(q.v, q.v), 1, 1e-5) << c.a << " " << c.b;
        // Both sides are normalised, since FromTo is given non-unit directions such as (0, 2, 0).
        EXPECT_TRUE(Near(q.Transform(c.a / c.a.GetLength()), c.b / c.b.GetLength())) << c.a << " " << c.b;
    }
    // A zero first direction gives the identity: w 1, no vector part.
    const Quaternion fromZero = Quaternion::FromTo(Vec3::zero, Vec3::i);
    EXPECT_EQ(fromZero.w, 1);
    EXPECT_EQ(fromZero.v, Vec3::zero);
}

} // namespace
